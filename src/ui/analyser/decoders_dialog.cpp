/*
 * Keeps an editable copy of the decoder stacks and shows it as a flat list, one line per layer,
 * each line tagged with its stack and layer index. Add, Stack and Edit configure the one shared
 * DecoderSetupDialog with setUp and run it through runSetup; Remove truncates a stack. After each
 * change refill rebuilds the whole list, reselects a line and enables the buttons that need a
 * selection. The caller reads the result back through stacks().
 */
#include "ui/analyser/decoders_dialog.h"

#include "drawing/fonts.h"
#include "ui/analyser/decoder_setup_dialog.h"
#include "widgets/prompts.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

std::string DecoderLayerText(const DecoderCatalogue& catalogue, const DecoderLayerSetup& layer)
{
    const DecoderInfo* d = catalogue.find(layer.decoderId);
    // A decoder missing from the catalogue is shown by its stored id with a not-installed mark;
    // channel pairs then option pairs follow in stored order.
    std::string text = d ? d->name : layer.decoderId + " (未安装)";
    for (const auto& [ch, la] : layer.channels)
        text += "  " + ch + "=LA." + std::to_string(la);
    for (const auto& [id, v] : layer.options)
        text += "  " + id + "=" + OptionValueText(v);
    return text;
}

DecodersDialog::DecodersDialog(QWidget* parent) : QDialog(parent), setup_(std::make_unique<DecoderSetupDialog>(this))
{
    setWindowTitle(QStringLiteral("协议解码"));
    setFont(SongFont(12));
    resize(520, 300);
    stackList_ = new QListWidget(this);
    stackList_->setObjectName(QStringLiteral("stackList"));
    auto* side = new QVBoxLayout;
    // Side buttons are not auto-default, so OK stays the default button and Enter accepts the
    // dialog even while a side button has focus.
    auto button = [&](const QString& text, void (DecodersDialog::*handler)()) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        side->addWidget(b);
        return b;
    };
    addButton_ = button(QStringLiteral("添加..."), &DecodersDialog::addClicked);
    stackButton_ = button(QStringLiteral("叠加..."), &DecodersDialog::stackClicked);
    editButton_ = button(QStringLiteral("编辑..."), &DecodersDialog::editClicked);
    removeButton_ = button(QStringLiteral("删除"), &DecodersDialog::removeClicked);
    side->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(stackList_, 1);
    top->addLayout(side);
    auto* buttons = new QDialogButtonBox(this);
    okButton_ = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    cancelButton_ = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    okButton_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addWidget(buttons);
    // Stack, Edit and Remove act on the selected line, so they are enabled only while selected
    // finds a stack and layer that exist.
    connect(stackList_, &QListWidget::currentRowChanged, this, [this] {
        int s, l;
        const bool any = selected(s, l);
        stackButton_->setEnabled(any);
        editButton_->setEnabled(any);
        removeButton_->setEnabled(any);
    });
    connect(stackList_, &QListWidget::itemDoubleClicked, this, [this] { editClicked(); });
}

DecodersDialog::~DecodersDialog() = default;

void DecodersDialog::setUp(const DecoderCatalogue& catalogue, std::vector<DecoderStack> stacks)
{
    catalogue_ = &catalogue;
    stacks_ = std::move(stacks);
    // Starts with the first line selected, or none when there are no stacks.
    refill(0, 0);
}

void DecodersDialog::refill(int stack, int layer)
{
    stackList_->clear();
    int current = -1;
    for (size_t s = 0; s < stacks_.size(); ++s)
        for (size_t l = 0; l < stacks_[s].layers.size(); ++l) {
            // Layer l is indented by 4 * l spaces and stacked layers get an arrow, so each stack
            // reads as its base line with its layers below.
            const std::string text = std::string(l * 4, ' ') + (l ? "→ " : "") +
                                     DecoderLayerText(*catalogue_, stacks_[s].layers[l]);
            auto* item = new QListWidgetItem(QString::fromStdString(text), stackList_);
            // The stack and layer indices are stored in two item roles so selected can map a line
            // back to stacks_.
            item->setData(Qt::UserRole, int(s));
            item->setData(Qt::UserRole + 1, int(l));
            // The selection lands on the requested layer, or on the stack's last line when layer
            // is past its end; for example refill(1, 5) with three layers in stack 1 selects its
            // third. A stack index past the end leaves no selection.
            if (int(s) == stack && int(l) <= layer)
                current = stackList_->count() - 1;
        }
    stackList_->setCurrentRow(current);
    // clear already set the row to -1, and setCurrentRow(-1) then emits nothing, so the buttons
    // are set here rather than left to the row handler.
    int s, l;
    const bool any = selected(s, l);
    stackButton_->setEnabled(any);
    editButton_->setEnabled(any);
    removeButton_->setEnabled(any);
}

bool DecodersDialog::selected(int& stack, int& layer) const
{
    const QListWidgetItem* item = stackList_->currentItem();
    if (!item)
        return false;
    stack = item->data(Qt::UserRole).toInt();
    layer = item->data(Qt::UserRole + 1).toInt();
    // Gives false when the stored indices no longer fit stacks_.
    return stack >= 0 && stack < int(stacks_.size()) && layer >= 0 && layer < int(stacks_[size_t(stack)].layers.size());
}

// The set-up dialog as it stands, run; its layer when accepted (it refuses a layer it cannot take).
std::optional<DecoderLayerSetup> DecodersDialog::runSetup()
{
    // The setup dialog's accept already refuses a layer with an error; layer is asked again here
    // and any error still yields no layer.
    if (prompts().execModal(*setup_) != QDialog::Accepted)
        return std::nullopt;
    std::string error;
    DecoderLayerSetup layer = setup_->layer(error);
    if (!error.empty())
        return std::nullopt;
    return layer;
}

void DecodersDialog::addClicked()
{
    setup_->setUp(*catalogue_, nullptr, nullptr);
    setup_->setWindowTitle(QStringLiteral("添加协议解码器"));
    std::optional<DecoderLayerSetup> layer = runSetup();
    if (!layer)
        return;
    // The new stack, holding this single sample-reading layer, goes last and its line is selected.
    stacks_.push_back(DecoderStack{{std::move(*layer)}});
    refill(int(stacks_.size()) - 1, 0);
}

void DecodersDialog::stackClicked()
{
    int s, l;
    if (!selected(s, l))
        return;
    // Whichever line of the stack is selected, the new layer goes on top of the stack's last
    // layer, not on the selected one.
    DecoderStack& stack = stacks_[size_t(s)];
    const DecoderInfo* top = catalogue_->find(stack.layers.back().decoderId);
    // A top decoder no longer in the catalogue gives nothing to stack on, so the click does
    // nothing.
    if (!top)
        return;
    setup_->setUp(*catalogue_, top, nullptr);
    setup_->setWindowTitle(QStringLiteral("叠加在 ") + QString::fromStdString(top->name) + QStringLiteral(" 上"));
    // setUp has already filled the list, so an empty list means no decoder stacks on the top one
    // and the dialog is not shown at all.
    if (setup_->decoderList()->count() == 0) {
        prompts().message(MsgKind::Information, QStringLiteral("没有能叠加在 ") + QString::fromStdString(top->name) +
                                                    QStringLiteral(" 上的解码器"));
        return;
    }
    std::optional<DecoderLayerSetup> layer = runSetup();
    if (!layer)
        return;
    stack.layers.push_back(std::move(*layer));
    refill(s, int(stack.layers.size()) - 1);
}

void DecodersDialog::editClicked()
{
    int s, l;
    if (!selected(s, l))
        return;
    DecoderStack& stack = stacks_[size_t(s)];
    // A stacked layer is offered only the decoders that stack on the layer below it; layer 0 is
    // offered those that read the samples.
    const DecoderInfo* lower = l > 0 ? catalogue_->find(stack.layers[size_t(l) - 1].decoderId) : nullptr;
    if (l > 0 && !lower)
        return;
    setup_->setUp(*catalogue_, lower, &stack.layers[size_t(l)]);
    setup_->setWindowTitle(QStringLiteral("编辑协议解码器"));
    std::optional<DecoderLayerSetup> layer = runSetup();
    if (!layer)
        return;
    // Another decoder here may not read what those stacked above it read: they go.
    if (layer->decoderId != stack.layers[size_t(l)].decoderId)
        stack.layers.resize(size_t(l) + 1);
    stack.layers[size_t(l)] = std::move(*layer);
    refill(s, l);
}

void DecodersDialog::removeClicked()
{
    int s, l;
    if (!selected(s, l))
        return;
    DecoderStack& stack = stacks_[size_t(s)];
    // Truncating to l drops the chosen layer and all those above it; removing layer 0 empties the
    // stack, which is then erased.
    stack.layers.resize(size_t(l));
    if (stack.layers.empty())
        stacks_.erase(stacks_.begin() + s);
    // Selects the layer below the removed one in the same stack, or, when the stack was erased,
    // the first line of the stack before it; for example removing layer 0 of stack 2 gives
    // refill(1, 0), and of stack 0 gives refill(0, 0).
    refill(std::max(0, l > 0 ? s : s - 1), std::max(0, l - 1));
}
