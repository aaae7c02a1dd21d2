// Undo and redo of the memory image: exact images back and forth, clipping, and the byte bound,
// checked against a model that keeps every image whole.
#include "model/memory/edit_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

using memedit::ChangeKind;
using memedit::EditHistory;
using Bytes = std::vector<uint8_t>;

// Each case writes length bytes at address into a 16-byte image, and wroteAt and wrote give the
// step apply returns after clipping. "starts before 0" covers -3..1, so only addresses 0 and 1 are
// written: the step is at 0 with length 2. A write wholly outside keeps length 0 and leaves
// nothing to undo.
TEST(EditHistory, ApplyClipsToTheImageAndRecordsOnlyWhatItWrote)
{
    struct Case {
        const char* name;
        int address;
        int length;
        int wroteAt, wrote; // the step as written
    } cases[] = {
        {"inside", 10, 4, 10, 4},
        {"runs past the end", 14, 6, 14, 2},
        {"starts before 0", -3, 5, 0, 2},
        {"covers all and more", -1, 20, 0, 16},
        {"wholly past the end", 16, 3, 16, 0},
        {"wholly before 0", -5, 3, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes image(16, 0x11);
        EditHistory h;
        Bytes bytes(size_t(c.length));
        // Counting the bytes up from 0x80 makes every source byte distinct, so a clip that takes
        // bytes from the wrong offset shows in the image.
        std::iota(bytes.begin(), bytes.end(), uint8_t(0x80));
        const memedit::Step s = h.apply(image, ChangeKind::Paste, c.address, bytes);
        EXPECT_EQ(s.address, c.wroteAt) << c.name;
        EXPECT_EQ(s.length, c.wrote) << c.name;
        Bytes expected(16, 0x11);
        for (int i = 0; i < c.length; ++i)
            if (c.address + i >= 0 && c.address + i < 16)
                expected[size_t(c.address + i)] = bytes[size_t(i)];
        EXPECT_EQ(image, expected) << c.name;
        EXPECT_EQ(h.canUndo(), c.wrote > 0) << c.name;
        // When nothing was recorded this undo changes nothing, so in every case the image must be
        // back to 0x11.
        h.undo(image);
        EXPECT_EQ(image, Bytes(16, 0x11)) << c.name;
    }
}

TEST(EditHistory, UndoAndRedoReportTheStepAndANewChangeDropsRedo)
{
    Bytes image(8, 0);
    EditHistory h;
    h.apply(image, ChangeKind::Fill, 0, Bytes(8, 0xAA));
    h.apply(image, ChangeKind::Typed, 3, Bytes{0x55});
    auto u = h.undo(image);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->kind, ChangeKind::Typed);
    EXPECT_EQ(u->address, 3);
    EXPECT_EQ(image, Bytes(8, 0xAA));
    auto r = h.redo(image);
    ASSERT_TRUE(r);
    EXPECT_EQ(image[3], 0x55);
    h.undo(image);
    // A new change after an undo discards the undone Typed step, so the next two undos reach Fill
    // and then the all-zero start.
    h.apply(image, ChangeKind::Move, 0, Bytes{1, 2});
    EXPECT_FALSE(h.canRedo());
    EXPECT_FALSE(h.redo(image));
    h.undo(image);
    h.undo(image);
    EXPECT_EQ(image, Bytes(8, 0));
    EXPECT_FALSE(h.undo(image)) << "nothing left to undo";
    EXPECT_EQ(image, Bytes(8, 0));
}

// With a 250-byte bound and 100 bytes per Fill, three stored steps would hold 300, so only the
// newest two remain. Undoing them leaves the third fill's value, 3.
TEST(EditHistory, OldestStepsGoFirstWhenTheBytesRunOver)
{
    Bytes image(100, 0);
    EditHistory h(250);
    for (int i = 0; i < 5; ++i)
        h.apply(image, ChangeKind::Fill, 0, Bytes(100, uint8_t(i + 1)));
    EXPECT_LE(h.storedBytes(), 250u);
    EXPECT_EQ(h.undoCount(), 2u);
    h.undo(image);
    h.undo(image);
    EXPECT_EQ(image, Bytes(100, 3)) << "the two newest steps come back, the older are gone";
    EXPECT_FALSE(h.undo(image));
}

// A long random mix of changes, undos and redos; the model keeps every image whole and the
// limit's arithmetic (the newest steps whose bytes fit), so any slip in a swap or a trim shows.
TEST(EditHistory, RandomSequenceMatchesAModelOfWholeImages)
{
    constexpr int Size = 1024;
    // The first limit never trims; 3000 trims often, since one step can write up to 1024 bytes.
    // The fixed seed makes a failure repeat.
    for (size_t limit : {size_t(1) << 30, size_t(3000)}) {
        std::mt19937 gen(20261215);
        Bytes image(Size, 0);
        EditHistory h(limit);
        std::vector<Bytes> states{image}; // states[0..pos] undoable path, beyond: redo
        std::vector<size_t> sizes{0};     // bytes of the step that led to each state
        size_t pos = 0, oldest = 0;       // oldest: the earliest state undo can reach
        for (int step = 0; step < 4000; ++step) {
            const int what = int(gen() % 10);
            if (what < 5) {
                // Addresses run from -20 to Size + 19, so clipping at both ends is exercised; one
                // length in eight may reach the whole image.
                const int address = int(gen() % (Size + 40)) - 20;
                const int length = 1 + int(gen() % (gen() % 8 == 0 ? Size : 40));
                Bytes bytes(static_cast<size_t>(length));
                for (auto& b : bytes)
                    b = uint8_t(gen());
                const memedit::Step s = h.apply(image, ChangeKind(gen() % 8), address, bytes);
                // A step that wrote nothing is left out of the model, matching the first test,
                // where such an apply leaves nothing to undo.
                if (s.length == 0)
                    continue;
                Bytes next = states[pos];
                // s.address - address is where the written part starts in bytes: an address of -5
                // with s.address 0 copies from bytes[5].
                std::copy_n(bytes.begin() + (s.address - address), s.length, next.begin() + s.address);
                states.resize(pos + 1);
                sizes.resize(pos + 1);
                states.push_back(next);
                sizes.push_back(size_t(s.length));
                ++pos;
                // held sums the steps that can still be undone, and the oldest are dropped until
                // it fits the limit, as the history keeps only the newest steps whose bytes fit.
                size_t held = 0;
                for (size_t k = oldest + 1; k <= pos; ++k)
                    held += sizes[k];
                while (held > limit) {
                    ++oldest;
                    held -= sizes[oldest];
                }
            } else if (what < 8) {
                const bool did = h.undo(image).has_value();
                ASSERT_EQ(did, pos > oldest) << "step " << step;
                if (did)
                    --pos;
            } else {
                const bool did = h.redo(image).has_value();
                ASSERT_EQ(did, pos + 1 < states.size()) << "step " << step;
                if (did)
                    ++pos;
            }
            ASSERT_EQ(image, states[pos]) << "step " << step << " limit " << limit;
            ASSERT_LE(h.storedBytes(), limit);
        }
    }
}

} // namespace
