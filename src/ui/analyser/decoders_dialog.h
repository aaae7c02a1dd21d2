#pragma once
// The decoders that read the capture: each stack as a line and the decoders stacked on it as
// indented lines below. Add puts a new decoder on the samples, Stack one on the chosen line's
// stack, Edit changes the chosen decoder and Remove takes it away (with those stacked on it).
#include "model/analyser/decoder_settings.h"
#include "model/decode/decoder_info.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

class DecoderSetupDialog;
class QListWidget;
class QPushButton;

class DecodersDialog : public QDialog {
    Q_OBJECT
public:
    explicit DecodersDialog(QWidget* parent = nullptr);
    ~DecodersDialog() override;

    void setUp(const DecoderCatalogue& catalogue, std::vector<DecoderStack> stacks);
    const std::vector<DecoderStack>& stacks() const { return stacks_; }
    DecoderSetupDialog* setupDialog() const { return setup_.get(); }

    QListWidget* stackList() const { return stackList_; }

    void addClicked();
    void stackClicked();
    void editClicked();
    void removeClicked();

private:
    QListWidget* stackList_;
    QPushButton *addButton_, *stackButton_, *editButton_, *removeButton_, *okButton_, *cancelButton_;
    std::optional<DecoderLayerSetup> runSetup();
    void refill(int stack, int layer);
    bool selected(int& stack, int& layer) const;
    const DecoderCatalogue* catalogue_ = nullptr;
    std::vector<DecoderStack> stacks_;
    std::unique_ptr<DecoderSetupDialog> setup_;
};

// The line that names a decoder and its settings: "UART  rx=LA.7  baudrate=10000".
std::string DecoderLayerText(const DecoderCatalogue& catalogue, const DecoderLayerSetup& layer);
