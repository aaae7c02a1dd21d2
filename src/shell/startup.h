#pragma once
#include <string>

// Everything from the folders to the shown main window, in start-up order; the QApplication must
// exist. main() runs the event loop between the two, tests call them without one.
void StartUp(const std::string& executablePath);
// Closes the serial port, frees the windows and dialogs, then releases the link's event and lock.
void ShutDown();

// The hint hide pause set at start-up, in milliseconds.
constexpr int HintHidePauseMs = 18888;
