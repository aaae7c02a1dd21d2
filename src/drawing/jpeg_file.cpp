#include "drawing/jpeg_file.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <jpeglib.h>
}

namespace {

// libjpeg calls error_exit on a fatal error and must not return from it; we jump back to the
// decoding routine. Only plain C data lives between setjmp and longjmp below, so no C++ object's
// lifetime is skipped.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (level -1) mean libjpeg patched over damaged or missing data: a picture cut short
// would show grey where the rest should be. Treat them as the errors they are; trace messages
// (level >= 0) are ignored instead of going to stderr.
void EmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ErrorExit(cinfo);
}

void OutputMessage(j_common_ptr) {}

ErrorManager* InitErrors(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    err.pub.output_message = OutputMessage;
    err.message[0] = '\0';
    return &err;
}

// Decodes into rows of the QImage, whose storage is taken before setjmp. Returns 0 on success,
// 1 on a libjpeg error (message in err), 2 when the picture is too large.
int DecodeInto(const unsigned char* data, unsigned long size, ErrorManager& err, QImage* image)
{
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = &InitErrors(err)->pub;
    unsigned char* volatile row = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(row);
        return 1;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    if (qint64(cinfo.image_width) * qint64(cinfo.image_height) > MaxJpegPixels) {
        jpeg_destroy_decompress(&cinfo);
        return 2;
    }
    jpeg_start_decompress(&cinfo);
    // The image is allocated by the caller only now that the size is known; it is handed back
    // through a plain pointer, so a jump past this point frees nothing it should not.
    *image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    if (image->isNull()) {
        jpeg_destroy_decompress(&cinfo);
        return 2;
    }
    row = static_cast<unsigned char*>(std::malloc(size_t(cinfo.output_width) * 3));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row};
        const int y = int(cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, rows, 1);
        auto* out = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (JDIMENSION x = 0; x < cinfo.output_width; ++x)
            out[x] = qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::free(row);
    return 0;
}

} // namespace

bool DecodeJpeg(const QByteArray& data, QImage& out, QString& error)
{
    if (data.isEmpty()) {
        error = QStringLiteral("文件是空的");
        return false;
    }
    ErrorManager err;
    QImage image;
    const int r = DecodeInto(reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long>(data.size()), err, &image);
    if (r == 1) {
        error = QString::fromLocal8Bit(err.message);
        return false;
    }
    if (r == 2) {
        error = QStringLiteral("图片太大");
        return false;
    }
    out = image;
    return true;
}

bool ReadJpegFile(const QString& path, QImage& out, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    // Pictures are small; one that claims to be huge is not read into memory whole.
    if (file.size() > MaxJpegPixels) {
        error = QStringLiteral("图片太大");
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return DecodeJpeg(data, out, error);
}

namespace {
int EncodeInto(const QImage& rgb, int quality, ErrorManager& err, unsigned char** buffer,
               unsigned long* size)
{
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = &InitErrors(err)->pub;
    unsigned char* volatile row = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(row);
        return 1;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    row = static_cast<unsigned char*>(std::malloc(size_t(rgb.width()) * 3));
    while (cinfo.next_scanline < cinfo.image_height) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(int(cinfo.next_scanline)));
        for (int x = 0; x < rgb.width(); ++x) {
            row[3 * x] = uchar(qRed(in[x]));
            row[3 * x + 1] = uchar(qGreen(in[x]));
            row[3 * x + 2] = uchar(qBlue(in[x]));
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::free(row);
    return 0;
}
} // namespace

bool EncodeJpeg(const QImage& image, int quality, QByteArray& out, QString& error)
{
    if (image.isNull()) {
        error = QStringLiteral("no picture");
        return false;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    ErrorManager err;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int r = EncodeInto(rgb, quality, err, &buffer, &size);
    if (r != 0) {
        std::free(buffer);
        error = QString::fromLocal8Bit(err.message);
        return false;
    }
    out = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return true;
}
