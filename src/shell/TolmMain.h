#pragma once
#include <QWidget>

class QTabWidget;

// The main window: the control panel in the narrow page control at the left, the five working
// views as pages of the page control that fills the rest.
class TTolmForm : public QWidget {
    Q_OBJECT
public:
    explicit TTolmForm(QWidget* parent = nullptr);

    QTabWidget* pgLeft = nullptr;
    QTabWidget* pgHost = nullptr;

    // The desktop file: read while the window is created, written when it closes.
    void LoadDSK();
    void SaveDSK();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormClose();
};

extern TTolmForm* TolmForm;

// Caption of the main window before the desktop file has been read.
inline constexpr const char* MainCaption = "TOLMERA/VESKARO";
// Caption prefix of a mode title, followed by the mode file name or a state word.
inline constexpr const char* ModeCaptionPrefix = "TOLMERA/VESKARO : ";
