// Draws the waveform window with two protocol decoders (UART on LA.7 as the simulated box sends
// it, I2C on LA.0/LA.1) into PNG files at three zoom steps, at the default size and at
// 1920 x 1000, so the rows can be looked at without a display: decode_screenshot OUTDIR.
#include "ui/analyser/decode_controller.h"
#include "ui/analyser/decoder_setup_dialog.h"
#include "ui/analyser/decoders_dialog.h"
#include "decode/decoder_library.h"
#include "ui/analyser/waveform_view.h"
#include "drawing/fonts.h"
#include "link/box_link.h"
#include "model/analyser/sample_store.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>

#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    static Capture capture;
    InitLAGroups(capture);
    uint8_t* s = capture.samples;
    std::fill(s, s + LAPageSize, uint8_t(0x83));
    auto put = [&](int at, int bit, bool high) {
        if (at < LAPageSize)
            s[at] = high ? uint8_t(s[at] | 1 << bit) : uint8_t(s[at] & ~(1 << bit));
    };
    // UART frames at 10,000 baud at 1 MHz (a start bit, 8 data bits, a stop bit and six idle).
    for (int frame = 0x41, at = 300; at < LAPageSize; ++frame, at += 1600)
        for (int b = 0; b < 16; ++b)
            for (int i = 0; i < 100; ++i)
                put(at + b * 100 + i, 7, b == 0 ? false : b <= 8 ? (frame >> (b - 1) & 1) : true);
    // I2C writes of two bytes to address 0x50, 20 samples a bit.
    for (int at = 100, n = 0; at + 700 < LAPageSize; at += 2000, ++n) {
        const uint8_t bytes[3] = {0xA0, uint8_t(0x10 + n), uint8_t(0xC0 + n)};
        int t = at;
        for (int i = 0; i < 10; ++i)
            put(t + i, 1, false);
        t += 10;
        for (uint8_t byte : bytes)
            for (int b = 8; b >= 0; --b, t += 20)
                for (int i = 0; i < 20; ++i) {
                    put(t + i, 0, i >= 10);
                    put(t + i, 1, b > 0 && (byte >> (b - 1) & 1));
                }
        for (int i = 0; i < 20; ++i) {
            put(t + i, 0, i >= 5);
            put(t + i, 1, i >= 15);
        }
    }
    capture.decoders = {
        DecoderStack{{DecoderLayerSetup{"uart", {{"rx", 7}}, {{"baudrate", DecoderOptionValue::of(int64_t(10000))}}}}},
        DecoderStack{{DecoderLayerSetup{"i2c", {{"scl", 0}, {"sda", 1}}, {}}}},
    };
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    struct Shot {
        const char* name;
        int w, h, zoom; // zoom position, -1 whole view
        int32_t first;
    };
    const Shot shots[] = {{"decode_default_whole.png", 640, 550, -1, 0},  {"decode_default_mid.png", 640, 550, 7, 1800},
                          {"decode_default_near.png", 640, 550, 11, 1900}, {"decode_large_whole.png", 1920, 1000, -1, 0},
                          {"decode_large_mid.png", 1920, 1000, 8, 1800},  {"decode_large_near.png", 1920, 1000, 11, 1900}};
    BoxLink link;
    for (const Shot& shot : shots) {
        WaveformView window(link, capture);
        window.resize(shot.w, shot.h);
        window.show();
        window.redrawPicture();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (window.decoders()->shown() != window.decoders()->requested() && std::chrono::steady_clock::now() < until) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (shot.zoom < 0)
            window.traceView().wholeView();
        else
            window.traceView().zoomAbout(shot.zoom, 0);
        window.traceView().scrollTo(shot.first);
        window.redrawPicture();
        if (!window.grab().save(out.filePath(QString::fromLatin1(shot.name))))
            return 1;
    }
    // The two dialogs, filled as a user would leave them.
    {
        DecoderLibrary lib;
        std::string error;
        if (!lib.start(error))
            return 1;
        const DecoderCatalogue& catalogue = lib.catalogue();
        DecodersDialog list;
        list.setUp(catalogue, {capture.decoders[0],
                               DecoderStack{{capture.decoders[1].layers[0], DecoderLayerSetup{"eeprom24xx", {}, {}}}}});
        list.show();
        list.stackList()->setCurrentRow(1);
        if (!list.grab().save(out.filePath(QStringLiteral("decode_list_dialog.png"))))
            return 1;
        DecoderSetupDialog& setup = *list.setupDialog();
        setup.setUp(catalogue, nullptr, &capture.decoders[0].layers[0]);
        setup.show();
        if (!setup.grab().save(out.filePath(QStringLiteral("decode_setup_dialog.png"))))
            return 1;
    }
    return 0;
}
