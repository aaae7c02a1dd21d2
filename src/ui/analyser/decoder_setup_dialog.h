#pragma once
// One protocol decoder: which installed decoder (by name and description), which LA channel each
// of its channels reads (required ones marked), and its options with their defaults and choices.
// OK refuses, with a message, a required channel left free and an option value of the wrong kind.
#include "model/decode/decoder_info.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class DecoderSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit DecoderSetupDialog(QWidget* parent = nullptr);

    // Offers the decoders that read the samples (lower == nullptr) or can be stacked on `lower`,
    // starting from `current` when editing one.
    void setUp(const DecoderCatalogue& catalogue, const DecoderInfo* lower, const DecoderLayerSetup* current);
    // The settings as chosen; empty `error` when they may decode.
    DecoderLayerSetup layer(std::string& error) const;
    // Chooses a decoder by id (as a click in the list would); false when it is not offered.
    bool chooseDecoder(const std::string& id);
    const DecoderInfo* chosen() const { return chosen_; }

    // Narrows the list to the decoders whose id, name or description holds its text.
    QLineEdit* filterEdit() const { return filterEdit_; }
    QListWidget* decoderList() const { return decoderList_; }
    QPushButton* okButton() const { return okButton_; }

    void accept() override;

private:
    QLineEdit* filterEdit_;
    QListWidget* decoderList_;
    QLabel* descriptionLabel_;
    QGroupBox* channelsBox_;
    QGroupBox* optionsBox_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    // One per channel of the chosen decoder, required first; item 0 is "not connected".
    std::vector<QComboBox*> channelBoxes_;
    // One per option: a QComboBox where the decoder lists its values, else a QLineEdit.
    std::vector<QWidget*> optionEditors_;
    void applyFilter();
    void showDecoder(const DecoderInfo* d, const DecoderLayerSetup* current);
    const DecoderCatalogue* catalogue_ = nullptr;
    const DecoderInfo* chosen_ = nullptr;
    QFormLayout* channelsForm_;
    QFormLayout* optionsForm_;
};
