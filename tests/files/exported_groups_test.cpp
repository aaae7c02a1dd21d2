// The exports after a backup copy: the two groups never share a name, and each group is timed by
// the rate its own samples were taken at.
#include "files/la_file.h"
#include "files/sigrok_session.h"
#include "files/vcd.h"
#include "model/analyser/sample_store.h"
#include "model/analyser/trigger.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// Capture at 1 MHz (channel 0: 200 samples a period), back it up, capture at 10 MHz (channel 0:
// 20 samples a period): the same 200 µs and 2 µs periods as a user sees on the box.
std::unique_ptr<Capture> BackupAtOtherRate()
{
    auto capture = std::make_unique<Capture>();
    InitLAGroups(*capture);
    for (int i = 0; i < LAPageSize; ++i)
        capture->samples[i] = i % 200 < 100 ? 1 : 0;
    SetCaptureSettings(*capture, RateTable[3].code, 0, 0, "XXXXXXXX", 0);
    CopyGroupToBackup(*capture, 0);
    for (int i = 0; i < LAPageSize; ++i)
        capture->samples[i] = i % 20 < 10 ? 1 : 0;
    SetCaptureSettings(*capture, RateTable[2].code, 0, 0, "XXXXXXXX", 0);
    return capture;
}

TEST(ExportedGroups, NoTwoChannelsOrScopesShareANameAfterABackup)
{
    const auto capture = BackupAtOtherRate();
    const std::vector<SampleGroup> groups = ExportedGroups(*capture);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "LA");
    EXPECT_EQ(groups[1].name, "Backup_LA");
    std::set<std::string> names;
    for (const SampleGroup& g : groups)
        for (const std::string& n : g.channelNames)
            EXPECT_TRUE(names.insert(n).second) << n << " twice";
    EXPECT_EQ(groups[0].channelNames[0], "LA.0");
    EXPECT_EQ(groups[1].channelNames[0], "Backup.LA.0");

    // As the VCD writes them: scopes and wires by the same names, no "_8" or "_1" added.
    VcdFile file;
    ReadError error;
    ASSERT_TRUE(ReadVcd(WriteVcd(groups, 100, CaptureRateIndex(*capture)), file, error)) << error.reason;
    std::set<std::string> scopes;
    for (const VcdVar& v : file.vars) {
        scopes.insert(v.scope);
        EXPECT_EQ(v.name.find('_'), std::string::npos) << v.scope << "." << v.name;
    }
    EXPECT_EQ(scopes, (std::set<std::string>{"LA", "Backup_LA"}));
}

// The backup's LA.0 changes every 100 µs and the main group's every 1 µs, in the VCD and in the
// sigrok session alike, whatever rate the main group has now.
TEST(ExportedGroups, EachGroupIsWrittenAtItsOwnRate)
{
    const auto capture = BackupAtOtherRate();
    const std::vector<SampleGroup> groups = ExportedGroups(*capture);
    const int32_t n = 2000;
    VcdFile file;
    ReadError error;
    ASSERT_TRUE(ReadVcd(WriteVcd(groups, n, CaptureRateIndex(*capture)), file, error)) << error.reason;
    const struct {
        const char* scope;
        const char* name;
        int64_t halfPeriodNs;
        int64_t lastNs; // the end of the group's samples
    } cases[] = {{"LA", "LA.0", 1000, 200000}, {"Backup_LA", "Backup.LA.0", 100000, 2000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int64_t> changes;
        for (const VcdChange& ch : file.changes)
            if (file.vars[ch.var].scope == c.scope && file.vars[ch.var].name == c.name)
                changes.push_back(ch.time * file.tickFs / 1000000);
        ASSERT_GE(changes.size(), 3u);
        for (size_t k = 1; k < changes.size(); ++k)
            EXPECT_EQ(changes[k] - changes[k - 1], c.halfPeriodNs) << "change " << k;
        EXPECT_EQ(changes.back(), c.lastNs - c.halfPeriodNs);
    }
    EXPECT_EQ(file.endTime * file.tickFs / 1000000, 2000000) << "the file runs to the longer group's end";

    // The session is written at 10 MHz; read at 1 µs a sample, its backup channels are the
    // backup's own samples (the reader takes the first eight channels, so the backup goes first).
    std::vector<uint8_t> bytes;
    std::string why;
    ASSERT_TRUE(WriteSigrokSession({groups[1], groups[0]}, n, 1000, bytes, why)) << why;
    WaveImport wave;
    ASSERT_TRUE(ImportSigrokSession(bytes.data(), bytes.size(), 1000, n, wave, error)) << error.reason;
    EXPECT_EQ(wave.names[0], "Backup.LA.0");
    for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(wave.samples[size_t(i)], capture->samples[LAPageSize + i]) << "sample " << i;
    WaveImport main;
    ASSERT_TRUE(ImportSigrokSession(bytes.data(), bytes.size(), 100, n, main, error)) << error.reason;
    EXPECT_EQ(main.samples[0], capture->samples[LAPageSize]) << "10 MHz: the backup's first sample";
}

} // namespace
