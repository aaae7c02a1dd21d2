/*
 * Keeps undo and redo as two lists of entries, each holding the image bytes on the other side of
 * one step. apply writes the new bytes and records what they replaced; undo and redo swap an
 * entry's bytes with the image, so the same entry afterwards holds the opposite side. stored_ is
 * kept equal to the sum of all entries' byte counts, and it is this sum that trim holds below the
 * limit.
 */
#include "model/memory/edit_history.h"

#include <algorithm>

namespace memedit {

// Returns UTF-8 string literals; a value not listed gets an empty name.
const char* KindName(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Typed: return "键入";
    case ChangeKind::Change: return "修改";
    case ChangeKind::Fill: return "填充";
    case ChangeKind::Move: return "移动";
    case ChangeKind::ReadFile: return "读文件";
    case ChangeKind::Import: return "导入";
    case ChangeKind::Upload: return "上载存储器";
    case ChangeKind::Paste: return "粘贴";
    }
    return "";
}

Step EditHistory::apply(std::span<uint8_t> image, ChangeKind kind, int address, std::span<const uint8_t> bytes)
{
    // The arithmetic is done in 64 bits so that address plus length cannot overflow int.
    const int64_t size = int64_t(image.size());
    int64_t from = address, to = int64_t(address) + int64_t(bytes.size());
    // Bytes that would land before address 0 are skipped from the front of the source: at address
    // -3 with 5 bytes, skip is 3 and 2 bytes are written at 0.
    const int64_t skip = from < 0 ? -from : 0;
    from = std::max<int64_t>(from, 0);
    to = std::min(to, size);
    if (to <= from)
        return {kind, int(std::clamp<int64_t>(from, 0, size)), 0};
    const Step step{kind, int(from), int(to - from)};
    // The overwritten bytes are copied out before the copy below overwrites them.
    Entry e{step, std::vector<uint8_t>(image.begin() + from, image.begin() + to)};
    std::copy_n(bytes.begin() + skip, step.length, image.begin() + from);
    // The redo entries' bytes are subtracted before they are cleared, so stored_ stays equal to
    // the sum over both lists.
    for (const Entry& r : redo_)
        stored_ -= r.bytes.size();
    redo_.clear();
    stored_ += e.bytes.size();
    undo_.push_back(std::move(e));
    trim();
    return step;
}

void EditHistory::swapIn(std::span<uint8_t> image, Entry& e)
{
    // swap_ranges exchanges the bytes rather than copying them, which turns an undo entry into its
    // redo entry. The range always lies inside the image because apply clipped it.
    std::swap_ranges(e.bytes.begin(), e.bytes.end(), image.begin() + e.step.address);
}

// Undo and redo are one move: the newest entry of one list swaps its bytes back into the image
// and becomes the newest of the other.
template <class From, class To>
std::optional<Step> EditHistory::transfer(From& from, To& to, std::span<uint8_t> image)
{
    if (from.empty())
        return std::nullopt;
    // The entry is moved, not copied, and stored_ is unchanged, since its bytes only pass from one
    // list to the other.
    Entry e = std::move(from.back());
    from.pop_back();
    swapIn(image, e);
    const Step step = e.step;
    to.push_back(std::move(e));
    return step;
}

std::optional<Step> EditHistory::undo(std::span<uint8_t> image) { return transfer(undo_, redo_, image); }

std::optional<Step> EditHistory::redo(std::span<uint8_t> image) { return transfer(redo_, undo_, image); }

void EditHistory::clear()
{
    undo_.clear();
    redo_.clear();
    stored_ = 0;
}

void EditHistory::trim()
{
    // Redo is empty here (Apply cleared it), so only the oldest undo steps can go.
    while (stored_ > limit_ && !undo_.empty()) {
        // This can drop the step apply has just added when that step alone is larger than the
        // limit.
        stored_ -= undo_.front().bytes.size();
        undo_.pop_front();
    }
}

} // namespace memedit
