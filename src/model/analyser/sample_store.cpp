/*
 * Builds, copies and serialises the analyser's capture store: start values for the six group
 * records and the header, the selected labels and row heights, each timed group's settings, and
 * the .LA file image. SetCaptureSettings and SetOpenedFileSettings pass ownPrimary/ownSecondary
 * between them, so a box capture after a file brings back the labels the group had before the
 * file. StoreToLAImage writes the header, then a tagged settings block inside it when either timed
 * group's settings are known, then the count, groups and samples. StoreFromLAImage reads them
 * back, clamping group fields on a copy first and leaving a group unknown when the block gave it
 * no table rate code.
 */
#include "model/analyser/sample_store.h"

#include "base/le_bytes.h"
#include "model/analyser/trigger.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>


namespace {

// Clears all 11 bytes, then stores a length byte and at most LANameBytes bytes of text; e.g.
// "Backup" gives length 6 followed by four zero bytes.
void SetName(uint8_t (&name)[1 + LANameBytes], const char* text)
{
    std::memset(name, 0, sizeof name);
    size_t n = std::min<size_t>(std::strlen(text), LANameBytes);
    name[0] = uint8_t(n);
    std::memcpy(name + 1, text, n);
}

// The text is the prefix plus one character '0' + channel, e.g. "LA." and 3 give "LA.3", so only
// channels 0..9 give a digit; the 16-byte buffer needs the prefix under 15 characters.
void SetLabel(ChannelLabel& l, const char* prefix, int channel, int32_t colour)
{
    char text[16];
    size_t n = std::strlen(prefix);
    std::memcpy(text, prefix, n);
    text[n] = char('0' + channel);
    text[n + 1] = 0;
    SetName(l.name, text);
    l.inUse = 1;
    l.colour = colour;
}

constexpr int32_t Red = 0x0000FF, Yellow = 0x00FFFF;
constexpr int32_t ChannelColours[8] = {0x0000FF, 0x000080, 0x00FFFF, 0x008000,
                                       0xFF0000, 0x800080, 0x008080, 0xFFFFFF};
constexpr char HeaderText[] = "Logic analyzer TREL file for VESKARO";
static_assert(sizeof HeaderText - 1 == 36);

// Caps a length byte at LANameBytes, so a name read later never runs past its 10 character bytes,
// whatever a file stored.
void ClampName(uint8_t* name)
{
    if (name[0] > LANameBytes)
        name[0] = LANameBytes;
}

} // namespace

namespace {

// The labels a group starts with.
void DefaultLabels(int group, ChannelLabel (&primary)[8], ChannelLabel (&secondary)[8])
{
    // Both sets start zeroed; group 1 fills only its primary labels, and any other group number
    // leaves both sets all zero.
    std::memset(primary, 0, sizeof primary);
    std::memset(secondary, 0, sizeof secondary);
    for (int ch = 0; ch < 8; ++ch) {
        if (group == 0) {
            SetLabel(primary[ch], "LA.", ch, Red);
            SetLabel(secondary[ch], "LA.", ch, ChannelColours[ch]);
        } else if (group == 1) {
            SetLabel(primary[ch], "Backup.", ch, Yellow);
        }
    }
}

} // namespace

void InitLAGroups(Capture& capture)
{
    // Zeroing all six records first leaves every field not set below at 0, including group 0's
    // flags.
    std::memset(capture.groups, 0, sizeof capture.groups);
    LAGroup& live = capture.groups[0];
    LAGroup& backup = capture.groups[1];
    DefaultLabels(0, live.primaryLabels, live.secondaryLabels);
    DefaultLabels(1, backup.primaryLabels, backup.secondaryLabels);
    live.rowUnit = 15;
    live.rowTop = 25;
    live.bus = 0;
    // With unit 15, group 0's expanded bus 0 gives round(15 * 8 * 1.3) + 10 = 166, and group 1's
    // collapsed bus 1 below gives 15 + 10 = 25.
    live.rowHeight = ComputeRowHeight(live.rowUnit, live.bus);
    SetName(live.primaryName, "LA");
    SetName(live.secondaryName, "LA");
    live.colour = Red;

    // Group 1's flags are set, so UsesPrimary picks its primary "Backup." labels; group 0's stay
    // 0, so it shows its secondary labels with one colour per channel.
    backup.flagA = backup.flagB = 1;
    backup.bus = 1;
    backup.rowUnit = 15;
    backup.rowTop = 25;
    backup.rowHeight = ComputeRowHeight(backup.rowUnit, backup.bus);
    SetName(backup.primaryName, "Backup");
    backup.colour = Yellow;

    // Pages 2..5 get only a row height, 166, the height of an expanded row of unit 15; their
    // labels and names stay zero.
    for (int g = 2; g < LAPageCount; ++g)
        capture.groups[g].rowHeight = 166;

    std::memset(capture.header, 0, sizeof capture.header);
    // The length byte 37 covers the 36 text bytes and the 0x1A at index 37; bytes from 38 on,
    // where the settings block goes, stay zero.
    capture.header[0] = 37;
    std::memcpy(capture.header + 1, HeaderText, 36);
    capture.header[37] = 0x1A;
    capture.sampleCount = LAPageSize;
}

const ChannelLabel& SelectedLabel(const Capture& capture, int group, int channel)
{
    // The group's flags pick the set through UsesPrimary; group must be 0..5 and channel 0..7, as
    // neither is checked here.
    const LAGroup& g = capture.groups[group];
    return UsesPrimary(g) ? g.primaryLabels[channel] : g.secondaryLabels[channel];
}

const uint8_t* SelectedName(const Capture& capture, int group)
{
    const LAGroup& g = capture.groups[group];
    return UsesPrimary(g) ? g.primaryName : g.secondaryName;
}

int32_t GroupColour(const Capture& capture, int group) { return capture.groups[group].colour; }
int32_t ChannelColour(const Capture& capture, int group, int channel)
{
    return SelectedLabel(capture, group, channel).colour;
}

int32_t ComputeRowHeight(int32_t rowUnit, uint8_t bus)
{
    int64_t unit = rowUnit;
    // Bus 1 is one collapsed row, any other value eight expanded rows; e.g. unit 1000 expanded
    // gives 10410. The 64-bit arithmetic and the clamp bound the result whatever rowUnit a caller
    // passes.
    int64_t h = bus == 1 ? unit + 10 : int64_t(std::llround(double(unit) * 8 * 1.3)) + 10;
    return int32_t(std::clamp<int64_t>(h, 0, LAMaxRowHeight));
}

void CopyGroupToBackup(Capture& capture, int source)
{
    // Only sources 0..4 copy; anything else leaves page 1 and group 1 untouched.
    if (source < 0 || source > 4)
        return;
    // memmove, because source 1 makes the source and destination ranges the same.
    std::memmove(capture.samples + LAPageSize, capture.samples + source * LAPageSize, LAPageSize);
    const LAGroup& s = capture.groups[source];
    LAGroup& b = capture.groups[1];
    b.flagA = s.flagA;
    b.flagB = s.flagB;
    std::memcpy(b.primaryLabels, s.primaryLabels, sizeof b.primaryLabels);
    std::memcpy(b.secondaryLabels, s.secondaryLabels, sizeof b.secondaryLabels);
    b.bus = s.bus;
    std::memcpy(b.primaryName, s.primaryName, sizeof b.primaryName);
    std::memcpy(b.secondaryName, s.secondaryName, sizeof b.secondaryName);
    b.colour = s.colour;
    // rowUnit is not copied, so the height combines group 1's own unit with the source's bus mode.
    b.rowHeight = ComputeRowHeight(b.rowUnit, b.bus);
    // The samples keep the time they were taken at.
    if (source < LATimedGroups)
        capture.settings[1] = capture.settings[source];
}

int CaptureRateIndex(const Capture& capture, int group)
{
    // Any group index is clamped to 0..1, so e.g. page 3 reads the backup's settings; a code not
    // in the table gives DefaultRateItem.
    const int index = RateIndexOfCode(capture.settings[std::clamp(group, 0, LATimedGroups - 1)].rateCode);
    return index < 0 ? DefaultRateItem : index;
}

int64_t CapturePeriodNs(const Capture& capture, int group)
{
    group = std::clamp(group, 0, LATimedGroups - 1);
    // Nothing says how the backup's samples were taken (program start, a file without the
    // block): they are timed with the main group's, as they always were.
    if (group > 0 && !capture.settings[group].known)
        group = 0;
    const GroupSettings& s = capture.settings[group];
    // A resampling period from a file overrides the rate code; without one the period comes from
    // the rate item.
    return s.periodNs > 0 ? s.periodNs : SamplePeriodNs(CaptureRateIndex(capture, group));
}

bool GroupPeriodsDiffer(const Capture& capture) { return CapturePeriodNs(capture, 0) != CapturePeriodNs(capture, 1); }

void SetCaptureSettings(Capture& capture, uint8_t rateCode, uint8_t triggerMask, uint8_t triggerValue,
                        const char* triggerText, int64_t takenAt)
{
    GroupSettings& s = capture.settings[0];
    // A non-empty source means group 0 held a file's samples: the labels saved before that file go
    // back before the box's settings replace the file's.
    if (!s.source.empty()) {
        std::memcpy(capture.groups[0].primaryLabels, s.ownPrimary, sizeof s.ownPrimary);
        std::memcpy(capture.groups[0].secondaryLabels, s.ownSecondary, sizeof s.ownSecondary);
    }
    s.rateCode = rateCode;
    // Clearing the period lets the rate code time the group again.
    s.periodNs = 0;
    s.triggerMask = triggerMask;
    s.triggerValue = triggerValue;
    std::memset(s.triggerText, 0, sizeof s.triggerText);
    // strncpy into the zeroed buffer with one byte held back always leaves a terminator; a null
    // triggerText stores an empty text.
    std::strncpy(s.triggerText, triggerText ? triggerText : "", sizeof s.triggerText - 1);
    s.takenAt = takenAt;
    s.known = true;
    s.source.clear();
}

void SetOpenedFileSettings(Capture& capture, int group, int64_t periodNs, const std::string& fileName)
{
    // A group other than 0 or 1, or a period of zero or less, leaves the settings as they were.
    if (group < 0 || group >= LATimedGroups || periodNs <= 0)
        return;
    GroupSettings s;
    // The rate item of that period, for readers that know only rate codes; the period rules.
    for (int i = 0; i < RateItemCount; ++i)
        if (RateTable[i].periodNs == periodNs)
            s.rateCode = RateTable[i].code;
    // When no rate item has this period, e.g. one only a resampled simulation file uses, the
    // default item's code is stored; periodNs still times the group.
    if (RateIndexOfCode(s.rateCode) < 0 || RateTable[RateIndexOfCode(s.rateCode)].periodNs != periodNs)
        s.rateCode = RateTable[DefaultRateItem].code;
    s.periodNs = periodNs;
    // All eight pattern positions are don't-care, copied with the terminator.
    std::memcpy(s.triggerText, "XXXXXXXX", sizeof s.triggerText);
    s.known = true;
    s.source = fileName;
    const GroupSettings& was = capture.settings[group];
    // Labels are saved only on the first file: when the group already holds a file, the labels
    // saved then carry over, not the file's labels now shown.
    if (!was.source.empty()) {
        std::memcpy(s.ownPrimary, was.ownPrimary, sizeof s.ownPrimary);
        std::memcpy(s.ownSecondary, was.ownSecondary, sizeof s.ownSecondary);
    } else {
        std::memcpy(s.ownPrimary, capture.groups[group].primaryLabels, sizeof s.ownPrimary);
        std::memcpy(s.ownSecondary, capture.groups[group].secondaryLabels, sizeof s.ownSecondary);
    }
    capture.settings[group] = s;
}

namespace {

void PutLE64(uint8_t* p, int64_t v)
{
    // Byte i holds bits 8i..8i+7, least significant first; going through uint64_t keeps a negative
    // value's bits.
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(uint64_t(v) >> (8 * i));
}

int64_t GetLE64(const uint8_t* p)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= uint64_t(p[i]) << (8 * i);
    return int64_t(u);
}

// At most `limit` bytes of UTF-8 text, never ending inside a character.
size_t Utf8Prefix(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    size_t n = limit;
    // text[n] is the first byte past the cut; while it is a continuation byte the cut steps back.
    // E.g. limit 60 with a 3-byte character at 59..61: text[60] is a continuation byte, n becomes
    // 59, text[59] is a lead byte, so 59 bytes are kept.
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

void WriteSettingsBlock(const Capture& capture, uint8_t* header)
{
    uint8_t* p = header + LASettingsOffset;
    // Clearing bytes 38..255 first leaves no bytes of an earlier block behind the end tag, and
    // supplies the 0 that ends the block.
    std::memset(p, 0, size_t(LAHeaderSize - LASettingsOffset));
    std::memcpy(p, LASettingsMarker, 4);
    p += 4;
    *p++ = LASettingsVersion;
    // Every record fits: per group at most 3 + 4 + 10 + 10 + 10 + 62 = 99 bytes, so the block
    // takes at most 5 + 2 × 99 + 1 = 204 of the 218 bytes.
    auto record = [&p](uint8_t tag, const uint8_t* bytes, uint8_t n) {
        *p++ = tag;
        *p++ = n;
        std::memcpy(p, bytes, n);
        p += n;
    };
    // Group 0's records first, under the tags every reader of the block knows; a group whose
    // settings are not known writes none.
    for (int g = 0; g < LATimedGroups; ++g) {
        const GroupSettings& s = capture.settings[g];
        if (!s.known)
            continue;
        const uint8_t extra = g == 0 ? 0 : LATagBackup;
        record(LATagRate | extra, &s.rateCode, 1);
        const uint8_t trigger[2] = {s.triggerMask, s.triggerValue};
        record(LATagTrigger | extra, trigger, 2);
        // strnlen stops at 8 bytes even without a terminator.
        const size_t textLength = strnlen(s.triggerText, sizeof s.triggerText - 1);
        record(LATagTriggerText | extra, reinterpret_cast<const uint8_t*>(s.triggerText), uint8_t(textLength));
        uint8_t when[8];
        PutLE64(when, s.takenAt);
        record(LATagTakenAt | extra, when, 8);
        if (s.periodNs > 0) {
            uint8_t period[8];
            PutLE64(period, s.periodNs);
            record(LATagPeriod | extra, period, 8);
        }
        const size_t sourceLength = Utf8Prefix(s.source, LASourceBytes);
        if (sourceLength > 0)
            record(LATagSource | extra, reinterpret_cast<const uint8_t*>(s.source.data()), uint8_t(sourceLength));
    }
    *p = LATagEnd;
}

// Reads the settings block into the two groups' settings: `found[g]` tells whether group g had
// a rate code of the table. False when the header carries no block we can read whole.
bool ReadSettingsBlock(const uint8_t* header, GroupSettings (&out)[LATimedGroups], bool (&found)[LATimedGroups])
{
    const uint8_t* p = header + LASettingsOffset;
    const uint8_t* end = header + LAHeaderSize;
    // The marker and a version of at least 1 are needed; any higher version is read too, its
    // unknown tags skipped.
    if (std::memcmp(p, LASettingsMarker, 4) != 0 || p[4] < 1)
        return false;
    p += 5;
    // Reading stops at the end tag or when fewer than two bytes remain for a tag and length.
    while (end - p >= 2 && p[0] != LATagEnd) {
        const uint8_t tag = p[0], n = p[1];
        p += 2;
        if (n > end - p)
            return false; // a record running past the header: not a block we wrote
        // Tags of neither group (a later version's) are stepped over like any unknown one.
        const int g = (tag & 0xF0) == LATagBackup ? 1 : (tag & 0xF0) == 0 ? 0 : -1;
        GroupSettings* s = g < 0 ? nullptr : &out[g];
        const uint8_t base = tag & 0x0F;
        if (!s) {
        } else if (base == LATagRate && n == 1) {
            s->rateCode = p[0];
            found[g] = RateIndexOfCode(p[0]) >= 0;
        } else if (base == LATagTrigger && n == 2) {
            s->triggerMask = p[0];
            s->triggerValue = p[1];
        } else if (base == LATagTriggerText && n >= 1 && n <= 8) {
            char text[9] = "XXXXXXXX";
            // A shorter pattern is padded on the left, as the trigger box pads what is typed.
            for (int i = 0; i < n; ++i)
                text[8 - n + i] = p[i] == '0' || p[i] == '1' ? char(p[i]) : 'X';
            std::memcpy(s->triggerText, text, sizeof text);
        } else if (base == LATagTakenAt && n == 8) {
            s->takenAt = GetLE64(p);
        } else if (base == LATagPeriod && n == 8) {
            const int64_t period = GetLE64(p);
            // Beyond a second a sample, or not positive: not a period this program writes.
            s->periodNs = period > 0 && period <= 1000000000 ? period : 0;
        } else if (base == LATagSource && n >= 1) {
            s->source.assign(reinterpret_cast<const char*>(p), n);
        }
        p += n;
    }
    return true;
}

} // namespace

void StoreToLAImage(const Capture& capture, uint8_t* out)
{
    // The held header passes through as it is; the settings block, when written, replaces bytes
    // 38..255.
    std::memcpy(out, capture.header, LAHeaderSize);
    if (capture.settings[0].known || capture.settings[1].known)
        WriteSettingsBlock(capture, out);
    PutInt32LE(out + LAFileCountOffset, capture.sampleCount);
    std::memcpy(out + LAFileGroupsOffset, capture.groups, sizeof capture.groups);
    std::memcpy(out + LAFileSamplesOffset, capture.samples, LASamplesSize);
}

bool StoreFromLAImage(Capture& capture, const uint8_t* data, size_t size)
{
    // Checked before anything is written, so a short image leaves the store as it was.
    if (size < size_t(LAFileSize))
        return false;
    // Make the groups safe before any of them reaches the store.
    auto groups = std::make_unique<LAGroup[]>(LAPageCount);
    std::memcpy(groups.get(), data + LAFileGroupsOffset, sizeof(LAGroup) * LAPageCount);
    for (int i = 0; i < LAPageCount; ++i) {
        LAGroup& g = groups[i];
        for (int ch = 0; ch < 8; ++ch) {
            ClampName(g.primaryLabels[ch].name);
            ClampName(g.secondaryLabels[ch].name);
        }
        ClampName(g.primaryName);
        ClampName(g.secondaryName);
        g.rowUnit = std::clamp<int32_t>(g.rowUnit, 0, LAMaxRowUnit);
        g.rowHeight = std::clamp<int32_t>(g.rowHeight, 0, LAMaxRowHeight);
        // rowTop's bound is six rows of the largest height, 600000.
        g.rowTop = std::clamp<int32_t>(g.rowTop, 0, LAPageCount * LAMaxRowHeight);
    }
    std::memcpy(capture.header, data, LAHeaderSize);
    GroupSettings read[LATimedGroups];
    bool found[LATimedGroups] = {};
    // An unreadable block clears both flags, so values read before the failure are dropped.
    if (!ReadSettingsBlock(capture.header, read, found))
        found[0] = found[1] = false;
    for (int g = 0; g < LATimedGroups; ++g) {
        if (found[g]) {
            read[g].known = true;
            // The labels a file's group had before are not in the file: it gets the start ones back.
            if (!read[g].source.empty())
                DefaultLabels(g, read[g].ownPrimary, read[g].ownSecondary);
            capture.settings[g] = read[g];
        } else {
            // Unknown: timed by the selector, as files without the block always were.
            GroupSettings unknown;
            unknown.rateCode = capture.settings[g].rateCode;
            capture.settings[g] = unknown;
        }
    }
    // A negative count becomes 0, and one over 32768 becomes 32768.
    capture.sampleCount = std::clamp<int32_t>(GetInt32LE(data + LAFileCountOffset), 0, LAPageSize);
    std::memcpy(capture.groups, groups.get(), sizeof capture.groups);
    std::memcpy(capture.samples, data + LAFileSamplesOffset, LASamplesSize);
    return true;
}
