#pragma once
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class LinkRequests;
struct BoardState;
struct Selection;
class PictureViewer;
class QCheckBox;
class QFrame;
class QLabel;
class QRadioButton;

// The external devices: which ones the experiment uses, their shared-line refusals, the live
// level of every line of an enabled device, and their schematic pictures.
class DevicesView : public QWidget {
    Q_OBJECT
public:
    // A device change stops the experiment through a job posted to requests.
    // The device boxes show and change selection's device mask.
    // It shows and works on the board's line owners and status block.
    DevicesView(LinkRequests& requests, BoardState& board, Selection& selection, QWidget* parent = nullptr);
    ~DevicesView() override;

    // Shows a device's schematic when its picture is clicked.
    PictureViewer* pictureViewer() const { return pictureViewer_.get(); }

    // The check box and the panel of a device tag 2..12; nullptr for another tag.
    QCheckBox* deviceBox(int tag) const;
    QFrame* devicePanel(int tag) const;
    // The value label of a device's line (its index in the device's lines); nullptr when there
    // is none.
    QLabel* valueLabel(int tag, int line) const;
    // The picture of a device, which opens its schematic when clicked.
    QWidget* picture(int pictureTag) const;
    // The memory's RAM and ROM choice.
    QRadioButton* ramButton() const { return ramButton_; }
    QRadioButton* romButton() const { return romButton_; }

    // The devices in line with the device mask (BringDevicesInLine), then the controls as the
    // selection stands.
    void showDevices();
    // The value labels of every checked device from the status block.
    void showDeviceLevels();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildDevicePanels();
    // The boxes and the RAM/ROM choice as the selection stands, without a click's effects.
    void showSelection();
    void setBox(int tag, bool checked);
    // A device box was clicked into state `checked`.
    void deviceToggled(int tag, bool checked);
    void ramClicked();
    void romClicked();
    // A picture was clicked: its device's schematic in the picture viewer.
    void pictureClicked(int pictureTag);

    LinkRequests& requests_;
    BoardState& board_;
    Selection& selection_;
    QFrame* devicesFrame_ = nullptr;
    QRadioButton* ramButton_ = nullptr;
    QRadioButton* romButton_ = nullptr;
    // By device tag (2..12) and by picture tag (1..11).
    std::array<QCheckBox*, 13> boxes_{};
    std::array<QFrame*, 13> panels_{};
    std::array<std::vector<QLabel*>, 13> valueLabels_{};
    std::array<QWidget*, 12> pictures_{};
    std::unique_ptr<PictureViewer> pictureViewer_;
};

// Brings the devices in line with selection's device mask (ApplyDeviceMask): each device
// switched stops the experiment through a job posted to requests, as its click would, and each
// refusal is said in its message box. The devices view does it itself; before the view is
// built the program calls this alone, and the view shows the outcome when it is built.
void BringDevicesInLine(LinkRequests& requests, BoardState& board, Selection& selection);
