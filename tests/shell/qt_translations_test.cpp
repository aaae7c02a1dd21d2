// Qt's own texts in a Chinese program: the standard buttons, the file dialog and its overwrite
// question come in the system locale's language, or in Chinese where Qt has none for it.
#include "shell/qt_translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

bool HasChinese(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

QStringList ButtonTexts(QWidget& dialog)
{
    QStringList texts;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        texts << b->text();
    return texts;
}

} // namespace

TEST(QtTranslations, StandardDialogsSpeakTheLocaleOrChinese)
{
    struct Case {
        const char* locale;
        const char* cancel; // the Cancel button's text, or nullptr: some Chinese text
    } cases[] = {
        // the locale's own language where Qt has it; Chinese for a locale it has nothing for
        {"zh_CN", nullptr}, {"C", nullptr}, {"sw_KE", nullptr}, {"de_DE", "Abbrechen"}, {"en_US", "Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        QTranslator* t = InstallQtTranslations(*qApp, QLocale(QString::fromLatin1(c.locale)));
        ASSERT_NE(t, nullptr) << "Qt's translations are not installed (Debian: qt6-translations-l10n)";

        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
        const QString cancel = box.button(QDialogButtonBox::Cancel)->text();
        const QString overwrite = QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?");
        QFileDialog save(nullptr, QStringLiteral("保存"));
        save.setOption(QFileDialog::DontUseNativeDialog);
        save.setAcceptMode(QFileDialog::AcceptSave);
        const QStringList fileButtons = ButtonTexts(save);
        if (c.cancel) {
            EXPECT_EQ(cancel, QString::fromUtf8(c.cancel));
            EXPECT_FALSE(HasChinese(overwrite)) << overwrite.toStdString();
        } else {
            EXPECT_TRUE(HasChinese(cancel)) << cancel.toStdString();
            EXPECT_TRUE(HasChinese(box.button(QDialogButtonBox::Yes)->text()));
            EXPECT_TRUE(HasChinese(overwrite)) << overwrite.toStdString();
            EXPECT_TRUE(overwrite.contains(QStringLiteral("%1")));
            ASSERT_FALSE(fileButtons.isEmpty());
            for (const QString& b : fileButtons)
                EXPECT_TRUE(HasChinese(b)) << b.toStdString();
        }
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    // Without a translator Qt speaks English: what the program showed before.
    EXPECT_EQ(QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
}
