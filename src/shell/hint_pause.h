#pragma once
#include <QObject>

// How long a hint stays up. Qt has no application-wide setting, so an application event filter
// gives every widget that has not chosen its own duration this one before its hint is shown.
// The program installs one on the application.
class HintPause : public QObject {
    Q_OBJECT
public:
    explicit HintPause(int milliseconds, QObject* parent = nullptr);
    int milliseconds() const { return milliseconds_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int milliseconds_;
};
