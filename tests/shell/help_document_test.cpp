// The user's guide the build makes: a whole PDF with its Chinese font inside, opened by 帮助文档
// from a fresh build.
#include "ui/panel/control_panel.h"
#include "shell/program.h"
#include "shell/main_window.h"
#include "support/scripted_prompts.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <optional>

namespace {
const QString BuildDir = QStringLiteral(TOLMERA_BUILD_DIR);
const QString Pdf = BuildDir + QStringLiteral("/HELP/TOLMERA.pdf");

QByteArray ReadPdf()
{
    QFile f(Pdf);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a poppler tool when it is installed; a null result when it is not.
std::optional<QString> Poppler(const QString& tool, const QStringList& args)
{
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(path, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString(); // ran and refused the file
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

TEST(HelpDocument, BuildMakesAWholePdfWithItsFontEmbedded)
{
    const QByteArray pdf = ReadPdf();
    ASSERT_FALSE(pdf.isEmpty()) << Pdf.toStdString();
    EXPECT_TRUE(pdf.startsWith("%PDF-1."));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    // The cross-reference table is where the trailer says it is.
    const qsizetype at = pdf.lastIndexOf("startxref");
    ASSERT_GT(at, 0);
    bool ok = false;
    const qsizetype xref = pdf.mid(at + 9, 24).trimmed().split('\n').first().trimmed().toLongLong(&ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(pdf.mid(xref, 4), QByteArray("xref"));
    // A TrueType font inside the file: a reader without the font still shows the Chinese text.
    EXPECT_TRUE(pdf.contains("/FontFile2"));
    EXPECT_GE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page "), 8);

    QStringList missing;
    if (const auto info = Poppler("pdfinfo", {Pdf})) {
        ASSERT_FALSE(info->isEmpty()) << "pdfinfo refused the file";
        const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(*info);
        ASSERT_TRUE(pages.hasMatch());
        EXPECT_GE(pages.captured(1).toInt(), 8);
    } else {
        missing << "pdfinfo";
    }
    // The text comes back out: the font carries a Unicode map, so search and copy work.
    if (const auto text = Poppler("pdftotext", {Pdf, "-"})) {
        for (const char* words : {"TOLMERA/VESKARO 实验仪 使用说明", "dialout", "TOLMERA_COM1", "逻辑分析仪",
                                  "存储器编辑器", "外部设备", "IO 管脚定义", "boxsim"})
            EXPECT_TRUE(text->contains(QString::fromUtf8(words))) << words;
    } else {
        missing << "pdftotext";
    }
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.join(", ").toStdString()
                     << " not installed (Debian: poppler-utils); checked the file's structure only";
}

TEST(HelpDocument, HelpButtonOpensTheGuideOfAFreshBuild)
{
    ScriptedPrompts script;
    Program program((BuildDir + QStringLiteral("/bin/tolmera")).toStdString());
    QStringList opened;
    program.panel()->hooks().openDocument = [&](const QString& path) {
        opened << path;
        return true;
    };
    QTest::mouseClick(program.panel()->helpButton(), Qt::LeftButton);
    EXPECT_TRUE(script.messages.empty()) << script.texts().join("\n").toStdString();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened[0]).canonicalFilePath(), QFileInfo(Pdf).canonicalFilePath());
}
