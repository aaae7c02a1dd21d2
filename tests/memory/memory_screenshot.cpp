// Draws the memory editor in the main window (default and large size) and its dialogs into PNG
// files, so they can be looked at without a display: memory_screenshot OUTDIR
#include "files/gbk.h"
#include "ui/memory/byte_edit_dialog.h"
#include "ui/memory/fill_move_dialog.h"
#include "ui/memory/memory_editor.h"
#include "ui/memory/grid_view.h"
#include "model/memory/memory_image.h"
#include "shell/main_window.h"
#include "shell/program.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    // Only sets the offscreen platform when none is chosen, so a caller can still pick a real
    // display; it must happen before QApplication is built, which reads the platform.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    StartUp((QDir::tempPath() + "/tolmera-shot/bin/tolmera").toStdString());

    // Addresses below 0x40 hold their own index (0x10 holds 0x10); above, a*7>>3 truncated to a
    // byte, e.g. 0x100 gives 1792>>3 = 0xE0.
    for (int a = 0; a < MemorySize; ++a)
        MemoryImage[a] = uint8_t(a < 0x40 ? a : (a * 7) >> 3);
    const QByteArray text = ToGbk(QStringLiteral("存储器 Memory 实验仪 TOLMERA/VESKARO 0123456789"));
    // The GBK text overwrites the pattern from 0x40 on, so MemorySize must exceed 0x40 plus the
    // encoded length.
    std::memcpy(MemoryImage + 0x40, text.constData(), size_t(text.size()));
    TolmForm->viewPages->setCurrentWidget(DataBase);
    DataBase->columnsChosen(16);
    DataBase->DataGrid->MoveCurrent(3, 4);
    DataBase->AnchorRow = 5;
    DataBase->AnchorCol = 6;
    DataBase->EndRow = 7;
    DataBase->EndCol = 3;

    TolmForm->resize(800, 600);
    // Lets the resize and column change take effect before grab() paints the window.
    QApplication::processEvents();
    TolmForm->grab().save(out.filePath("memory_default.png"));
    TolmForm->resize(1920, 1000);
    QApplication::processEvents();
    TolmForm->grab().save(out.filePath("memory_large.png"));
    // Switches to 4 columns and returns to 800x600 for the third picture.
    DataBase->columnsChosen(4);
    TolmForm->resize(800, 600);
    QApplication::processEvents();
    TolmForm->grab().save(out.filePath("memory_4cols.png"));

    ChangeF->setWindowTitle(QStringLiteral(" 存储器 [0ABCH]"));
    ChangeF->valueEdit->setText(QStringLiteral("5AH"));
    ChangeF->show();
    ChangeF->grab().save(out.filePath("change_dialog.png"));
    ChangeF->hide();
    // One picture per Purpose value, saved as fill_dialog_0.png to fill_dialog_2.png, each with
    // the same addresses and value.
    for (int purpose : {0, 1, 2}) {
        FillForm->Purpose = uint8_t(purpose);
        FillForm->StartAddr = 0x10;
        FillForm->EndAddr = 0x1F;
        FillForm->FillValue = 0x41;
        FillForm->show();
        FillForm->grab().save(out.filePath(QStringLiteral("fill_dialog_%1.png").arg(purpose)));
        FillForm->hide();
    }
    ShutDown();
    return 0;
}
