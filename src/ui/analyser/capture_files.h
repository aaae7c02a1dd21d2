#pragma once
// The files of the capture the waveform window shows: its own .LA file (open and save), a
// simulation's VCD or a sigrok session opened into a group, and the exports for other tools,
// which are one table of {menu text, dialog title, filter, writer}. Adding an export is adding
// a row. Every file dialog and message goes through prompts().
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct Capture;
struct WaveOpenResult;
class QImage;
class QProgressDialog;
class QWidget;
class WaveOpenJob;

class CaptureFiles {
public:
    // Writes an export's bytes; false with a reason (empty when there is none to give).
    using Writer = std::function<bool(const Capture& capture, QByteArray& bytes, QString& reason)>;
    struct Export {
        const char* name; // the menu item's object name
        QString menuText;
        QString title;  // the save dialog's
        QString filter;
        Writer write;
    };

    // `picture` is what the PNG export writes: the window's picture as last painted.
    CaptureFiles(QWidget& window, Capture& capture, std::function<const QImage&()> picture);
    ~CaptureFiles();

    // Called when a file read off the window's thread has landed in the capture.
    std::function<void()> captureChanged;

    const std::vector<Export>& exports() const { return exports_; }
    // Asks for a name (and once about replacing a file) and writes the export.
    void runExport(const Export& e);

    // "调入波形文件": true when the capture changed (a failed read still changes it).
    bool openCaptureFile();
    // "保存波形文件".
    void saveCaptureFile();
    // A VCD or a sigrok session into group 0 or 1: the name is asked for, the file surveyed off
    // the window's thread (progress line and 取消), the open dialog asks which signals, which
    // group and which period and says what that loses, then the samples are read off the
    // window's thread. The capture changes only when the read has finished whole
    // (captureChanged says so); a failure is reported.
    void openWaveIntoGroup(int group);
    // The same with the name known.
    void readWaveIntoGroup(int group, const QString& name);
    // True while a file is being read.
    bool reading() const;

    static const QString CaptureFileFilter;

private:
    // The save dialog does not ask about replacing; this asks once, in the program's words.
    QString askSaveName(const QString& title, const QString& filter);

    void waveRead(WaveOpenResult result);
    // The open dialog over a survey, then the read it asks for.
    void chooseAndRead(WaveOpenResult surveyed);

    QWidget& window_;
    Capture& capture_;
    std::function<const QImage&()> picture_;
    std::vector<Export> exports_;
    QProgressDialog* progress_ = nullptr; // the window's child, made on the first read
    std::unique_ptr<WaveOpenJob> job_;     // last: its thread ends before the rest goes
};
