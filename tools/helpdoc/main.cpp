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
#include <QTextDocument>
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

    // Each picture the guide names is made first and handed to the document as a resource.
    static const QRegularExpression shotRef(QStringLiteral(R"(\]\((shots/([A-Za-z0-9_-]+)\.png)\))"));
    for (auto it = shotRef.globalMatch(markdown); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QImage shot = MakeShot(m.captured(2));
        if (shot.isNull())
            return Fail(QStringLiteral("no picture named ") + m.captured(2));
        // Printed at about 110 dots per inch: a 781-pixel window fills most of the text width.
        shot.setDotsPerMeterX(4330);
        shot.setDotsPerMeterY(4330);
        doc.addResource(QTextDocument::ImageResource, QUrl(m.captured(1)), shot);
    }
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);

    QPdfWriter writer(output);
    writer.setTitle(QStringLiteral("TOLMERA/VESKARO 实验仪 使用说明"));
    writer.setCreator(QStringLiteral("tolmera"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setResolution(300);
    doc.print(&writer);
    EndShots();
    if (!QFileInfo(output).isFile() || QFileInfo(output).size() == 0)
        return Fail(QStringLiteral("cannot write ") + output);
    return 0;
}
