#include "shots.h"

#include "ui/board/board_diagram.h"
#include "model/board/box_state.h"
#include "model/board/slots.h"
#include "ui/memory/memory_editor.h"
#include "model/memory/memory_image.h"
#include "shell/main_window.h"
#include "shell/live_display.h"
#include "shell/program.h"

#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace {
// The program the shots are taken of, made at the first shot.
std::unique_ptr<Program> program;

// The first experiment of the guide: S0 on IO3..IO0 as a hex digit, L0..L7 on IO8..IO15, K0 a
// rising-edge key on IO40 and L8 following it.
void WireFirstExperiment(Program& p)
{
    PeriphSlot& digit = p.board().slotTable[1];
    digit.kind = skSegHex;
    for (int j = 1; j <= 4; ++j)
        digit.pin(j) = uint8_t(4 - j + 1); // Bit 3 .. Bit 0 on IO3 .. IO0
    for (int k = 0; k < 8; ++k) {
        p.board().slotTable[9 + k].kind = skLedIO;
        p.board().slotTable[9 + k].pin(1) = uint8_t(8 + k + 1);
    }
    p.board().slotTable[17].kind = skLedKey;
    p.board().slotTable[25].kind = skKeyRise;
    p.board().slotTable[25].pin(1) = 40 + 1;
    p.board().keyPinOwner[40] = 25;
    p.diagram()->refreshDiagram();

    // A moment of the running demo: the counter at 5, the light on L2, K0 held.
    p.board().boxState[0] = 0x05;
    p.board().boxState[1] = 0x04;
    p.board().boxState[2] = 0x01;
    p.board().boxState[5] = 0x01;
    p.showState();

    // Memory as after an upload: counting bytes and a line of text in code page 936.
    std::vector<uint8_t> box(MemorySize);
    for (int i = 0; i < MemorySize; ++i)
        box[size_t(i)] = uint8_t(i);
    static const uint8_t text[] = {0xCA, 0xB5, 0xD1, 0xE9, 0xD2, 0xC7, ' ', 'T', 'O', 'L', 'M', 'E', 'R', 'A', 0};
    std::copy(std::begin(text), std::end(text), box.begin() + 0x40);
    p.memoryDocument().upload(std::span<const uint8_t, MemorySize>(box.data(), MemorySize));
}

MainWindow* Started()
{
    static QTemporaryDir folder;
    if (!program) {
        // A fresh program folder: no desktop file, so the program starts with no mode.
        program = std::make_unique<Program>((folder.path() + QStringLiteral("/bin/tolmera")).toStdString());
        WireFirstExperiment(*program);
    }
    return program->mainWindow();
}

QImage Page(int index)
{
    MainWindow* window = Started();
    window->viewPages()->setCurrentIndex(index);
    QApplication::processEvents();
    return window->grab().toImage();
}
} // namespace

QImage MakeShot(const QString& name)
{
    struct Shot {
        const char* name;
        int page;
    };
    static const Shot shots[] = {
        {"main", 0}, {"analyser", 1}, {"memory", 2}, {"devices", 3}, {"io", 4},
    };
    for (const Shot& s : shots)
        if (name == QLatin1String(s.name))
            return Page(s.page);
    return {};
}

void EndShots()
{
    program.reset();
}
