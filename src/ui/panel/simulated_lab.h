#pragma once
// The simulated box the program runs for the user: starts it (the built-in demo or the user's
// design), shows a first build with Verilator's output and 取消, says why a design did not
// start, keeps what the design prints in a small log window with 重新运行, and hands the box's
// terminal to whoever connects the link.
#include "simbox/simulated_box_choice.h"

#include <QDialog>
#include <QObject>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class SimulatedBox;

// The first build of a design: Verilator's output as it comes, and 取消.
class BuildDialog : public QDialog {
    Q_OBJECT
public:
    explicit BuildDialog(QWidget* parent = nullptr);
    void begin(const QString& what);
    void addLine(const QString& line);
    QPlainTextEdit* output() const { return output_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    void cancelled();

protected:
    void reject() override;

private:
    QLabel* caption_ = nullptr;
    QPlainTextEdit* output_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// What the running design prints, newest last, and 重新运行.
class DesignLogWindow : public QDialog {
    Q_OBJECT
public:
    // The lines kept; older ones go.
    static constexpr int KeptLines = 5000;
    explicit DesignLogWindow(QWidget* parent = nullptr);
    void setRunning(const QString& what);
    void addLine(const QString& line);
    QPlainTextEdit* log() const { return log_; }
    QPushButton* rerunButton() const { return rerun_; }

signals:
    void rerunClicked();

private:
    QLabel* running_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QPushButton* rerun_ = nullptr;
};

// What a choice runs, as the lab names it: "内置演示", or the design's files, its pin file and
// its board ("blink.v + blink.ucf (XCS05/10)").
QString DescribeChoice(const SimulatedBoxChoice& choice);

class SimulatedLab : public QObject {
    Q_OBJECT
public:
    // boxsim is the program to start; the dialogs belong to window.
    SimulatedLab(QWidget* window, const QString& boxsim);
    ~SimulatedLab() override;

    // Starts the box for choice (a box already running is ended first). rerun: the same
    // experiment goes on once it is connected (connectTo is told).
    void run(const SimulatedBoxChoice& choice, bool rerun = false);
    // The last choice again: a changed design is built again.
    void rerun();
    // Ends the box; nothing more is reported for it.
    void stop();
    // A box was started and has not been stopped (it may still be building, or have died).
    bool active() const { return active_; }
    const SimulatedBoxChoice& choice() const { return choice_; }

    SimulatedBox& box() const { return *box_; }
    BuildDialog* buildDialog() const { return build_; }
    DesignLogWindow* logWindow() const { return log_; }

    // The box serves terminal: connect the link to it (rerun: as a run again).
    std::function<void(const QString& terminal, bool rerun)> connectTo;
    // The box died after it was ready: its message; the link is to end.
    std::function<void(const QString& message)> ended;
    // Before 重新运行 ends the box: the link lets go of its terminal.
    std::function<void()> releaseLink;

private:
    SimulatedBox* box_ = nullptr;
    BuildDialog* build_ = nullptr;
    DesignLogWindow* log_ = nullptr;
    QString boxsim_;
    SimulatedBoxChoice choice_;
    bool active_ = false;
    bool rerun_ = false;
};
