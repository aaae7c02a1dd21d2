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

    QFrame* ioPanel = nullptr;
    QLabel* boardNameLabel = nullptr;
    QTimer* pollTimer = nullptr;
    QLabel* IOLabels[19] = {};           // 1..18
    SlotButton* SlotButtons[33] = {};   // 1..32
    QLabel* NamePanels[33] = {};         // 1..32
    QPixmap SegBitmaps[9];               // copies of SEGRImg 0..8

    // Redraws pictures, names, IO labels and key line owners from the slots, then hints and wires.
    void RefreshDiagram();
    // Board name and the chip-pin hints of the IO labels for the selected board.
    void UpdatePinHints();
    // Repaints the wires from the current slots and the IO panel's current left edge.
    void PaintWires();
    // Slot n's picture (and a key's caption) from its Kind and Value, as the live redraw shows it.
    void DrawSlot(int n);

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

    // The settings dialogs of the three groups, made when first asked for.
    std::unique_ptr<DigitSettingsDialog> digitSettings_;
    std::unique_ptr<LedSettingsDialog> ledSettings_;
    std::unique_ptr<KeySettingsDialog> keySettings_;
};
