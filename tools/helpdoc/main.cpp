// Turns the user's guide (Markdown) into the PDF that the help button opens. Runs at build time,
// offscreen; pictures named in the guide as "shots/NAME.png" are made from the program's own
// windows by shots.cpp.
#include "shots.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {
int Fail(const QString& text)
{
    std::fprintf(stderr, "helpdoc: %s\n", text.toLocal8Bit().constData());
    return 1;
}

// The first family of the list that is installed: the guide is Chinese, and a PDF without a CJK
// font shows empty boxes.
QString CjkFamily()
{
    const QStringList wanted = {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("Noto Sans SC")};
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : wanted)
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    return {};
}
// Tables get room in their cells and a shaded header; code gets a shaded background.
void Dress(QTextDocument& doc)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        if (QTextTable* table = cursor.currentTable()) {
            QTextTableFormat format = table->format();
            if (format.cellPadding() != 4) {
                format.setCellPadding(4);
                format.setCellSpacing(0);
                format.setBorder(0.5);
                format.setBorderBrush(QColor(0x80, 0x80, 0x80));
                format.setBorderCollapse(true);
                format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
                table->setFormat(format);
                for (int c = 0; c < table->columns(); ++c) {
                    QTextTableCellFormat head = table->cellAt(0, c).format().toTableCellFormat();
                    head.setBackground(QColor(0xE8, 0xE8, 0xE8));
                    table->cellAt(0, c).setFormat(head);
                }
            }
            continue;
        }
        if (block.blockFormat().hasProperty(QTextFormat::BlockCodeFence) || block.blockFormat().nonBreakableLines()) {
            QTextBlockFormat format = block.blockFormat();
            format.setBackground(QColor(0xF0, 0xF0, 0xF0));
            format.setLeftMargin(12);
            cursor.setBlockFormat(format);
        }
    }
}
// Pictures at most as wide as the text: the layout's unit is a 96-dpi pixel, and the text of an A4
// page with the document's 2 cm margins is about 640 of them wide.
void FitPictures(QTextDocument& doc)
{
    constexpr double MaxWidth = 600;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QImage image = doc.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
            if (image.isNull() || image.width() <= MaxWidth)
                continue;
            format.setWidth(MaxWidth);
            format.setHeight(MaxWidth * image.height() / image.width());
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
}
} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc != 3)
        return Fail(QStringLiteral("usage: helpdoc GUIDE.md OUTPUT.pdf"));
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);

    QFile source(input);
    if (!source.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read ") + input);
    const QString markdown = QString::fromUtf8(source.readAll());

    const QString family = CjkFamily();
    if (family.isEmpty())
        return Fail(QStringLiteral("no CJK font installed (Debian: fonts-wqy-microhei)"));

    QTextDocument doc;
    QFont body(family);
    body.setPointSizeF(10.5);
    doc.setDefaultFont(body);

    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    Dress(doc);

    // Each picture the guide names is made and handed to the document (after the Markdown, which
    // clears the document's resources).
    static const QRegularExpression shotRef(QStringLiteral(R"(\]\((shots/([A-Za-z0-9_-]+)\.png)\))"));
    for (auto it = shotRef.globalMatch(markdown); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QImage shot = MakeShot(m.captured(2));
        if (shot.isNull())
            return Fail(QStringLiteral("no picture named ") + m.captured(2));
        doc.addResource(QTextDocument::ImageResource, QUrl(m.captured(1)), shot);
    }
    FitPictures(doc);

    QPdfWriter writer(output);
    writer.setTitle(QStringLiteral("TOLMERA/VESKARO 实验仪 使用说明"));
    writer.setCreator(QStringLiteral("tolmera"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // The document keeps 2 cm of its own on every side and puts the page number in the bottom one.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setResolution(300);
    doc.print(&writer);
    EndShots();
    if (!QFileInfo(output).isFile() || QFileInfo(output).size() == 0)
        return Fail(QStringLiteral("cannot write ") + output);
    return 0;
}
