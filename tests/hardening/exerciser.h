#pragma once
// A seeded monkey: random clicks, right clicks, double clicks, drags, wheel turns and keys on the
// real main window, random answers to every dialog, and random faults of the simulated box.
#include <cstdint>

class ProgramOnSimulatedBox;

struct ExerciseReport {
    int events = 0;
    int dialogs = 0;
    int messages = 0;
    int files = 0;
    int faults = 0;
    int boxRestarts = 0;
};

// Runs `events` random events on the main window of on's program, with a simulated box of its own
// served on TOLMERA_COM1..4 (started again whenever it hangs up); files go to on's folder.
ExerciseReport RunExercise(ProgramOnSimulatedBox& on, uint32_t seed, int events);
