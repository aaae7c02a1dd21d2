#pragma once
// The simulated box (boxsim) as a child process of the program: started with an argument list
// (never through a shell) in a process group of its own, so that ending it also ends the
// Verilator and compiler runs of a first build. The first line it prints is its private
// pseudo-terminal, which the link then opens as it would a real port. Everything it prints on
// stderr (Verilator's messages, what the design prints, its notes) comes out line by line.
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class SimulatedBox : public QObject {
    Q_OBJECT
public:
    explicit SimulatedBox(QObject* parent = nullptr);
    // Ends the child and waits for it (briefly): closing the program leaves no box behind.
    ~SimulatedBox() override;

    // Starts program with arguments; a box still running is ended first.
    void start(const QString& program, const QStringList& arguments);
    // Ends the child (its whole group) without waiting: SIGTERM, then SIGKILL if it lingers.
    // Nothing more is reported for it.
    void stop();

    bool running() const;
    // The child's process id (0 when none runs).
    qint64 processId() const;
    // The pseudo-terminal it serves, once ready.
    QString terminal() const { return terminal_; }
    // Whether it is building a design (between building() and ready() or its end).
    bool isBuilding() const { return building_; }

signals:
    // A design is being built for the first time (Verilator, then the compiler).
    void building();
    // One line the box printed on stderr.
    void line(const QString& text);
    // The box serves terminal from now on.
    void ready(const QString& terminal);
    // It ended, or could not start, before it was ready: what it printed, or why.
    void failed(const QString& message);
    // It ended after it was ready (a design that stopped itself, a crash): its last words.
    void ended(const QString& message);

private:
    void readOutput();
    void readErrors();
    void finished(int exitCode, QProcess::ExitStatus status);
    // Sends sig to the child's whole group.
    void signalGroup(int sig);

    QProcess* process_ = nullptr;
    QString program_;
    QByteArray stdoutBuffer_, stderrBuffer_;
    QStringList errors_;       // every stderr line of this run
    int linesAtReady_ = 0;     // how many of them came before ready
    QString terminal_;
    bool building_ = false;
    qint64 pid_ = 0;
};
