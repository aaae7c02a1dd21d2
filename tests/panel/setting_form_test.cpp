/*
 * Runs the same checks as the PortDialog tests against TSeting, a dialog 143 by 181 pixels with
 * four port choices and the same button texts and closing results. Here the members are Ports,
 * PortItems, OKBtn and Cancel, and selection goes through SetItemIndex and ItemIndex.
 */
#include "panel/USetting.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

TEST(PortDialog, LooksAsDesigned)
{
    TSeting d;
    EXPECT_EQ(QStringLiteral("设置"), d.windowTitle());
    EXPECT_EQ(QSize(143, 181), d.size());
    EXPECT_EQ(QStringLiteral("选择串口"), d.Ports->title());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QStringLiteral("串口%1").arg(i + 1), d.PortItems[i]->text());
    EXPECT_EQ(QStringLiteral("连接Tolm实验仪"), d.OKBtn->text());
    EXPECT_TRUE(d.OKBtn->isDefault());
    EXPECT_EQ(QStringLiteral("不连接实验仪"), d.Cancel->text());
}

TEST(PortDialog, SelectsOneItemOrNone)
{
    struct Case {
        int before, set, want;
    } cases[] = {
        {-1, 0, 0}, {-1, 3, 3}, {1, 2, 2},
        {2, -1, -1}, // a port chosen before can be taken away again
        {3, 4, -1},  {0, 99, -1},
    };
    for (const Case& c : cases) {
        TSeting d;
        d.SetItemIndex(c.before);
        // An index outside 0 to 3, such as 4 or 99, leaves no item chosen even after a valid one.
        d.SetItemIndex(c.set);
        EXPECT_EQ(c.want, d.ItemIndex()) << c.before << " -> " << c.set;
        int checked = 0;
        for (QRadioButton* b : d.PortItems)
            checked += b->isChecked();
        EXPECT_EQ(c.want < 0 ? 0 : 1, checked);
    }
}

TEST(PortDialog, ButtonsCloseWithTheirResults)
{
    struct Case {
        const char* what;
        int want;
    } cases[] = {{"ok", QDialog::Accepted}, {"cancel", QDialog::Rejected}, {"title bar", QDialog::Rejected}};
    for (const Case& c : cases) {
        TSeting d;
        d.show();
        // Item 1 is chosen before closing so that ItemIndex can be checked after accepting and
        // rejecting alike.
        d.PortItems[1]->click();
        std::string what = c.what;
        if (what == "ok")
            QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        else if (what == "cancel")
            QTest::mouseClick(d.Cancel, Qt::LeftButton);
        else
            d.close();
        EXPECT_FALSE(d.isVisible()) << c.what;
        EXPECT_EQ(c.want, d.result()) << c.what;
        EXPECT_EQ(1, d.ItemIndex()) << c.what;
    }
}
