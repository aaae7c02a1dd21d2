/*
 * Builds the open dialog's widgets from the survey held by WaveOpenChoices and wires each control
 * back into that model. The signal list is filled first, with each row carrying its survey index,
 * and only then is its change signal connected; the group and period boxes write their indexes
 * straight into the model. After a change that goes through showChoices, the labels and the Open
 * button are re-read from the model, so what they show is the model's answer and not the widgets'
 * own state.
 */
#include "ui/analyser/wave_open_dialog.h"

#include "drawing/fonts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// QString::fromStdString reads the bytes as UTF-8, so names and scopes from the file must be UTF-8
// to show correctly.
QString Text(const std::string& s) { return QString::fromStdString(s); }
} // namespace

WaveOpenDialog::WaveOpenDialog(WaveOpenChoices& choices, const QString& fileName, const QString (&groupNames)[2],
                               QWidget* parent)
    : QDialog(parent), choices_(choices)
{
    setWindowTitle(QStringLiteral("打开 ") + fileName);
    setFont(SongFont(12));
    resize(560, 480);
    const WaveSurvey& survey = choices_.survey();

    auto* head = new QLabel(QStringLiteral("文件中有 %1 个信号, 列出 %2 个逻辑信号位; 选择最多 %3 个打开到一组:")
                                .arg(survey.declared)
                                .arg(survey.offered.size())
                                .arg(MaxChosenSignals),
                            this);
    head->setWordWrap(true);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("signalList"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({QStringLiteral("信号"), QStringLiteral("范围"), QStringLiteral("最短脉冲")});
    list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    filling_ = true;
    // One row per offered signal, in survey order; the pulse column stays blank when
    // shortestPulseFs is zero or less.
    for (size_t i = 0; i < survey.offered.size(); ++i) {
        const WaveSignal& s = survey.offered[i];
        auto* item = new QTreeWidgetItem(list_, {Text(s.name), Text(s.scope),
                                                 s.shortestPulseFs > 0 ? Text(WaveTimeText(s.shortestPulseFs)) : QString()});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Start ticks come from the model, so reopening the dialog over the same choices shows the
        // same selection.
        item->setCheckState(0, choices_.chosen(i) ? Qt::Checked : Qt::Unchecked);
        // The survey index travels with the row, so itemChanged finds the signal from the item
        // alone, not from its row number.
        item->setData(0, Qt::UserRole, qulonglong(i));
        // The tooltip gives the full dotted path, or just the name when the signal has no scope.
        item->setToolTip(0, Text(s.scope.empty() ? s.name : s.scope + "." + s.name));
    }
    filling_ = false;
    // Connected only after the loop, so setting the start ticks never reaches itemChanged.
    connect(list_, &QTreeWidget::itemChanged, this, &WaveOpenDialog::itemChanged);
    chosen_ = new QLabel(this);

    group_ = new QComboBox(this);
    group_->setObjectName(QStringLiteral("groupBox"));
    group_->addItem(QStringLiteral("主组: ") + groupNames[0]);
    group_->addItem(QStringLiteral("备份组: ") + groupNames[1]);
    // Index 0 and 1 of the box are groups 0 and 1, because the items are added in that order.
    group_->setCurrentIndex(choices_.group());
    connect(group_, &QComboBox::currentIndexChanged, this, [this](int index) { choices_.setGroup(index); });

    period_ = new QComboBox(this);
    period_->setObjectName(QStringLiteral("periodBox"));
    for (const WaveOpenChoices::Period& p : choices_.periods())
        period_->addItem(Text(p.text));
    period_->setCurrentIndex(choices_.periodIndex());
    // Stores the period, then showChoices re-reads the count, losses and Open state from the
    // model.
    connect(period_, &QComboBox::currentIndexChanged, this, [this](int index) {
        choices_.setPeriodIndex(index);
        showChoices();
    });

    losses_ = new QLabel(this);
    losses_->setObjectName(QStringLiteral("lossesLabel"));
    losses_->setWordWrap(true);
    losses_->setTextFormat(Qt::PlainText);
    losses_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for three lines from the start, so a short losses text does not leave the layout
    // cramped.
    losses_->setMinimumHeight(losses_->fontMetrics().height() * 3);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("打开到:"), group_);
    form->addRow(QStringLiteral("采样周期:"), period_);

    auto* buttons = new QDialogButtonBox(this);
    open_ = buttons->addButton(QStringLiteral("打开"), QDialogButtonBox::AcceptRole);
    open_->setObjectName(QStringLiteral("openButton"));
    open_->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* all = new QVBoxLayout(this);
    all->addWidget(head);
    all->addWidget(list_, 1);
    all->addWidget(chosen_);
    all->addLayout(form);
    all->addWidget(new QLabel(QStringLiteral("打开后会丢失:"), this));
    all->addWidget(losses_);
    all->addWidget(buttons);
    // Must come after open_ exists, since showChoices enables or disables it; this gives the start
    // state.
    showChoices();
}

void WaveOpenDialog::itemChanged(QTreeWidgetItem* item)
{
    // Ignores the change the handler itself makes when it puts a refused box back.
    if (filling_)
        return;
    const size_t i = size_t(item->data(0, Qt::UserRole).toULongLong());
    const bool on = item->checkState(0) == Qt::Checked;
    // setChosen returns false when the model will not take the change; the box is then reset to
    // whatever chosen(i) says.
    if (!choices_.setChosen(i, on)) {
        // A ninth: the model refused it, so the box goes back.
        filling_ = true;
        item->setCheckState(0, choices_.chosen(i) ? Qt::Checked : Qt::Unchecked);
        filling_ = false;
    }
    showChoices();
}

void WaveOpenDialog::showChoices()
{
    const size_t n = choices_.chosenSignals().size();
    chosen_->setText(QStringLiteral("已选 %1 个 (最多 %2 个)").arg(n).arg(MaxChosenSignals));
    QStringList lines;
    for (const std::string& line : choices_.losses())
        lines << Text(line);
    // With no losses the label shows 无 rather than an empty box.
    losses_->setText(lines.isEmpty() ? QStringLiteral("无") : lines.join(QLatin1Char('\n')));
    // Open follows canOpen, so the dialog cannot accept a choice the model rejects.
    open_->setEnabled(choices_.canOpen());
}
