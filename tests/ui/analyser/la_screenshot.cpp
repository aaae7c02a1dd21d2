// Draws the waveform window with a made-up capture into PNG files, so the picture can be looked
// at without a display: la_screenshot OUTDIR. With --show W H it shows the window on the
// display instead, for a screenshot of the real thing; with --open-dialog FILE [max] the dialog
// that opens FILE into a group (filling the screen with max).
#include "files/wave_open.h"
#include "ui/analyser/wave_open_dialog.h"
#include "ui/analyser/waveform_view.h"
#include "link/box_link.h"
#include "model/analyser/sample_store.h"
#include "drawing/fonts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    static Capture capture;
    InitLAGroups(capture);
    // A counter on channels 0..3, a slow square wave on 4, a burst on 5.
    for (int i = 0; i < LAPageSize; ++i) {
        uint8_t v = uint8_t((i / 3) & 0x0F);
        if ((i / 40) % 2)
            v |= 0x10;
        if (i % 500 < 60 && i % 4 < 2)
            v |= 0x20;
        capture.samples[i] = v;
    }
    CopyGroupToBackup(capture, 0);
    capture.groups[1].bus = 1;
    capture.groups[1].rowHeight = ComputeRowHeight(capture.groups[1].rowUnit, 1);
    if (argc > 2 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--open-dialog")) {
        const QString path = QString::fromLocal8Bit(argv[2]);
        WaveSurvey survey;
        QString why;
        if (!SurveyWaveFile(path, survey, why)) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
        static WaveOpenChoices choices(survey, 1, 1000, LAPageSize);
        const QString names[2] = {QStringLiteral("LA"), QStringLiteral("Backup")};
        auto* dialog = new WaveOpenDialog(choices, QFileInfo(path).fileName(), names);
        if (argc > 3)
            dialog->resize(dialog->screen()->availableSize());
        dialog->show();
        return app.exec();
    }
    if (argc > 3 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--show")) { // [rates|long [end]]
        const bool longer = argc > 4 && QString::fromLocal8Bit(argv[4]) == QStringLiteral("long");
        if (longer) {
            // The backup taken at 1M, the main group at 10M: the backup lasts ten times longer,
            // shown in whole view (or, with "end", at 1:1 at its end).
            SetCaptureSettings(capture, RateTable[3].code, 0, 0, "XXXXXXXX", 0);
            CopyGroupToBackup(capture, 0);
            SetCaptureSettings(capture, RateTable[2].code, 0, 0, "XXXXXXXX", 0);
            capture.groups[1].bus = 0;
            capture.groups[1].rowHeight = ComputeRowHeight(capture.groups[1].rowUnit, 0);
        }
        if (argc > 4 && QString::fromLocal8Bit(argv[4]) == QStringLiteral("rates")) {
            // The backup taken at 10M and expanded, the main group at 1M: each at its own period.
            SetCaptureSettings(capture, RateTable[2].code, 0, 0, "XXXXXXXX", 0);
            CopyGroupToBackup(capture, 0);
            SetCaptureSettings(capture, RateTable[3].code, 0, 0, "XXXXXXXX", 0);
            capture.groups[1].bus = 0;
            capture.groups[1].rowHeight = ComputeRowHeight(capture.groups[1].rowUnit, 0);
        }
        auto* window = new WaveformView(*new BoxLink, capture);
        window->resize(std::atoi(argv[2]), std::atoi(argv[3]));
        window->show();
        TraceView& view = window->traceView();
        while (view.zoomPosition() < 10)
            view.zoomIn();
        view.setMarkerSample(MarkerM0, 300);
        view.setMarkerX(MarkerM1, 200);
        window->redrawPicture();
        if (longer)
            QTimer::singleShot(100, window, [window, &view, end = argc > 5] {
                if (end) {
                    view.zoomAbout(9, 0);
                    view.scrollTo(view.sampleRange());
                    window->redrawPicture();
                } else {
                    window->findChild<QAction*>(QStringLiteral("wholeViewAction"))->trigger();
                }
            });
        return app.exec();
    }
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    struct Shot {
        const char* name;
        int w, h, zoomIns;
    };
    const Shot shots[] = {{"la_default.png", 640, 550, 9}, {"la_large.png", 1920, 1000, 8}, {"la_whole.png", 640, 550, 0}};
    BoxLink link;
    for (const Shot& s : shots) {
        WaveformView window(link, capture);
        window.resize(s.w, s.h);
        window.show();
        TraceView& view = window.traceView();
        for (int i = 0; i < s.zoomIns; ++i)
            view.zoomIn();
        view.setMarkerSample(MarkerM0, 12);
        view.setMarkerX(MarkerM1, 200);
        view.scrollTo(4);
        window.redrawPicture();
        window.grab().save(out.filePath(QString::fromLatin1(s.name)));
    }
    return 0;
}
