/*
 * Passes every edit of the shared MemoryImage through an EditHistory and then tells the listeners
 * what changed. Two snapshot vectors, one from the last transfer and one from the last comparison,
 * are empty while they have nothing to hold, and that emptiness is what changedSinceTransfer and
 * compared test. Differences from the box are computed against the current image each time they
 * are asked for, so they follow every edit without being stored.
 */
#include "model/memory/memory_document.h"

#include "model/memory/byte_search.h"

#include <algorithm>

namespace {
// Views pass addresses as int, so every lookup checks them against the image before indexing.
bool InImage(int address) { return address >= 0 && address < MemorySize; }
} // namespace

MemoryDocument::MemoryDocument(MemoryImage& image, size_t historyLimit) : image_(image), history_(historyLimit) {}

uint8_t MemoryDocument::byteAt(int address) const { return InImage(address) ? image_.bytes[address] : 0; }

memedit::Step MemoryDocument::change(memedit::ChangeKind kind, int address, std::span<const uint8_t> bytes)
{
    const memedit::Step step = history_.apply(image_.bytes, kind, address, bytes);
    // Listeners are told even when nothing was written and the step's length is 0.
    tell({MemoryChange::Kind::Edited, step});
    return step;
}

std::optional<memedit::Step> MemoryDocument::undo()
{
    const auto step = history_.undo(image_.bytes);
    // When there is nothing to undo, no listener is told.
    if (step)
        tell({MemoryChange::Kind::Undone, *step});
    return step;
}

std::optional<memedit::Step> MemoryDocument::redo()
{
    const auto step = history_.redo(image_.bytes);
    if (step)
        tell({MemoryChange::Kind::Redone, *step});
    return step;
}

memedit::Step MemoryDocument::upload(std::span<const uint8_t, MemorySize> box)
{
    // The snapshot is taken and the comparison dropped before the change is applied. Listeners
    // therefore hear of the upload with no comparison in place, and afterwards no byte counts as
    // changed since the transfer.
    transferImage_.assign(box.begin(), box.end());
    boxImage_.clear(); // the image is the box's now
    return change(memedit::ChangeKind::Upload, 0, box);
}

void MemoryDocument::downloaded()
{
    transferImage_.assign(image_.bytes, image_.bytes + MemorySize);
    boxImage_.clear();
    // The step spans the whole image so that views redraw every byte's changed mark.
    tell({MemoryChange::Kind::Downloaded, {memedit::ChangeKind::Change, 0, MemorySize}});
}

bool MemoryDocument::changedSinceTransfer(int address) const
{
    // Before any upload or download the snapshot is empty, so this answers false for every
    // address.
    return !transferImage_.empty() && InImage(address) && image_.bytes[address] != transferImage_[size_t(address)];
}

void MemoryDocument::compareWith(std::span<const uint8_t, MemorySize> box)
{
    boxImage_.assign(box.begin(), box.end());
    tell({MemoryChange::Kind::Compared, {memedit::ChangeKind::Change, 0, MemorySize}});
}

void MemoryDocument::dropComparison()
{
    boxImage_.clear();
    tell({MemoryChange::Kind::ComparisonDropped, {memedit::ChangeKind::Change, 0, MemorySize}});
}

bool MemoryDocument::differsFromBox(int address) const
{
    return compared() && InImage(address) && image_.bytes[address] != boxImage_[size_t(address)];
}

uint8_t MemoryDocument::boxByteAt(int address) const
{
    return compared() && InImage(address) ? boxImage_[size_t(address)] : 0;
}

int MemoryDocument::differenceCount() const
{
    return compared() ? memsearch::CountDifferences(image_.bytes, boxImage_) : 0;
}

int MemoryDocument::nextDifference(int from, bool forward) const
{
    return compared() ? memsearch::NextDifference(image_.bytes, boxImage_, from, forward) : -1;
}

int MemoryDocument::differencesUpTo(int address) const
{
    if (!compared() || address < 0)
        return 0;
    // The address is clamped to the last byte, and the first n bytes of both images are compared:
    // for address 15, bytes 0..15 are compared. An address past the image counts every difference.
    const size_t n = size_t(std::min(address, MemorySize - 1)) + 1;
    return memsearch::CountDifferences({image_.bytes, n}, {boxImage_.data(), n});
}

int MemoryDocument::addListener(Listener listener)
{
    listeners_.emplace_back(nextListener_, std::move(listener));
    // Ids start at 1 and are never reused, so removing an id twice, or an id that was never
    // issued, changes nothing.
    return nextListener_++;
}

void MemoryDocument::removeListener(int id)
{
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void MemoryDocument::tell(const MemoryChange& change)
{
    // A copy: a listener may add or remove listeners while it is told.
    const auto listeners = listeners_;
    // A listener holding an empty std::function is skipped rather than called.
    for (const auto& l : listeners)
        if (l.second)
            l.second(change);
}
