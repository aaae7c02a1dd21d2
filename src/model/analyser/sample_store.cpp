#include "model/analyser/sample_store.h"

#include "base/le_bytes.h"
#include "model/analyser/trigger.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>


namespace {

void SetName(uint8_t (&name)[1 + LANameBytes], const char* text)
{
    std::memset(name, 0, sizeof name);
    size_t n = std::min<size_t>(std::strlen(text), LANameBytes);
    name[0] = uint8_t(n);
    std::memcpy(name + 1, text, n);
}

void SetLabel(ChannelLabel& l, const char* prefix, int channel, int32_t colour)
{
    char text[16];
    size_t n = std::strlen(prefix);
    std::memcpy(text, prefix, n);
    text[n] = char('0' + channel);
    text[n + 1] = 0;
    SetName(l.Name, text);
    l.InUse = 1;
    l.Colour = colour;
}

constexpr int32_t Red = 0x0000FF, Yellow = 0x00FFFF;
constexpr int32_t ChannelColours[8] = {0x0000FF, 0x000080, 0x00FFFF, 0x008000,
                                       0xFF0000, 0x800080, 0x008080, 0xFFFFFF};
constexpr char HeaderText[] = "Logic analyzer TREL file for VESKARO";
static_assert(sizeof HeaderText - 1 == 36);

void ClampName(uint8_t* name)
{
    if (name[0] > LANameBytes)
        name[0] = LANameBytes;
}

} // namespace

void InitLAGroups(Capture& capture)
{
    std::memset(capture.groups, 0, sizeof capture.groups);
    LAGroup& live = capture.groups[0];
    LAGroup& backup = capture.groups[1];
    for (int ch = 0; ch < 8; ++ch) {
        SetLabel(live.PrimaryLabels[ch], "LA.", ch, Red);
        SetLabel(live.SecondaryLabels[ch], "LA.", ch, ChannelColours[ch]);
        SetLabel(backup.PrimaryLabels[ch], "Backup.", ch, Yellow);
    }
    live.RowUnit = 15;
    live.RowTop = 25;
    live.Bus = 0;
    live.RowHeight = ComputeRowHeight(live.RowUnit, live.Bus);
    SetName(live.PrimaryName, "LA");
    SetName(live.SecondaryName, "LA");
    live.Colour = Red;

    backup.FlagA = backup.FlagB = 1;
    backup.Bus = 1;
    backup.RowUnit = 15;
    backup.RowTop = 25;
    backup.RowHeight = ComputeRowHeight(backup.RowUnit, backup.Bus);
    SetName(backup.PrimaryName, "Backup");
    backup.Colour = Yellow;

    for (int g = 2; g < LAPageCount; ++g)
        capture.groups[g].RowHeight = 166;

    std::memset(capture.header, 0, sizeof capture.header);
    capture.header[0] = 37;
    std::memcpy(capture.header + 1, HeaderText, 36);
    capture.header[37] = 0x1A;
    capture.sampleCount = LAPageSize;
}

const ChannelLabel& SelectedLabel(const Capture& capture, int group, int channel)
{
    const LAGroup& g = capture.groups[group];
    return UsesPrimary(g) ? g.PrimaryLabels[channel] : g.SecondaryLabels[channel];
}

const uint8_t* SelectedName(const Capture& capture, int group)
{
    const LAGroup& g = capture.groups[group];
    return UsesPrimary(g) ? g.PrimaryName : g.SecondaryName;
}

int32_t GroupColour(const Capture& capture, int group) { return capture.groups[group].Colour; }
int32_t ChannelColour(const Capture& capture, int group, int channel)
{
    return SelectedLabel(capture, group, channel).Colour;
}

int32_t ComputeRowHeight(int32_t rowUnit, uint8_t bus)
{
    int64_t unit = rowUnit;
    int64_t h = bus == 1 ? unit + 10 : int64_t(std::llround(double(unit) * 8 * 1.3)) + 10;
    return int32_t(std::clamp<int64_t>(h, 0, LAMaxRowHeight));
}

void CopyGroupToBackup(Capture& capture, int source)
{
    if (source < 0 || source > 4)
        return;
    std::memmove(capture.samples + LAPageSize, capture.samples + source * LAPageSize, LAPageSize);
    const LAGroup& s = capture.groups[source];
    LAGroup& b = capture.groups[1];
    b.FlagA = s.FlagA;
    b.FlagB = s.FlagB;
    std::memcpy(b.PrimaryLabels, s.PrimaryLabels, sizeof b.PrimaryLabels);
    std::memcpy(b.SecondaryLabels, s.SecondaryLabels, sizeof b.SecondaryLabels);
    b.Bus = s.Bus;
    std::memcpy(b.PrimaryName, s.PrimaryName, sizeof b.PrimaryName);
    std::memcpy(b.SecondaryName, s.SecondaryName, sizeof b.SecondaryName);
    b.Colour = s.Colour;
    b.RowHeight = ComputeRowHeight(b.RowUnit, b.Bus);
}

int CaptureRateIndex(const Capture& capture)
{
    const int index = RateIndexOfCode(capture.rateCode);
    return index < 0 ? DefaultRateItem : index;
}

int64_t CapturePeriodNs(const Capture& capture) { return SamplePeriodNs(CaptureRateIndex(capture)); }

void SetCaptureSettings(Capture& capture, uint8_t rateCode, uint8_t triggerMask, uint8_t triggerValue,
                        const char* triggerText, int64_t takenAt)
{
    capture.rateCode = rateCode;
    capture.triggerMask = triggerMask;
    capture.triggerValue = triggerValue;
    std::memset(capture.triggerText, 0, sizeof capture.triggerText);
    std::strncpy(capture.triggerText, triggerText ? triggerText : "", sizeof capture.triggerText - 1);
    capture.takenAt = takenAt;
    capture.settingsKnown = true;
}

namespace {

void WriteSettingsBlock(const Capture& capture, uint8_t* header)
{
    uint8_t* p = header + LASettingsOffset;
    std::memset(p, 0, size_t(LAHeaderSize - LASettingsOffset));
    std::memcpy(p, LASettingsMarker, 4);
    p += 4;
    *p++ = LASettingsVersion;
    auto record = [&p](uint8_t tag, const uint8_t* bytes, uint8_t n) {
        *p++ = tag;
        *p++ = n;
        std::memcpy(p, bytes, n);
        p += n;
    };
    record(LATagRate, &capture.rateCode, 1);
    const uint8_t trigger[2] = {capture.triggerMask, capture.triggerValue};
    record(LATagTrigger, trigger, 2);
    const size_t textLength = strnlen(capture.triggerText, sizeof capture.triggerText - 1);
    record(LATagTriggerText, reinterpret_cast<const uint8_t*>(capture.triggerText), uint8_t(textLength));
    uint8_t when[8];
    for (int i = 0; i < 8; ++i)
        when[i] = uint8_t(uint64_t(capture.takenAt) >> (8 * i));
    record(LATagTakenAt, when, 8);
    *p = LATagEnd;
}

// True when the header carries a settings block with a rate code of the table; the settings
// are then set from it.
bool ReadSettingsBlock(Capture& capture, const uint8_t* header)
{
    const uint8_t* p = header + LASettingsOffset;
    const uint8_t* end = header + LAHeaderSize;
    if (std::memcmp(p, LASettingsMarker, 4) != 0 || p[4] < 1)
        return false;
    p += 5;
    bool haveRate = false;
    uint8_t rate = 0, mask = 0, value = 0;
    char text[9] = "XXXXXXXX";
    int64_t when = 0;
    while (end - p >= 2 && p[0] != LATagEnd) {
        const uint8_t tag = p[0], n = p[1];
        p += 2;
        if (n > end - p)
            return false; // a record running past the header: not a block we wrote
        if (tag == LATagRate && n == 1) {
            rate = p[0];
            haveRate = RateIndexOfCode(rate) >= 0;
        } else if (tag == LATagTrigger && n == 2) {
            mask = p[0];
            value = p[1];
        } else if (tag == LATagTriggerText && n >= 1 && n <= 8) {
            for (int i = 0; i < 8; ++i)
                text[i] = i < n && (p[i] == '0' || p[i] == '1') ? char(p[i]) : 'X';
            // A shorter pattern is padded on the left, as the trigger box pads what is typed.
            if (n < 8) {
                char padded[9] = "XXXXXXXX";
                std::memcpy(padded + 8 - n, text, n);
                std::memcpy(text, padded, 9);
            }
        } else if (tag == LATagTakenAt && n == 8) {
            uint64_t u = 0;
            for (int i = 0; i < 8; ++i)
                u |= uint64_t(p[i]) << (8 * i);
            when = int64_t(u);
        }
        p += n;
    }
    if (!haveRate)
        return false;
    SetCaptureSettings(capture, rate, mask, value, text, when);
    return true;
}

} // namespace

void StoreToLAImage(const Capture& capture, uint8_t* out)
{
    std::memcpy(out, capture.header, LAHeaderSize);
    if (capture.settingsKnown)
        WriteSettingsBlock(capture, out);
    PutInt32LE(out + LAFileCountOffset, capture.sampleCount);
    std::memcpy(out + LAFileGroupsOffset, capture.groups, sizeof capture.groups);
    std::memcpy(out + LAFileSamplesOffset, capture.samples, LASamplesSize);
}

bool StoreFromLAImage(Capture& capture, const uint8_t* data, size_t size)
{
    if (size < size_t(LAFileSize))
        return false;
    // Make the groups safe before any of them reaches the store.
    auto groups = std::make_unique<LAGroup[]>(LAPageCount);
    std::memcpy(groups.get(), data + LAFileGroupsOffset, sizeof(LAGroup) * LAPageCount);
    for (int i = 0; i < LAPageCount; ++i) {
        LAGroup& g = groups[i];
        for (int ch = 0; ch < 8; ++ch) {
            ClampName(g.PrimaryLabels[ch].Name);
            ClampName(g.SecondaryLabels[ch].Name);
        }
        ClampName(g.PrimaryName);
        ClampName(g.SecondaryName);
        g.RowUnit = std::clamp<int32_t>(g.RowUnit, 0, LAMaxRowUnit);
        g.RowHeight = std::clamp<int32_t>(g.RowHeight, 0, LAMaxRowHeight);
        g.RowTop = std::clamp<int32_t>(g.RowTop, 0, LAPageCount * LAMaxRowHeight);
    }
    std::memcpy(capture.header, data, LAHeaderSize);
    if (!ReadSettingsBlock(capture, capture.header)) {
        capture.settingsKnown = false;
        capture.triggerMask = capture.triggerValue = 0;
        std::memcpy(capture.triggerText, "XXXXXXXX", sizeof capture.triggerText);
        capture.takenAt = 0;
    }
    capture.sampleCount = std::clamp<int32_t>(GetInt32LE(data + LAFileCountOffset), 0, LAPageSize);
    std::memcpy(capture.groups, groups.get(), sizeof capture.groups);
    std::memcpy(capture.samples, data + LAFileSamplesOffset, LASamplesSize);
    return true;
}
