// Draws the memory editor in the main window (default and large size) and its dialogs into PNG
// files, so they can be looked at without a display: memory_screenshot OUTDIR
// With --show WIDTHxHEIGHT after OUTDIR it then shows the editor with differences from a box and
// a found pattern on the screen and keeps running, for a screenshot of the real window.
#include "files/gbk.h"
#include "ui/memory/byte_edit_dialog.h"
#include "ui/memory/fill_move_dialog.h"
#include "ui/memory/memory_editor.h"
#include "ui/memory/grid_view.h"
#include "model/memory/memory_image.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "support/scripted_prompts.h"
#include "ui/memory/find_dialog.h"

#include <QApplication>
#include <QDir>
#include <QAction>
#include <QMenu>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    // QT_QPA_PLATFORM is set before QApplication is built, which is what lets every grab below
    // work without a display. An existing value is left as it is, so a caller can still choose
    // another platform.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // The output folder is argv[1], or the current directory when no argument is given. It is used
    // as given: the folder is not created here, and the result of each save is not checked.
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    auto program = std::make_unique<Program>((QDir::tempPath() + "/tolmera-shot/bin/tolmera").toStdString());

    // The first 0x40 bytes count up from 0. After that each byte is (a * 7) >> 3, cut to 8 bits.
    // For example, a = 0x40 gives 448 >> 3 = 0x38, and a = 0x100 gives 0x700 >> 3 = 0xE0. This
    // gives a varied picture that is the same on every run.
    for (int a = 0; a < MemorySize; ++a)
        program->memory().bytes[a] = uint8_t(a < 0x40 ? a : (a * 7) >> 3);
    // The GBK bytes overwrite the pattern from 0x40 onward, for text.size() bytes. This puts a run
    // of mixed double-byte and ASCII characters in the grid's text column.
    const QByteArray text = ToGbk(QStringLiteral("存储器 Memory 实验仪 TOLMERA/VESKARO 0123456789"));
    std::memcpy(program->memory().bytes + 0x40, text.constData(), size_t(text.size()));
    // The memory editor has to be the current page, or the window grabs would show some other
    // view.
    program->mainWindow()->viewPages()->setCurrentWidget(program->memoryEditor());
    program->memoryEditor()->action(MemoryEditor::Command::Columns16)->trigger();
    // The selection covers 0x55 through 0x72 inclusive. That is 0x72 - 0x55 + 1 = 0x1E = 30 bytes.
    program->memoryEditor()->selectBytes(0x55, 0x72 - 0x55 + 1);
    program->memoryEditor()->grid()->moveCurrent(3, 4);

    program->mainWindow()->resize(800, 600);
    // Events are processed after each resize so the layout settles before grab(). Otherwise the
    // picture could show the old size.
    QApplication::processEvents();
    program->mainWindow()->grab().save(out.filePath("memory_default.png"));
    program->mainWindow()->resize(1920, 1000);
    QApplication::processEvents();
    program->mainWindow()->grab().save(out.filePath("memory_large.png"));
    // The four-column view is grabbed only at the default size.
    program->memoryEditor()->action(MemoryEditor::Command::Columns4)->trigger();
    program->mainWindow()->resize(800, 600);
    QApplication::processEvents();
    program->mainWindow()->grab().save(out.filePath("memory_4cols.png"));

    // The dialog's title and value text are set directly, so no byte is read from memory to fill
    // it.
    program->memoryEditor()->byteEditDialog()->setWindowTitle(QStringLiteral(" 存储器 [0ABCH]"));
    program->memoryEditor()->byteEditDialog()->valueEdit()->setText(QStringLiteral("5AH"));
    program->memoryEditor()->byteEditDialog()->show();
    program->memoryEditor()->byteEditDialog()->grab().save(out.filePath("change_dialog.png"));
    program->memoryEditor()->byteEditDialog()->hide();
    // Each purpose 0, 1 and 2 gets the same range 0x10..0x1F and fill value 0x41. It is saved as
    // fill_dialog_0.png, fill_dialog_1.png and fill_dialog_2.png.
    for (int purpose : {0, 1, 2}) {
        program->memoryEditor()->fillMoveDialog()->setPurpose(uint8_t(purpose));
        program->memoryEditor()->fillMoveDialog()->setStartAddress(0x10);
        program->memoryEditor()->fillMoveDialog()->setEndAddress(0x1F);
        program->memoryEditor()->fillMoveDialog()->setFillValue(0x41);
        program->memoryEditor()->fillMoveDialog()->show();
        program->memoryEditor()->fillMoveDialog()->grab().save(out.filePath(QStringLiteral("fill_dialog_%1.png").arg(purpose)));
        program->memoryEditor()->fillMoveDialog()->hide();
    }

    // Differences from a box whose memory differs in a few places, bytes changed since the
    // upload, and a text found in the image.
    MemoryEditor* editor = program->memoryEditor();
    editor->action(MemoryEditor::Command::Columns16)->trigger();
    // Uploading the current bytes makes them the reference point. The three bytes flipped just
    // after this then count as changed since the upload.
    program->memoryDocument().upload(program->memoryDocument().bytes());
    for (int a : {0x31, 0x75, 0x76})
        program->memory().bytes[a] ^= 0x5A;
    // The compare request answers at once with a copy of memory in which seven bytes are inverted.
    // Because 0x23, 0x24 and 0x25 are adjacent, they show as one run of three differences.
    editor->setCompareRequest([&program, editor] {
        std::vector<uint8_t> box(program->memory().bytes, program->memory().bytes + MemorySize);
        for (int a : {0x07, 0x23, 0x24, 0x25, 0x61, 0x8F, 0xA0})
            box[size_t(a)] ^= 0xFF;
        editor->compareArrived(std::span<const uint8_t, MemorySize>(box.data(), MemorySize));
    });
    {
        // The scripted prompts answer modal dialogs only while this scope lasts. The find answer
        // is queued after Compare is triggered and before Find.
        ScriptedPrompts script;
        editor->action(MemoryEditor::Command::Compare)->trigger();
        script.modalAnswers.push_back([](QDialog& d) {
            auto& f = dynamic_cast<FindDialog&>(d);
            f.textButton()->setChecked(true);
            f.patternEdit()->setText(QStringLiteral("实验仪"));
            f.accept();
            return f.result();
        });
        editor->grid()->moveCurrent(1, 0);
        editor->action(MemoryEditor::Command::Find)->trigger();
    }
    program->mainWindow()->resize(800, 600);
    QApplication::processEvents();
    program->mainWindow()->grab().save(out.filePath("memory_marked_default.png"));
    program->mainWindow()->resize(1920, 1000);
    QApplication::processEvents();
    program->mainWindow()->grab().save(out.filePath("memory_marked_large.png"));
    // The menu is popped up and events are processed so it is laid out before it is grabbed. It is
    // hidden again afterwards.
    editor->menu()->popup(QPoint(100, 100));
    QApplication::processEvents();
    editor->menu()->grab().save(out.filePath("memory_menu.png"));
    editor->menu()->hide();

    // --show needs both argv[2] and argv[3]. A size such as 1280x800 is split at 'x', and a
    // missing or non-numeric part becomes 0.
    if (argc > 3 && QString::fromLocal8Bit(argv[2]) == "--show") {
        const QStringList size = QString::fromLocal8Bit(argv[3]).split('x');
        program->mainWindow()->resize(size.value(0).toInt(), size.value(1).toInt());
        program->mainWindow()->show();
        // The event loop keeps the window open until it is closed. The program object lives until
        // main returns.
        return app.exec();
    }
    // The program is destroyed here, while the QApplication still exists.
    program.reset();
    return 0;
}
