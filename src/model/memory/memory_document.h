#pragma once
// The memory editor's document: the image of the box's memory, its undo history, what the box
// held at the last transfer and at the last comparison, and who to tell when any of it changes.
// Every change of the image goes through here (typed bytes, dialogs, block operations, files,
// imports and the upload), so all of them undo the same way and every view hears of them.
#include "model/memory/edit_history.h"
#include "model/memory/memory_image.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// What changed, as the document tells its views.
struct MemoryChange {
    enum class Kind : uint8_t {
        Edited,            // step: the bytes written (an upload is Edited too, with kind Upload)
        Undone,            // step: the bytes put back
        Redone,            // step: the bytes written again
        Downloaded,        // the box now holds the image as it is
        Compared,          // a comparison with the box is shown
        ComparisonDropped, // no comparison is shown any more
    };
    Kind kind = Kind::Edited;
    memedit::Step step;
};

class MemoryDocument {
public:
    // Works on `image`, which its owner keeps (and which outlives the document).
    explicit MemoryDocument(MemoryImage& image, size_t historyLimit = memedit::EditHistory::DefaultLimit);
    MemoryDocument(const MemoryDocument&) = delete;
    MemoryDocument& operator=(const MemoryDocument&) = delete;

    const MemoryImage& image() const { return image_; }
    std::span<const uint8_t, MemorySize> bytes() const { return std::span<const uint8_t, MemorySize>(image_.bytes); }
    // The byte at address; 0 outside the image.
    uint8_t byteAt(int address) const;

    // Bytes written from address on (clipped to the image), what they overwrite kept as one
    // undo step. Returns the step as written (length 0, and no step kept, when nothing of it
    // lies inside the image).
    memedit::Step change(memedit::ChangeKind kind, int address, std::span<const uint8_t> bytes);
    std::optional<memedit::Step> undo();
    std::optional<memedit::Step> redo();
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    const memedit::EditHistory& history() const { return history_; }
    // Forgets every step (the image stays).
    void clearHistory() { history_.clear(); }

    // A whole upload: the box's memory becomes the image as one undo step; the box holds it
    // now, so the comparison, if any, is dropped.
    memedit::Step upload(std::span<const uint8_t, MemorySize> box);
    // After a whole download: the box holds the image as it is now.
    void downloaded();
    // Whether a byte changed here since the last upload or download (false before any).
    bool changedSinceTransfer(int address) const;

    // The box's memory as read for a comparison; the differences follow the image as it changes.
    void compareWith(std::span<const uint8_t, MemorySize> box);
    void dropComparison();
    bool compared() const { return !boxImage_.empty(); }
    bool differsFromBox(int address) const;
    // The box's byte at address at the last comparison; 0 without one.
    uint8_t boxByteAt(int address) const;
    // Bytes that differ from the box; 0 without a comparison.
    int differenceCount() const;
    // The next difference after `from` (forward) or before it, wrapping; -1 when there is none.
    int nextDifference(int from, bool forward) const;
    // How many differences lie at or before address (so a difference's number, counted from 1).
    int differencesUpTo(int address) const;

    // Views hear of every change, in the order they were added.
    using Listener = std::function<void(const MemoryChange&)>;
    int addListener(Listener listener);
    void removeListener(int id);

private:
    void tell(const MemoryChange& change);

    MemoryImage& image_;
    memedit::EditHistory history_;
    std::vector<uint8_t> transferImage_; // the image at the last upload or download; empty before
    std::vector<uint8_t> boxImage_;      // the box's memory at the last comparison; empty without
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
};
