/*
 * Checks the decoder block stored after the fixed LAFileSize part of an LA capture file. Decoder
 * stacks are saved and loaded back along with the samples, and the block is left out entirely when
 * there are none. If the block is missing or unreadable on load, the decoders already held by the
 * capture stay as they were.
 */
#include "files/la_file.h"
#include "model/analyser/sample_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

std::vector<DecoderStack> TwoStacks()
{
    // One stack has a single layer and the other has two, with channel bindings and both an
    // integer and a string option, so the round trip covers each of these shapes.
    DecoderLayerSetup uart{"uart", {{"rx", 7}}, {{"baudrate", DecoderOptionValue::of(int64_t(10000))}}};
    DecoderLayerSetup i2c{"i2c", {{"scl", 0}, {"sda", 1}}, {{"address_format", DecoderOptionValue::of(std::string("unshifted"))}}};
    DecoderLayerSetup eeprom{"eeprom24xx", {}, {}};
    return {DecoderStack{{uart}}, DecoderStack{{i2c, eeprom}}};
}

TEST(LAFileDecoders, TheDecodersSurviveASaveAndLoadAfterTheFixedPart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.LA");
    auto saved = std::make_unique<Capture>();
    InitLAGroups(*saved);
    saved->samples[5] = 0x80;
    saved->decoders = TwoStacks();
    ASSERT_TRUE(SaveLAFile(*saved, path));
    EXPECT_GT(QFile(path).size(), LAFileSize);

    auto loaded = std::make_unique<Capture>();
    ASSERT_TRUE(LoadLAFile(*loaded, path));
    EXPECT_EQ(loaded->decoders, TwoStacks());
    EXPECT_EQ(loaded->samples[5], 0x80);

    // Without decoders the file is exactly the fixed size, as before.
    saved->decoders.clear();
    ASSERT_TRUE(SaveLAFile(*saved, path));
    EXPECT_EQ(QFile(path).size(), LAFileSize);
}

TEST(LAFileDecoders, AFileWithoutABlockOrWithGarbageAfterTheFixedPartKeepsTheDecodersInForce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("b.LA");
    auto blank = std::make_unique<Capture>();
    InitLAGroups(*blank);
    ASSERT_TRUE(SaveLAFile(*blank, path));
    // Three tails follow the fixed part: nothing, a 17-byte tail of text, and 5000 filler bytes.
    // The resize drops whatever the previous pass appended, so each load sees only its own tail.
    for (const QByteArray& tail : {QByteArray(), QByteArray("TLMDECOD\x01\x00garbage", 17), QByteArray(5000, '\xEE')}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(LAFileSize);
        f.seek(LAFileSize);
        f.write(tail);
        f.close();
        auto c = std::make_unique<Capture>();
        c->decoders = TwoStacks();
        ASSERT_TRUE(LoadLAFile(*c, path)) << tail.size();
        EXPECT_EQ(c->decoders, TwoStacks()) << tail.size();
    }
}

} // namespace
