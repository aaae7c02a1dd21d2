#pragma once
// The memory editor's undo and redo. Every change of the image goes through apply, which keeps
// the bytes it overwrites; undo and redo swap them back in place, so one stored copy serves both
// directions. The history is bounded by the bytes it holds, oldest steps dropped first.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace memedit {

// What a step was, for the status line that says what was undone.
enum class ChangeKind : uint8_t { Typed, Change, Fill, Move, ReadFile, Import, Upload, Paste };
// The step's name as the menu or the button calls it ("填充", "上载存储器", ...), UTF-8.
const char* KindName(ChangeKind kind);

struct Step {
    ChangeKind kind = ChangeKind::Typed;
    int address = 0; // first byte written
    int length = 0;  // bytes written
};

class EditHistory {
public:
    static constexpr size_t DefaultLimit = size_t(16) << 20;
    explicit EditHistory(size_t byteLimit = DefaultLimit) : limit_(byteLimit) {}

    // Writes bytes into image from address on, clipped to the image, keeping what they
    // overwrite as one undo step; the redo steps are dropped. Returns the step as written
    // (length 0 when nothing of it lies inside the image, and then nothing is recorded).
    Step apply(std::span<uint8_t> image, ChangeKind kind, int address, std::span<const uint8_t> bytes);

    // The last step undone (or the last undone step redone); nullopt when there is none.
    std::optional<Step> undo(std::span<uint8_t> image);
    std::optional<Step> redo(std::span<uint8_t> image);

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    size_t undoCount() const { return undo_.size(); }
    size_t redoCount() const { return redo_.size(); }
    // Bytes held by both lists together; never above the limit after apply.
    size_t storedBytes() const { return stored_; }
    void clear();

private:
    struct Entry {
        Step step;
        std::vector<uint8_t> bytes; // the other side of the step: before while undoable, after while redoable
    };
    static void swapIn(std::span<uint8_t> image, Entry& e);
    template <class From, class To>
    static std::optional<Step> transfer(From& from, To& to, std::span<uint8_t> image);
    void trim();

    size_t limit_;
    size_t stored_ = 0;
    std::deque<Entry> undo_;
    std::vector<Entry> redo_;
};

} // namespace memedit
