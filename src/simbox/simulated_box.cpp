/*
 * Runs boxsim as a child process and turns its output into signals. start resets the buffers and
 * launches the child in a process group of its own. The child's stdout is parsed only up to its
 * first line, the terminal, which emits ready. Its stderr is split into lines, each kept and
 * emitted, with building emitted on the build note before ready. finished drains the pipes and
 * emits failed if the box never became ready, or ended with its last lines if it did; stop and the
 * destructor end the whole group, and stop does not wait.
 */
#include "simbox/simulated_box.h"

#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
// What boxsim says before Verilator's first build of a design.
const QString BuildingNote = QStringLiteral("building the design with Verilator");
// How long an ended box may take before it is killed.
constexpr int StopGraceMs = 2000;
// The last lines of a box that ended, shown with the end.
constexpr int LastWords = 12;
} // namespace

SimulatedBox::SimulatedBox(QObject* parent) : QObject(parent) {}

SimulatedBox::~SimulatedBox()
{
    if (!process_)
        return;
    // Disconnected first, so the finish caused by the signals below never reaches finished() on an
    // object being destroyed.
    process_->disconnect(this);
    if (process_->state() != QProcess::NotRunning) {
        signalGroup(SIGTERM);
        if (!process_->waitForFinished(StopGraceMs)) {
            signalGroup(SIGKILL);
            process_->waitForFinished(1000);
        }
    }
    delete process_;
}

bool SimulatedBox::running() const { return process_ && process_->state() != QProcess::NotRunning; }

qint64 SimulatedBox::processId() const { return running() ? pid_ : 0; }

void SimulatedBox::signalGroup(int sig)
{
    // A zero pid_ would make this kill(0, sig), which signals the program's own group; the check
    // skips that.
    if (pid_ > 0)
        ::kill(-pid_t(pid_), sig); // the group the child made for itself
}

void SimulatedBox::stop()
{
    if (!process_)
        return;
    QProcess* p = process_;
    process_ = nullptr;
    terminal_.clear();
    building_ = false;
    p->disconnect(this);
    if (p->state() == QProcess::NotRunning) {
        p->deleteLater();
        return;
    }
    // The process object outlives this call until its child has gone, so it is reaped.
    const qint64 pid = pid_;
    connect(p, &QProcess::finished, p, &QObject::deleteLater);
    ::kill(-pid_t(pid), SIGTERM);
    // The timer belongs to p, so it is dropped if the child ends within the grace period and p is
    // deleted first. pid is captured by value because pid_ is reset on the next line.
    QTimer::singleShot(StopGraceMs, p, [pid] { ::kill(-pid_t(pid), SIGKILL); });
    pid_ = 0;
}

void SimulatedBox::start(const QString& program, const QStringList& arguments)
{
    stop();
    program_ = program;
    stdoutBuffer_.clear();
    stderrBuffer_.clear();
    errors_.clear();
    linesAtReady_ = 0;
    process_ = new QProcess(this);
    process_->setProgram(program);
    process_->setArguments(arguments);
    process_->setChildProcessModifier([] {
        // A group of its own, ended as one; and gone with the program even if the program
        // is killed.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    connect(process_, &QProcess::readyReadStandardOutput, this, &SimulatedBox::readOutput);
    connect(process_, &QProcess::readyReadStandardError, this, &SimulatedBox::readErrors);
    connect(process_, &QProcess::finished, this, &SimulatedBox::finished);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed start is handled here, since no finished signal follows it; a crash still
        // reaches finished().
        if (error != QProcess::FailedToStart)
            return;
        const QString why = process_->errorString();
        QProcess* p = process_;
        process_ = nullptr;
        pid_ = 0;
        p->deleteLater();
        emit failed(QStringLiteral("无法启动模拟实验仪 %1: %2").arg(program_, why));
    });
    process_->start(QIODevice::ReadOnly);
    pid_ = process_->processId();
}

void SimulatedBox::readOutput()
{
    stdoutBuffer_ += process_->readAllStandardOutput();
    if (!terminal_.isEmpty())
        return;
    const qsizetype end = stdoutBuffer_.indexOf('\n');
    if (end < 0)
        return;
    terminal_ = QString::fromLocal8Bit(stdoutBuffer_.left(end));
    building_ = false;
    // Marks where the lines printed after ready begin; finished() takes its last words from there.
    linesAtReady_ = int(errors_.size());
    emit ready(terminal_);
}

void SimulatedBox::readErrors()
{
    stderrBuffer_ += process_->readAllStandardError();
    qsizetype end;
    while ((end = stderrBuffer_.indexOf('\n')) >= 0) {
        const QString text = QString::fromLocal8Bit(stderrBuffer_.left(end));
        // A partial line stays in the buffer until its newline arrives.
        stderrBuffer_.remove(0, end + 1);
        errors_ << text;
        if (terminal_.isEmpty() && !building_ && text.contains(BuildingNote)) {
            building_ = true;
            emit building();
        }
        emit line(text);
    }
}

void SimulatedBox::finished(int exitCode, QProcess::ExitStatus status)
{
    // What is still in the pipes belongs to the end.
    readOutput();
    readErrors();
    if (!stderrBuffer_.isEmpty()) {
        // A last line with no newline is completed, so readErrors takes it as well.
        stderrBuffer_ += '\n';
        readErrors();
    }
    const bool wasReady = !terminal_.isEmpty();
    QProcess* p = process_;
    process_ = nullptr;
    pid_ = 0;
    terminal_.clear();
    building_ = false;
    p->deleteLater();
    const QString how = status == QProcess::CrashExit ? QStringLiteral("模拟实验仪意外终止")
                                                      : QStringLiteral("模拟实验仪已结束 (%1)").arg(exitCode);
    if (!wasReady) {
        const QString said = errors_.join(QLatin1Char('\n'));
        emit failed(said.isEmpty() ? how : said);
        return;
    }
    QStringList last = errors_.mid(linesAtReady_);
    if (last.size() > LastWords)
        last = last.mid(last.size() - LastWords);
    last.prepend(how);
    emit ended(last.join(QLatin1Char('\n')));
}
