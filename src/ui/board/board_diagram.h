#pragma once
#include <QPixmap>
#include <QWidget>

#include <memory>

class BoxLink;
class LinkRequests;
struct BoardState;
struct Selection;
class DigitSettingsDialog;
class KeySettingsDialog;
class LedSettingsDialog;
class QFrame;
class QLabel;
class QTimer;
class SlotButton;
struct PeriphSlot;

// The board diagram: eight digits, sixteen LEDs and eight keys drawn from the board's slots, with the IO
// panel on the right and etched wires between them.
class BoardDiagram : public QWidget {
    Q_OBJECT
public:
    // Polls the box and sends the keys while the experiment runs: jobs posted to requests, with
    // link read for its state. The board name and pin hints follow selection's board.
    // It shows and works on the board's wiring, key drive and status block.
    BoardDiagram(BoxLink& link, LinkRequests& requests, BoardState& board, const Selection& selection,
                 QWidget* parent = nullptr);
    ~BoardDiagram() override;

    // Redraws pictures, names, IO labels and key line owners from the slots, then hints and wires.
    void refreshDiagram();
    // Board name and the chip-pin hints of the IO labels for the selected board.
    void updatePinHints();
    // Repaints the wires from the current slots and the IO panel's current left edge.
    void paintWires();
    // Slot n's picture (and a key's caption) from its Kind and Value, as the live redraw shows it.
    void drawSlot(int n);

    SlotButton* slotButton(int n) const { return slotButtons_[n]; } // 1..32
    QLabel* namePanel(int n) const { return namePanels_[n]; }       // 1..32
    QLabel* ioLabel(int i) const { return ioLabels_[i]; }           // 1..18
    QFrame* ioPanel() const { return ioPanel_; }
    QLabel* boardNameLabel() const { return boardNameLabel_; }

    // Mouse handlers; sender is a slot button or name panel.
    void slotMouseReleased(QWidget* sender, Qt::MouseButton button);
    void keyButtonPressed(QWidget* sender, Qt::MouseButton button);
    void keyButtonReleased(QWidget* sender, Qt::MouseButton button);

    void pollTimerFired();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BoxLink& link_;
    LinkRequests& requests_;
    BoardState& board_;
    // Each key change goes to the box as a frame of its own, in order.
    void postKeys();
    const Selection& selection_;
    void buildDiagram();
    int slotOf(QObject* w) const;
    void setDigitLabel(int n);
    void setKeyCaption(int n);
    void setLedField(int n, bool fromSettings);
    void settingsFlow(int n);
    template <class Dialog>
    bool editInDialog(std::unique_ptr<Dialog>& dialog, const PeriphSlot& record, PeriphSlot& edited);

    QFrame* ioPanel_ = nullptr;
    QLabel* boardNameLabel_ = nullptr;
    QTimer* pollTimer_ = nullptr;
    QLabel* ioLabels_[19] = {};         // 1..18
    SlotButton* slotButtons_[33] = {};  // 1..32
    QLabel* namePanels_[33] = {};       // 1..32
    QPixmap segBitmaps_[9];             // copies of SEGRImg 0..8

    // The settings dialogs of the three groups, made when first asked for.
    std::unique_ptr<DigitSettingsDialog> digitSettings_;
    std::unique_ptr<LedSettingsDialog> ledSettings_;
    std::unique_ptr<KeySettingsDialog> keySettings_;
};
