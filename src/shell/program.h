#pragma once
#include "link/box_link.h"

#include <string>

// Everything from the folders to the shown main window, in start-up order; the QApplication must
// exist. main() runs the event loop between the two, tests call them without one.
// The link is built with linkTimings (the box's own unless a long test run shortens them).
void StartUp(const std::string& executablePath, const LinkTimings& linkTimings = {});
// Ends a capture, closes the serial port, frees the windows and dialogs, then the link.
void ShutDown();

// The program's link between StartUp and ShutDown, else null.
BoxLink* ProgramLink();

// The application title (task bar text of the original), shown on message boxes.
inline constexpr const char* ApplicationTitle = "TOLMERA/VESKARO实验系统";

// The hint hide pause set at start-up, in milliseconds.
constexpr int HintHidePauseMs = 18888;
