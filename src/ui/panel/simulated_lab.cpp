/*
 * Runs the simulated box for the user and ties its signals to two dialogs made on the given
 * window. run stores the choice, marks the lab active, notes the start in the log and starts the
 * box. The box's building signal opens the build dialog, each output line goes to the log window
 * (and to the build dialog while building), and ready hides the build dialog, shows the log and
 * hands the terminal to connectTo. failed and ended clear active_ and report; 取消 in the build
 * dialog calls stop, and 重新运行 calls rerun.
 */
#include "ui/panel/simulated_lab.h"

#include "model/resources/board_tables.h"
#include "simbox/simulated_box.h"
#include "widgets/prompts.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// A message box shows the end of a long output: Verilator's first errors are near its end too.
constexpr int MessageLines = 40;

// Keeps only the last MessageLines lines: text split into 100 entries keeps entries 60..99, and
// shorter text comes back unchanged. A trailing newline counts as one empty line.
QString LastLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > MessageLines)
        lines = lines.mid(lines.size() - MessageLines);
    return lines.join(QLatin1Char('\n'));
}
} // namespace

// ---- build dialog ----------------------------------------------------------------------------

BuildDialog::BuildDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("模拟实验仪"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    caption_ = new QLabel(this);
    caption_->setWordWrap(true);
    layout->addWidget(caption_);
    busy_ = new QProgressBar(this);
    // A 0..0 range makes the bar a busy indicator with no percentage, since the build's length is
    // not known ahead.
    busy_->setRange(0, 0);
    layout->addWidget(busy_);
    output_ = new QPlainTextEdit(this);
    output_->setReadOnly(true);
    output_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    output_->setMinimumSize(520, 160);
    // Stretch 1 gives the output all the height the dialog gains.
    layout->addWidget(output_, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    row->addWidget(cancel_);
    layout->addLayout(row);
    connect(cancel_, &QPushButton::clicked, this, &BuildDialog::reject);
}

void BuildDialog::begin(const QString& what)
{
    caption_->setText(QStringLiteral("正在用Verilator编译设计 %1\n(第一次运行或设计改变后需要10到45秒)").arg(what));
    output_->clear();
}

void BuildDialog::addLine(const QString& line) { output_->appendPlainText(line); }

// Escape also comes here, so it stops the box through cancelled just as 取消 does.
void BuildDialog::reject()
{
    hide();
    emit cancelled();
}

// ---- log window --------------------------------------------------------------------------------

DesignLogWindow::DesignLogWindow(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("模拟实验仪 - 设计输出"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    running_ = new QLabel(this);
    row->addWidget(running_, 1);
    rerun_ = new QPushButton(QStringLiteral("重新运行"), this);
    rerun_->setToolTip(QStringLiteral("重新编译改变了的设计并重新连接, 接线和逻辑分析仪的设置不变"));
    row->addWidget(rerun_);
    layout->addLayout(row);
    log_ = new QPlainTextEdit(this);
    log_->setReadOnly(true);
    // Beyond KeptLines paragraphs the oldest are dropped as new ones arrive.
    log_->setMaximumBlockCount(KeptLines);
    log_->setMinimumSize(420, 140);
    layout->addWidget(log_, 1);
    connect(rerun_, &QPushButton::clicked, this, &DesignLogWindow::rerunClicked);
}

void DesignLogWindow::setRunning(const QString& what) { running_->setText(what); }

void DesignLogWindow::addLine(const QString& line)
{
    // appendPlainText keeps the view at the end while it is there: the newest line shows.
    log_->appendPlainText(line);
}

// ---- the lab -------------------------------------------------------------------------------------

SimulatedLab::SimulatedLab(QWidget* window, const QString& boxsim) : boxsim_(boxsim)
{
    box_ = new SimulatedBox(this);
    build_ = new BuildDialog(window);
    log_ = new DesignLogWindow(window);

    connect(build_, &BuildDialog::cancelled, this, [this] { stop(); });
    connect(log_, &DesignLogWindow::rerunClicked, this, [this] { rerun(); });
    connect(box_, &SimulatedBox::building, this, [this] {
        build_->begin(DescribeChoice(choice_));
        build_->show();
    });
    connect(box_, &SimulatedBox::line, this, [this](const QString& line) {
        // Lines during a build go to both windows; once the box is no longer building they go to
        // the log window only.
        if (box_->isBuilding())
            build_->addLine(line);
        log_->addLine(line);
    });
    connect(box_, &SimulatedBox::ready, this, [this](const QString& terminal) {
        build_->hide();
        log_->setRunning(QStringLiteral("运行中: ") + DescribeChoice(choice_));
        // Placed only when not already visible, so a log window the user has moved stays where it
        // is. With the main frame's right edge at 1000, a log 420 wide and the screen's right edge
        // at 1919, 1420 < 1919 puts it at x 1001; otherwise it sits inside the main window's lower
        // right corner.
        if (!log_->isVisible()) {
            // Beside the main window when the screen has room, so it hides none of the board
            // diagram; otherwise in its lower right corner.
            const QWidget* main = log_->parentWidget() ? log_->parentWidget()->window() : nullptr;
            log_->adjustSize();
            if (main) {
                const QRect frame = main->frameGeometry();
                // With no screen the empty QRect's right() is -1, so the test fails and the corner
                // placement is used.
                const QRect screen = main->screen() ? main->screen()->availableGeometry() : QRect();
                if (frame.right() + log_->width() < screen.right())
                    log_->move(frame.right() + 1, frame.top());
                else
                    log_->move(frame.right() - log_->width(), frame.bottom() - log_->height());
            }
            log_->show();
        }
        // rerun_ tells connectTo whether this start is a run again of the same experiment.
        if (connectTo)
            connectTo(terminal, rerun_);
    });
    connect(box_, &SimulatedBox::failed, this, [this](const QString& message) {
        active_ = false;
        build_->hide();
        log_->setRunning(QStringLiteral("未运行: ") + DescribeChoice(choice_));
        prompts().message(MsgKind::Error, QStringLiteral("模拟实验仪没有启动:\n") + LastLines(message));
    });
    connect(box_, &SimulatedBox::ended, this, [this](const QString& message) {
        // Unlike failed, this keeps whatever the build dialog shows and leaves the report to the
        // ended callback.
        active_ = false;
        log_->setRunning(QStringLiteral("已结束: ") + DescribeChoice(choice_));
        if (ended)
            ended(message);
    });
}

SimulatedLab::~SimulatedLab() = default;

QString DescribeChoice(const SimulatedBoxChoice& choice)
{
    // The built-in demo has no files to name.
    if (!choice.ownDesign)
        return QStringLiteral("内置演示");
    QStringList names;
    for (const QString& s : choice.sources)
        names << QFileInfo(s).fileName();
    QString text = names.join(QStringLiteral(", "));
    if (!choice.pins.isEmpty())
        text += QStringLiteral(" + ") + QFileInfo(choice.pins).fileName();
    // A board index outside 0..BoardCount-1 is left out of the text rather than read from
    // BoardNames.
    if (choice.board >= 0 && choice.board < BoardCount)
        text += QStringLiteral(" (%1)").arg(QString::fromLatin1(BoardNames[choice.board]));
    return text;
}

void SimulatedLab::run(const SimulatedBoxChoice& choice, bool rerun)
{
    // Stored before the box starts, so the building, ready and failed handlers describe this
    // choice.
    choice_ = choice;
    rerun_ = rerun;
    active_ = true;
    log_->addLine(QStringLiteral("—— 启动模拟实验仪: ") + DescribeChoice(choice) + QStringLiteral(" ——"));
    log_->setRunning(QStringLiteral("启动中: ") + DescribeChoice(choice));
    box_->start(boxsim_, BoxsimArguments(choice));
}

void SimulatedLab::rerun()
{
    // The link lets go of the terminal before run ends the running box and starts the same choice
    // again.
    if (releaseLink)
        releaseLink();
    run(choice_, true);
}

void SimulatedLab::stop()
{
    // The build dialog is hidden here as well because stop is also called directly, not only from
    // its 取消.
    active_ = false;
    build_->hide();
    box_->stop();
    log_->setRunning(QStringLiteral("未运行"));
}
