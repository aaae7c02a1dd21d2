/*
 * Turns the causes of failures into short Chinese messages. ZipErrorText maps libzip error codes
 * to a fixed text, one text per group of related codes. ReasonText cleans a reader's "head:
 * detail" reason before the user sees it. OpenFailureText checks the file with QFileInfo to say
 * why it could not be opened.
 */
#include "files/read_error_text.h"

#include <QFileInfo>

#include <zip.h>

std::string ZipErrorText(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP:
        return "不是zip压缩文件 (文件不完整或已损坏)";
    case ZIP_ER_INCONS:
        return "zip压缩文件前后不一致 (文件不完整或已损坏)";
    case ZIP_ER_EOF:
        return "文件提前结束 (文件不完整)";
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        return "压缩数据已损坏";
    case ZIP_ER_COMPNOTSUPP:
        return "不支持的压缩方法";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return "文件已加密";
    case ZIP_ER_MULTIDISK:
        return "不支持分卷压缩文件";
    case ZIP_ER_MEMORY:
        return "内存不足";
    case ZIP_ER_OPEN:
        return "无法打开文件";
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
        return "读文件出错";
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
    case ZIP_ER_RENAME:
    case ZIP_ER_TMPOPEN:
        return "写文件出错";
    case ZIP_ER_NOENT:
        return "压缩文件中缺少所需的成员";
    default:
        // A code without a text of its own is shown by its number.
        return "zip 错误 " + std::to_string(code);
    }
}

QString ReasonText(const std::string& reason)
{
    constexpr int MostDetail = 40;
    // Only the first ": " splits the reason, so "bad header: x: y" keeps "x: y" as its detail.
    // Without a separator the whole reason is detail and there is no head.
    const size_t colon = reason.find(": ");
    const std::string head = colon == std::string::npos ? std::string() : reason.substr(0, colon + 2);
    const std::string detail = colon == std::string::npos ? reason : reason.substr(colon + 2);
    // Invalid UTF-8 decodes to U+FFFD, which the loop below counts as non-text. Tabs are allowed
    // in the detail but not in the head.
    const QString text = QString::fromUtf8(detail.data(), qsizetype(detail.size()));
    bool binary = false;
    for (const QChar c : text)
        binary |= c == QChar::ReplacementCharacter || (c.category() == QChar::Other_Control && c != QLatin1Char('\t'));
    // The reader's own words are ours; check them too, so nothing unchecked reaches the message.
    QString prefix = QString::fromUtf8(head.data(), qsizetype(head.size()));
    for (const QChar c : prefix)
        binary |= c == QChar::ReplacementCharacter || c.category() == QChar::Other_Control;
    if (binary)
        return (colon == std::string::npos ? QString() : prefix) + QStringLiteral("(非文本内容)");
    QString shown = text;
    // Counted in UTF-16 units: a 50-unit detail keeps its first 40 units plus an ellipsis.
    if (shown.size() > MostDetail)
        shown = shown.left(MostDetail) + QStringLiteral("…");
    return prefix + shown;
}

QString OpenFailureText(const QString& path)
{
    const QFileInfo info(path);
    // The checks run from the most basic cause down. A file that passes all of them gets the
    // generic text.
    if (!info.exists())
        return QStringLiteral("文件不存在");
    if (info.isDir())
        return QStringLiteral("这是一个文件夹");
    if (!info.isFile())
        return QStringLiteral("不是普通文件");
    if (!info.isReadable())
        return QStringLiteral("没有读这个文件的权限");
    return QStringLiteral("无法打开文件");
}
