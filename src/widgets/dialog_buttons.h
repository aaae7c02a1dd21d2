#pragma once
class QDialog;
class QPushButton;

// The OK (default, accepts) and Cancel (rejects) buttons of a settings dialog, 75 x 25 at the
// given places.
void AddOkCancelButtons(QDialog* dialog, int okLeft, int cancelLeft, int top, QPushButton*& ok,
                        QPushButton*& cancel);
