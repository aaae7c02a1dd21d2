/*
 * Builds the dialog that picks the design the simulated box runs: a list of source files, a
 * read-only pin file line, a top-module box and a board box. Each change to the sources rescans
 * every listed file for module names through offerModules, which rebuilds the top-module box and
 * keeps the chosen module while it is still declared. enableRun is called after each change, so
 * the run button stays disabled while the list is empty. setChoice fills the widgets from a
 * SimulatedBoxChoice and choice() reads them back, with the top box's first entry standing for an
 * empty top name.
 */
#include "ui/panel/design_dialog.h"

#include "model/resources/board_tables.h"
#include "widgets/prompts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Always item 0 of the top box; choice() turns index 0 into an empty top, so this text is never
// returned as a module name.
const QString AutoTop = QStringLiteral("（自动）");
} // namespace

DesignDialog::DesignDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("运行我的设计"));
    auto* layout = new QVBoxLayout(this);

    layout->addWidget(new QLabel(QStringLiteral("Verilog源文件 (.v):"), this));
    auto* sourceRow = new QHBoxLayout;
    sources_ = new QListWidget(this);
    sources_->setMinimumSize(360, 90);
    sourceRow->addWidget(sources_, 1);
    auto* sourceButtons = new QVBoxLayout;
    auto* add = new QPushButton(QStringLiteral("添加..."), this);
    remove_ = new QPushButton(QStringLiteral("移除"), this);
    sourceButtons->addWidget(add);
    sourceButtons->addWidget(remove_);
    sourceButtons->addStretch();
    sourceRow->addLayout(sourceButtons);
    layout->addLayout(sourceRow);

    auto* form = new QFormLayout;
    auto* pinRow = new QHBoxLayout;
    pins_ = new QLineEdit(this);
    pins_->setReadOnly(true);
    pins_->setPlaceholderText(QStringLiteral("无 (端口按名称连接: IO0..IO63, CLK0, CLK1, TP)"));
    auto* choosePins = new QPushButton(QStringLiteral("选择..."), this);
    auto* clearPins = new QPushButton(QStringLiteral("清除"), this);
    pinRow->addWidget(pins_, 1);
    pinRow->addWidget(choosePins);
    pinRow->addWidget(clearPins);
    form->addRow(QStringLiteral("管脚文件 (.ucf/.qsf):"), pinRow);
    top_ = new QComboBox(this);
    form->addRow(QStringLiteral("顶层模块:"), top_);
    board_ = new QComboBox(this);
    // Item b is board number b, so the box's current index is the board that choice() returns.
    for (int b = 0; b < BoardCount; ++b)
        board_->addItem(QStringLiteral("%1  %2").arg(b).arg(QString::fromLatin1(BoardNames[b])));
    form->addRow(QStringLiteral("实验板:"), board_);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    run_ = buttons->addButton(QStringLiteral("运行"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    connect(add, &QPushButton::clicked, this, &DesignDialog::addSourceClicked);
    connect(remove_, &QPushButton::clicked, this, &DesignDialog::removeSourceClicked);
    connect(choosePins, &QPushButton::clicked, this, &DesignDialog::pinsClicked);
    connect(clearPins, &QPushButton::clicked, this, &DesignDialog::clearPinsClicked);
    connect(sources_, &QListWidget::currentRowChanged, this, [this] { enableRun(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // With no sources yet, the top box holds only the automatic entry, and run and remove start
    // disabled.
    offerModules(QString());
    enableRun();
}

void DesignDialog::setChoice(const SimulatedBoxChoice& choice, int board)
{
    sources_->clear();
    sources_->addItems(choice.sources);
    pins_->setText(choice.pins);
    // A demo choice names no design, so its board is ignored and the board the program shows is
    // taken instead.
    board_->setCurrentIndex(choice.ownDesign ? choice.board : board);
    offerModules(choice.top);
    enableRun();
}

SimulatedBoxChoice DesignDialog::choice() const
{
    SimulatedBoxChoice c;
    c.ownDesign = true;
    for (int i = 0; i < sources_->count(); ++i)
        c.sources << sources_->item(i)->text();
    c.pins = pins_->text();
    c.top = top_->currentIndex() > 0 ? top_->currentText() : QString();
    c.board = board_->currentIndex();
    return c;
}

void DesignDialog::addSourceClicked()
{
    // The last added source is handed to the file prompt as its starting point.
    const QString last = sources_->count() ? sources_->item(sources_->count() - 1)->text() : QString();
    const QString name = prompts().openFile(this, QStringLiteral("添加Verilog源文件"),
                                            QStringLiteral("Verilog 文件|*.v;*.sv;*.V"), last);
    if (name.isEmpty())
        return;
    const QString path = QFileInfo(name).absoluteFilePath();
    // Paths are made absolute before the duplicate check, so the same file added twice is listed
    // once.
    if (sources_->findItems(path, Qt::MatchExactly).isEmpty())
        sources_->addItem(path);
    // An automatic choice passes an empty keep, which leaves the box on the automatic entry.
    offerModules(top_->currentIndex() > 0 ? top_->currentText() : QString());
    enableRun();
}

void DesignDialog::removeSourceClicked()
{
    // With no current row, currentRow() is -1, takeItem returns null and deleting it does nothing.
    delete sources_->takeItem(sources_->currentRow());
    offerModules(top_->currentIndex() > 0 ? top_->currentText() : QString());
    enableRun();
}

void DesignDialog::pinsClicked()
{
    const QString name = prompts().openFile(this, QStringLiteral("选择管脚文件"),
                                            QStringLiteral("管脚文件|*.ucf;*.qsf;*.UCF;*.QSF"), pins_->text());
    if (!name.isEmpty())
        pins_->setText(QFileInfo(name).absoluteFilePath());
}

void DesignDialog::clearPinsClicked() { pins_->clear(); }

void DesignDialog::offerModules(const QString& keep)
{
    QStringList modules;
    for (int i = 0; i < sources_->count(); ++i) {
        // A file that cannot be opened adds no modules and no message; at most 4 << 20 = 4194304
        // bytes of each file are scanned.
        QFile f(sources_->item(i)->text());
        if (f.open(QIODevice::ReadOnly))
            for (const QString& m : ModulesIn(QString::fromUtf8(f.read(4 << 20))))
                if (!modules.contains(m))
                    modules << m;
    }
    top_->clear();
    top_->addItem(AutoTop);
    top_->addItems(modules);
    // A module the sources no longer declare falls back to Verilator's own choice.
    top_->setCurrentIndex(std::max(0, keep.isEmpty() ? 0 : top_->findText(keep)));
}

void DesignDialog::enableRun()
{
    // Only the sources are required; the pin file and top module may stay empty.
    run_->setEnabled(sources_->count() > 0);
    remove_->setEnabled(sources_->currentRow() >= 0);
}
