#pragma once
// "运行我的设计": the design the simulated box runs, as the user picks it: Verilog sources, an
// optional pin file, the top module (offered from the sources) and the board.
#include "simbox/simulated_box_choice.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class DesignDialog : public QDialog {
    Q_OBJECT
public:
    explicit DesignDialog(QWidget* parent = nullptr);

    // Shows choice (its design, or nothing when it is the demo); board is the board the
    // program shows, used when the choice names no design yet.
    void setChoice(const SimulatedBoxChoice& choice, int board);
    // The design as the dialog shows it (ownDesign set).
    SimulatedBoxChoice choice() const;

    // The steps a user takes, public for tests: each asks for its file through prompts().
    void addSourceClicked();
    void removeSourceClicked();
    void pinsClicked();
    void clearPinsClicked();

    QListWidget* sourceList() const { return sources_; }
    QLineEdit* pinsLine() const { return pins_; }
    QComboBox* topBox() const { return top_; }
    QComboBox* boardBox() const { return board_; }
    QPushButton* runButton() const { return run_; }

private:
    // The top modules offered by the sources, keeping the one chosen when it is still there.
    void offerModules(const QString& keep);
    void enableRun();

    QListWidget* sources_ = nullptr;
    QLineEdit* pins_ = nullptr;
    QComboBox* top_ = nullptr;
    QComboBox* board_ = nullptr;
    QPushButton* run_ = nullptr;
    QPushButton* remove_ = nullptr;
};
