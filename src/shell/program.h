#pragma once
#include <string>

// Everything from the folders to the shown main window, in start-up order; the QApplication must
// exist. main() runs the event loop between the two, tests call them without one.
void StartUp(const std::string& executablePath);
// Closes the serial port, frees the windows and dialogs, then releases the link's event and lock.
void ShutDown();

// The application title (task bar text of the original), shown on message boxes.
inline constexpr const char* ApplicationTitle = "TOLMERA/VESKARO实验系统";

// The hint hide pause set at start-up, in milliseconds.
constexpr int HintHidePauseMs = 18888;
