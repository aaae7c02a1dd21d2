#pragma once
// A seeded monkey: random clicks, right clicks, double clicks, drags, wheel turns and keys on the
// real main window, random answers to every dialog, and random faults of the simulated box.
#include <cstdint>
#include <string>

class QWidget;

struct ExerciseReport {
    int events = 0;
    int dialogs = 0;
    int messages = 0;
    int files = 0;
    int faults = 0;
    int boxRestarts = 0;
};

// Runs `events` random events on the program's main window `mainWindow` (shown) in a program
// folder `folder`, against a simulated box served on TOLMERA_COM1..4.
ExerciseReport RunExercise(QWidget& mainWindow, uint32_t seed, int events, const std::string& folder);
