// Draws the devices view with a few devices enabled and live levels, and the picture viewer with
// a small and a large picture, into PNG files: devices_screenshot JPGFOLDER OUTDIR
#include "model/board/box_state.h"
#include "model/board/board_state.h"
#include "model/resources/selection.h"
#include "drawing/fonts.h"
#include "widgets/prompts.h"
#include "ui/resources/devices_view.h"
#include "link/box_link.h"
#include "support/inline_link_requests.h"
#include "ui/resources/picture_viewer.h"
#include "model/resources/devices.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>

#include <cstdlib>

namespace {
// Grabs the viewer instead of running it modally.
class GrabPrompts : public Prompts {
public:
    // The file the next execModal saves to. It is set before each showPicture call.
    QString path;
    // Prints the message to stderr instead of opening a box, so the run never waits on a prompt.
    void message(MsgKind, const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    // No file dialog opens; returning an empty path stands for a cancel.
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&, bool) override { return {}; }
    bool confirm(const QString&) override { return false; }
    // Shows the dialog only long enough to grab it into path, then hides it. Returning 0 at once
    // means the viewer's modal run ends without a user.
    int execModal(QDialog& d) override
    {
        d.show();
        d.grab().save(path);
        d.hide();
        return 0;
    }
};
} // namespace

int main(int argc, char** argv)
{
    // An offscreen platform lets it draw with no display, unless the caller already chose a
    // platform.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    if (argc != 3) {
        std::fprintf(stderr, "Usage: devices_screenshot JPGFOLDER OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    GrabPrompts grab;
    // The viewer's modal run goes through grab from here on; it is reset before grab goes out of
    // scope.
    setPrompts(&grab);

    BoxLink link;
    InlineLinkRequests requests(link);
    BoardState board;
    Selection selection;
    DevicesView view(requests, board, selection);
    view.show();
    // RomBit sets the memory choice to ROM along with the checked devices.
    selection.deviceMask = DeviceBit(devPAD) | DeviceBit(devSPK) | DeviceBit(devPDA) | DeviceBit(devMEM) |
                 DeviceBit(dev24C) | RomBit;
    view.showDevices();
    // The bytes not listed are zero-filled by aggregate initialisation, so all 21 bytes copied
    // below are defined.
    const uint8_t state[21] = {0x81, 0x5A, 0x01, 0, 0x20, 0x7E, 0x9C, 0xC3};
    std::copy(state, state + 21, board.boxState);
    // Run after showDevices, since levels appear only for checked devices.
    view.showDeviceLevels();
    view.grab().save(out.filePath(QStringLiteral("devices.png")));
    view.resize(1100, 800);
    view.grab().save(out.filePath(QStringLiteral("devices_large.png")));

    PictureViewer viewer;
    viewer.setFolder(QString::fromLocal8Bit(argv[1]));
    const char* names[] = {"SPK.JPG", "RAM.JPG", "LED.JPG", "PAD.JPG", "missing.JPG"};
    for (const char* name : names) {
        // The output name uses the part before the first dot, so "SPK.JPG" is saved as
        // viewer_SPK.png.
        grab.path = out.filePath(QStringLiteral("viewer_") + QString::fromLatin1(name).section('.', 0, 0) + ".png");
        viewer.showPicture(QString::fromLatin1(name), QStringLiteral("原理图"));
    }
    setPrompts(nullptr);
    return 0;
}
