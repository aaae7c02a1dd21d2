#pragma once
#include <QWidget>

#include <memory>

class BoxLink;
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
    // A device change stops the experiment through link.
    // The device boxes show and change selection's device mask.
    // It shows and works on the board's line owners and status block.
    DevicesView(BoxLink& link, BoardState& board, Selection& selection, QWidget* parent = nullptr);
    ~DevicesView() override;

    // Shows a device's schematic when its picture is clicked.
    PictureViewer* pictureViewer() const { return pictureViewer_.get(); }

    QFrame* devicesFrame = nullptr;
    QFrame* pnSPK = nullptr;
    QFrame* pnPAD = nullptr;
    QFrame* pnSAD = nullptr;
    QFrame* pnPDA = nullptr;
    QFrame* pnSDA = nullptr;
    QFrame* pnVGA = nullptr;
    QFrame* pnPS2 = nullptr;
    QFrame* pn93C = nullptr;
    QFrame* pn24C = nullptr;
    QFrame* pn8x8 = nullptr;
    QFrame* pnMEM = nullptr;
    QCheckBox* cbMEM = nullptr;
    QCheckBox* cbPAD = nullptr;
    QCheckBox* cb8x8 = nullptr;
    QCheckBox* cbSPK = nullptr;
    QCheckBox* cbSAD = nullptr;
    QCheckBox* cbPDA = nullptr;
    QCheckBox* cbSDA = nullptr;
    QCheckBox* cbVGA = nullptr;
    QCheckBox* cbPS2 = nullptr;
    QCheckBox* cb93C = nullptr;
    QCheckBox* cb24C = nullptr;
    QRadioButton* ramButton = nullptr;
    QRadioButton* romButton = nullptr;

    // The check box of a device tag 2..12; nullptr for another tag.
    QCheckBox* Box(int tag) const;
    // A value label by its name ("lbPADd"); nullptr when there is none.
    QLabel* ValueLabel(const QString& name) const;
    // The picture of a device, which opens its schematic when clicked.
    QWidget* Picture(int pictureTag) const;

    // The controls in line with the device mask; each box that changes is switched as a click would.
    void ShowDevices();
    // The value labels of every checked device from the status block.
    void ShowDeviceLevels();

    // A device box was clicked into state `checked`.
    void deviceToggled(int tag, bool checked);
    void ramClicked();
    void romClicked();
    // A picture was clicked: its device's schematic in the picture viewer.
    void pictureClicked(int pictureTag);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    BoxLink& link_;
    BoardState& board_;
    Selection& selection_;
    void buildDevicePanels();
    void setBox(int tag, bool checked);

    QCheckBox* FBoxes[13] = {};
    QWidget* FPictures[12] = {};
    std::unique_ptr<PictureViewer> pictureViewer_;
};
