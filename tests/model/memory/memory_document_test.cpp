// The memory document: edits, undo and the upload as steps of one history, the transfer and
// comparison baselines following the image, and what its views are told.
#include "model/memory/memory_document.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using memedit::ChangeKind;
using Kind = MemoryChange::Kind;
using Box = std::array<uint8_t, MemorySize>;

struct Heard {
    Kind kind;
    int address;
    int length;
    bool operator==(const Heard&) const = default;
};

// The image is declared before the document, so it exists when the document binds to it. Every
// test reads the image directly to see the document's edits.
class MemoryDocumentTest : public ::testing::Test {
protected:
    MemoryImage image;
    MemoryDocument document{image};
    std::vector<Heard> heard;

    void SetUp() override
    {
        // This listener stays for the whole test and records every notification, in order, as its
        // kind, step address and step length.
        document.addListener([this](const MemoryChange& c) { heard.push_back({c.kind, c.step.address, c.step.length}); });
    }
    static Box Filled(uint8_t value)
    {
        Box b;
        b.fill(value);
        return b;
    }
};

TEST_F(MemoryDocumentTest, EveryChangeIsOneStepAndEveryViewHearsOfIt)
{
    const uint8_t two[2] = {0xAB, 0xCD};
    document.change(ChangeKind::Typed, 0x7FFF, two); // clipped to the image's last byte
    EXPECT_EQ(image[0x7FFF], 0xAB);
    document.change(ChangeKind::Paste, MemorySize, two); // nothing of it inside: no step
    const Box box = Filled(0x5A);
    // The upload is recorded as one step over all MemorySize bytes, as the notifications below
    // show.
    document.upload(box);
    EXPECT_EQ(image[0x1234], 0x5A);
    ASSERT_TRUE(document.undo());
    EXPECT_EQ(image[0x1234], 0x00) << "an upload undoes as one step";
    EXPECT_EQ(image[0x7FFF], 0xAB);
    ASSERT_TRUE(document.undo());
    EXPECT_FALSE(document.undo()) << "the clipped-away paste left no step";
    ASSERT_TRUE(document.redo());
    // A change that clips to nothing is still heard, with length 0 at its address, though it adds
    // no step; the third undo, with nothing left, adds no entry.
    EXPECT_EQ(heard, (std::vector<Heard>{{Kind::Edited, 0x7FFF, 1},
                                         {Kind::Edited, MemorySize, 0},
                                         {Kind::Edited, 0, MemorySize},
                                         {Kind::Undone, 0, MemorySize},
                                         {Kind::Undone, 0x7FFF, 1},
                                         {Kind::Redone, 0x7FFF, 1}}))
        << "an undo with nothing to undo tells nobody";
}

TEST_F(MemoryDocumentTest, AListenerRemovedHearsNothingMore)
{
    int other = 0;
    const int id = document.addListener([&other](const MemoryChange&) { ++other; });
    // downloaded notifies both listeners the first time, and after the removal only the fixture's,
    // so the fixture hears two events and the removed listener one.
    document.downloaded();
    document.removeListener(id);
    document.downloaded();
    EXPECT_EQ(other, 1);
    EXPECT_EQ(heard.size(), 2u) << "the first listener stays";
}

// changedSinceTransfer compares a byte with the baseline taken at the last upload or download.
// Before any transfer it reports false, and it also reports false for addresses outside
// 0..MemorySize-1.
TEST_F(MemoryDocumentTest, TheTransferBaselineIsTheBoxsMemoryAfterAnUploadOrADownload)
{
    struct Case {
        const char* name;
        bool upload; // else a download
    } cases[] = {{"upload", true}, {"download", false}};
    for (const Case& c : cases) {
        MemoryImage img;
        MemoryDocument doc{img};
        const uint8_t one[1] = {0x77};
        doc.change(ChangeKind::Typed, 0x10, one);
        EXPECT_FALSE(doc.changedSinceTransfer(0x10)) << c.name << ": no transfer yet, nothing to differ from";
        // The uploaded box and the download both leave 0x77 at 0x10 in the baseline, matching the
        // typed byte.
        if (c.upload)
            doc.upload(Filled(0x77));
        else
            doc.downloaded();
        EXPECT_FALSE(doc.changedSinceTransfer(0x10)) << c.name;
        const uint8_t other[1] = {0x01};
        doc.change(ChangeKind::Typed, 0x10, other);
        EXPECT_TRUE(doc.changedSinceTransfer(0x10)) << c.name;
        EXPECT_FALSE(doc.changedSinceTransfer(0x11)) << c.name;
        doc.undo();
        EXPECT_FALSE(doc.changedSinceTransfer(0x10)) << c.name << ": undone back to what the box holds";
        EXPECT_FALSE(doc.changedSinceTransfer(-1)) << c.name;
        EXPECT_FALSE(doc.changedSinceTransfer(MemorySize)) << c.name;
    }
}

TEST_F(MemoryDocumentTest, TheDifferencesFromTheBoxFollowTheImageUntilATransferDropsThem)
{
    EXPECT_EQ(document.nextDifference(0, true), -1) << "no comparison yet";
    Box box = Filled(0);
    box[0x20] = 0x11;
    box[0x30] = 0x22;
    box[0x7FF0] = 0x33;
    // The image is all zero, so the differences are exactly 0x20, 0x30 and 0x7FF0, and boxByteAt
    // reads from the compared box.
    document.compareWith(box);
    ASSERT_TRUE(document.compared());
    EXPECT_EQ(document.differenceCount(), 3);
    EXPECT_TRUE(document.differsFromBox(0x30));
    EXPECT_EQ(document.boxByteAt(0x30), 0x22);
    EXPECT_EQ(document.nextDifference(0x20, true), 0x30);
    EXPECT_EQ(document.nextDifference(0x7FF0, true), 0x20) << "wraps";
    EXPECT_EQ(document.nextDifference(0x20, false), 0x7FF0) << "wraps backwards";
    // differencesUpTo counts the differences at or below the address, so 0x20 and 0x30 give 2; an
    // address past the end counts all 3.
    EXPECT_EQ(document.differencesUpTo(0x30), 2);
    EXPECT_EQ(document.differencesUpTo(MemorySize + 5), 3);

    const uint8_t same[1] = {0x22};
    document.change(ChangeKind::Typed, 0x30, same);
    EXPECT_FALSE(document.differsFromBox(0x30)) << "an edit that matches the box is no difference";
    EXPECT_EQ(document.differenceCount(), 2);
    // Undoing the matching edit brings back the zero at 0x30, and the count follows the image back
    // to 3.
    document.undo();
    EXPECT_EQ(document.differenceCount(), 3);

    // An upload or a download ends the comparison, since either one leaves the box and the image
    // the same. Only dropComparison is checked for its own notification.
    document.upload(box);
    EXPECT_FALSE(document.compared()) << "after an upload the image is the box's";
    EXPECT_EQ(document.differenceCount(), 0);
    document.compareWith(Filled(0xEE));
    document.downloaded();
    EXPECT_FALSE(document.compared()) << "after a download the box holds the image";
    EXPECT_FALSE(document.differsFromBox(0));
    document.compareWith(Filled(0xEE));
    document.dropComparison();
    EXPECT_FALSE(document.compared());
    EXPECT_EQ(heard.back().kind, Kind::ComparisonDropped);
}

} // namespace
