/*
 * Builds a dialog for picking one protocol decoder and its settings: a filterable list of the
 * decoders the catalogue offers, then the chosen decoder's description, one combo per channel
 * mapping it to LA.0 to LA.7, and one editor per option. setUp refills the list and, when editing,
 * restores a layer's choices. A change of current row calls showDecoder, which rebuilds both forms
 * and sets chosen_. layer reads the forms back in the order showDecoder built them, so
 * channelBoxes_ and optionEditors_ must stay in step with the chosen decoder's lists, and accept
 * keeps the dialog open while layer reports an error.
 */
#include "ui/analyser/decoder_setup_dialog.h"

#include "drawing/fonts.h"
#include "widgets/prompts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Removes rows from the front until none are left; QFormLayout::removeRow also deletes each row's
// label and field widgets, so the combos and editors held in channelBoxes_ and optionEditors_ are
// gone once this returns.
void ClearForm(QFormLayout* form)
{
    while (form->rowCount() > 0)
        form->removeRow(0);
}

} // namespace

DecoderSetupDialog::DecoderSetupDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("协议解码器"));
    setFont(SongFont(12));
    resize(620, 440);
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    filterEdit_ = new QLineEdit(this);
    filterEdit_->setObjectName(QStringLiteral("filterEdit"));
    filterEdit_->setPlaceholderText(QStringLiteral("查找解码器 (如 UART, I2C, SPI)"));
    filterEdit_->setClearButtonEnabled(true);
    left->addWidget(filterEdit_);
    decoderList_ = new QListWidget(this);
    decoderList_->setObjectName(QStringLiteral("decoderList"));
    decoderList_->setMinimumWidth(250);
    left->addWidget(decoderList_, 1);
    top->addLayout(left, 1);
    // Each edit of the filter text hides or shows list items again and may move the current row.
    connect(filterEdit_, &QLineEdit::textChanged, this, &DecoderSetupDialog::applyFilter);

    auto* right = new QVBoxLayout;
    descriptionLabel_ = new QLabel(this);
    descriptionLabel_->setWordWrap(true);
    right->addWidget(descriptionLabel_);
    channelsBox_ = new QGroupBox(QStringLiteral("通道 (* 必须连接)"), this);
    channelsForm_ = new QFormLayout(channelsBox_);
    right->addWidget(channelsBox_);
    optionsBox_ = new QGroupBox(QStringLiteral("选项"), this);
    optionsForm_ = new QFormLayout(optionsBox_);
    right->addWidget(optionsBox_);
    right->addStretch(1);
    top->addLayout(right, 1);

    auto* buttons = new QDialogButtonBox(this);
    okButton_ = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    cancelButton_ = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    okButton_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &DecoderSetupDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addWidget(buttons);

    // Picking a row shows that decoder with its default settings (no current layer). Nothing
    // happens while catalogue_ is null, as during a refill, or for row -1 after a clear, or for a
    // hidden item.
    connect(decoderList_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!catalogue_ || row < 0 || decoderList_->item(row)->isHidden())
            return;
        // The decoder id is kept in the item's UserRole and looked up in the catalogue again on
        // each use.
        const std::string id = decoderList_->item(row)->data(Qt::UserRole).toString().toStdString();
        showDecoder(catalogue_->find(id), nullptr);
    });
}

void DecoderSetupDialog::setUp(const DecoderCatalogue& catalogue, const DecoderInfo* lower,
                               const DecoderLayerSetup* current)
{
    catalogue_ = nullptr; // no reaction to the list while it is refilled
    decoderList_->clear();
    // With a lower decoder only those Stacks accepts on it are listed; without one only those
    // ReadsSamples accepts, so chooseDecoder cannot pick anything outside this set.
    for (const DecoderInfo& d : catalogue.decoders) {
        if (lower ? !Stacks(*lower, d) : !ReadsSamples(d))
            continue;
        auto* item = new QListWidgetItem(Q(d.name + " - " + d.longname), decoderList_);
        item->setData(Qt::UserRole, Q(d.id));
        item->setToolTip(Q(d.desc));
    }
    catalogue_ = &catalogue;
    chosen_ = nullptr;
    // Signals are blocked so clearing the old filter text does not run applyFilter; every item was
    // just added visible, so no filtering is due.
    filterEdit_->blockSignals(true);
    filterEdit_->clear();
    filterEdit_->blockSignals(false);
    // Shows the prompt text and empty forms until a decoder is chosen.
    showDecoder(nullptr, nullptr);
    // chooseDecoder moves the current row, and the row handler shows that decoder with defaults;
    // only when that worked are the forms built a second time from current so the layer's own
    // channels and options appear.
    if (current && chooseDecoder(current->decoderId))
        showDecoder(chosen_, current);
    filterEdit_->setFocus();
}

void DecoderSetupDialog::applyFilter()
{
    // Hides each item whose decoder DecoderMatches rejects for the text, or whose id the catalogue
    // does not find, and notes the first item left visible.
    if (!catalogue_)
        return;
    const std::string filter = filterEdit_->text().toStdString();
    int firstShown = -1;
    for (int i = 0; i < decoderList_->count(); ++i) {
        QListWidgetItem* item = decoderList_->item(i);
        const DecoderInfo* d = catalogue_->find(item->data(Qt::UserRole).toString().toStdString());
        const bool show = d && DecoderMatches(*d, filter);
        item->setHidden(!show);
        if (show && firstShown < 0)
            firstShown = i;
    }
    // The chosen decoder stays chosen while it is shown; otherwise the first one shown is.
    const QListWidgetItem* current = decoderList_->currentItem();
    // When nothing is visible firstShown stays -1 and the current row is left alone, hidden or
    // not, so chosen_ still names that decoder.
    if ((!current || current->isHidden()) && firstShown >= 0)
        decoderList_->setCurrentRow(firstShown);
}

// Searches the list items, not the catalogue. The result checks chosen_ instead of assuming
// success, because setCurrentRow emits nothing when the row is already current and the row handler
// skips a hidden item.
bool DecoderSetupDialog::chooseDecoder(const std::string& id)
{
    for (int i = 0; i < decoderList_->count(); ++i)
        if (decoderList_->item(i)->data(Qt::UserRole).toString().toStdString() == id) {
            decoderList_->setCurrentRow(i);
            return chosen_ && chosen_->id == id;
        }
    return false;
}

// Rebuilds both forms for d, taking values from current when given and from the decoder's defaults
// otherwise; a null d leaves only the prompt text.
void DecoderSetupDialog::showDecoder(const DecoderInfo* d, const DecoderLayerSetup* current)
{
    chosen_ = d;
    ClearForm(channelsForm_);
    ClearForm(optionsForm_);
    channelBoxes_.clear();
    optionEditors_.clear();
    descriptionLabel_->setText(d ? Q(d->longname + "\n" + d->desc) : QStringLiteral("请选择解码器"));
    if (!d)
        return;
    // The LA channel current maps this channel id to, or -1 when not editing or unmapped; with
    // duplicate ids the first pair wins.
    auto mappedTo = [&](const std::string& id) {
        if (current)
            for (const auto& [ch, la] : current->channels)
                if (ch == id)
                    return la;
        return -1;
    };
    auto addChannel = [&](const DecoderChannelInfo& c, bool required) {
        auto* box = new QComboBox(channelsBox_);
        box->setObjectName(Q("channel_" + c.id));
        // Item 0 carries -1 and items 1 to 8 carry LA.0 to LA.7, so the index is la + 1; for
        // example rx mapped to LA.7 selects index 8, while a mapping outside 0..7 falls back to
        // item 0.
        box->addItem(required ? QStringLiteral("(未连接)") : QStringLiteral("(不用)"), -1);
        for (int la = 0; la < 8; ++la)
            box->addItem(QStringLiteral("LA.%1").arg(la), la);
        const int la = mappedTo(c.id);
        box->setCurrentIndex(la >= 0 && la < 8 ? la + 1 : 0);
        box->setToolTip(Q(c.desc));
        channelsForm_->addRow(Q(c.name + (required ? " *" : "")), box);
        channelBoxes_.push_back(box);
    };
    // Required channels are added first, then optional ones; layer reads channelBoxes_ back in
    // that same order with one running index.
    for (const DecoderChannelInfo& c : d->channels)
        addChannel(c, true);
    for (const DecoderChannelInfo& c : d->optChannels)
        addChannel(c, false);
    channelsBox_->setVisible(!channelBoxes_.empty());

    for (const DecoderOptionInfo& o : d->options) {
        // Unlike channels, the loop does not stop at a match, so the last pair in current with
        // this option id wins.
        DecoderOptionValue value = o.def;
        if (current)
            for (const auto& [id, v] : current->options)
                if (id == o.id)
                    value = v;
        QWidget* editor;
        // An option with listed values gets a combo set by text; if the text is not among them the
        // first value, made current when it was added, stays selected. Other options get a
        // free-text line edit.
        if (!o.values.empty()) {
            auto* box = new QComboBox(optionsBox_);
            for (const DecoderOptionValue& v : o.values)
                box->addItem(Q(OptionValueText(v)));
            box->setCurrentText(Q(OptionValueText(value)));
            editor = box;
        } else {
            editor = new QLineEdit(Q(OptionValueText(value)), optionsBox_);
        }
        editor->setObjectName(Q("option_" + o.id));
        editor->setToolTip(Q("默认: " + OptionValueText(o.def)));
        optionsForm_->addRow(Q(o.desc), editor);
        optionEditors_.push_back(editor);
    }
    optionsBox_->setVisible(!optionEditors_.empty());
}

// Returns as soon as an option fails to parse, with only what was gathered so far, so callers must
// check error before using the layer.
DecoderLayerSetup DecoderSetupDialog::layer(std::string& error) const
{
    error.clear();
    DecoderLayerSetup layer;
    if (!chosen_) {
        error = "请选择解码器";
        return layer;
    }
    const DecoderInfo& d = *chosen_;
    layer.decoderId = d.id;
    size_t i = 0;
    // Walks channels then optChannels in the order showDecoder filled channelBoxes_; a box left on
    // item 0 gives -1 and that channel is left out of the layer.
    for (const auto* list : {&d.channels, &d.optChannels})
        for (const DecoderChannelInfo& c : *list) {
            const int la = channelBoxes_[i++]->currentData().toInt();
            if (la >= 0)
                layer.channels.emplace_back(c.id, la);
        }
    for (size_t k = 0; k < d.options.size(); ++k) {
        const DecoderOptionInfo& o = d.options[k];
        QWidget* editor = optionEditors_[k];
        // The cast follows the same rule showDecoder used to pick the editor: listed values mean a
        // combo, none mean a line edit.
        const QString text = o.values.empty() ? static_cast<QLineEdit*>(editor)->text()
                                              : static_cast<QComboBox*>(editor)->currentText();
        DecoderOptionValue v;
        if (!ParseOptionValue(d, o, text.toStdString(), v, error))
            return layer;
        // Only what differs from the default is kept, so the decoder's defaults stay in force.
        if (!(v == o.def))
            layer.options.emplace_back(o.id, v);
    }
    // CheckLayer's text, empty when the layer is fine, becomes the error; the layer is returned
    // either way.
    error = CheckLayer(d, layer);
    return layer;
}

void DecoderSetupDialog::accept()
{
    std::string error;
    // The layer is built only to learn its error; on error the message is shown and the dialog
    // stays open, so it never closes as accepted with settings that cannot decode.
    layer(error);
    if (!error.empty()) {
        prompts().message(MsgKind::Error, Q(error));
        return;
    }
    QDialog::accept();
}
