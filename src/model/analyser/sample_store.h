#pragma once
// The logic analyser's sample store and group records: plain bytes, no widgets, so the link's
// capture thread and the tests use it without a display.
#include "model/analyser/decoder_settings.h"

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the group records are little-endian byte images");

// Six pages of 32768 samples and one spare byte; page 0 holds the live capture, page 1 the backup.
constexpr int LAPageSize = 32768;
constexpr int LAPageCount = 6;
constexpr int LASamplesSize = LAPageCount * LAPageSize + 1;

constexpr int LANameBytes = 10; // characters of a channel or group name (code page 936 bytes)

// One channel's name and colour, byte for byte as the .LA file stores it.
struct ChannelLabel {
    uint8_t Name[1 + LANameBytes]; // length byte + 10 characters
    uint8_t InUse;                 // always written 1 for a used label, never tested
    int32_t Colour;                // 0x00BBGGRR
};
static_assert(sizeof(ChannelLabel) == 16);
static_assert(offsetof(ChannelLabel, InUse) == 11);
static_assert(offsetof(ChannelLabel, Colour) == 12);

// One group of eight channels (group g describes page g), byte for byte as the .LA file stores it.
struct LAGroup {
    uint8_t FlagA;                     // FlagA or FlagB set: primary labels and name are shown
    uint8_t FlagB;
    uint8_t Pad0[2];
    ChannelLabel PrimaryLabels[8];    // index = channel
    ChannelLabel SecondaryLabels[8];
    uint8_t Bus;                       // 1: drawn as one bus row; 0: eight channel rows
    uint8_t Pad1[3];
    int32_t Reserved;
    int32_t RowTop;                    // rewritten at every paint
    int32_t RowHeight;                 // hit area: RowUnit + 10 collapsed, round(RowUnit*8*1.3) + 10 expanded
    int32_t RowUnit;
    uint8_t PrimaryName[1 + LANameBytes];
    uint8_t SecondaryName[1 + LANameBytes];
    uint8_t Pad2[2];
    int32_t Colour;                    // bus row and bus label, 0x00BBGGRR
};
static_assert(sizeof(LAGroup) == 308);
static_assert(offsetof(LAGroup, PrimaryLabels) == 4);
static_assert(offsetof(LAGroup, SecondaryLabels) == 132);
static_assert(offsetof(LAGroup, Bus) == 260);
static_assert(offsetof(LAGroup, Reserved) == 264);
static_assert(offsetof(LAGroup, RowTop) == 268);
static_assert(offsetof(LAGroup, RowHeight) == 272);
static_assert(offsetof(LAGroup, RowUnit) == 276);
static_assert(offsetof(LAGroup, PrimaryName) == 280);
static_assert(offsetof(LAGroup, SecondaryName) == 291);
static_assert(offsetof(LAGroup, Colour) == 304);

// The 256 header bytes that a save writes and a load replaces.
constexpr int LAHeaderSize = 256;

// One capture: the sample pages, the valid count, the group records, the file header and the
// settings the capture held was taken with. The program owns one and hands it to the waveform
// window, the capture display and the file code.
struct Capture {
    uint8_t samples[LASamplesSize]{};
    // Valid samples in every page, 0..32768 (a loaded file's value is clamped to that range).
    int32_t sampleCount = LAPageSize;
    LAGroup groups[LAPageCount]{};
    uint8_t header[LAHeaderSize]{};

    // ---- how the capture held was taken ----
    // These describe the samples in page 0, never a start in progress: they change together,
    // only when a capture's upload lands whole or a .LA file is loaded. A start, a stop and a
    // failed capture leave them as they were.
    //
    // rateCode: the rate code (RateTable[].code, the byte sent with 0x08) of the capture held.
    // Every time shown or written for these samples (marker times, frequencies, file time
    // scales) is computed from it: see CaptureRateIndex and CapturePeriodNs.
    uint8_t rateCode = 0;
    // The trigger bytes of 0x08 and the normalised pattern they came from (channel 7 first).
    uint8_t triggerMask = 0, triggerValue = 0;
    char triggerText[9] = "XXXXXXXX";
    // When the samples were taken: seconds since 1970-01-01 UTC, 0 when not known.
    int64_t takenAt = 0;
    // False while nothing says how the samples were taken (program start, or a file without the
    // settings block). The waveform window then keeps rateCode at the rate its selector shows, as
    // such captures always were timed, so rateCode is always the rate to time the samples by.
    bool settingsKnown = false;
    // The protocol decoders that read page 0; a new capture keeps them.
    std::vector<DecoderStack> decoders;
};

// Rate table item of the capture's rate code (DefaultRateItem for a code not in the table).
int CaptureRateIndex(const Capture& capture);
// Time per sample of the capture held, in nanoseconds.
int64_t CapturePeriodNs(const Capture& capture);
// Records how the capture now in page 0 was taken (after its upload landed whole).
void SetCaptureSettings(Capture& capture, uint8_t rateCode, uint8_t triggerMask, uint8_t triggerValue,
                        const char* triggerText, int64_t takenAt);

// Sets the six group records, the header and the sample count to their start values.
void InitLAGroups(Capture& capture);

// Sample index of page group; noData is set (and 0 returned) at or past the sample count.
inline uint8_t ReadSample(const Capture& capture, int group, int32_t index, bool& noData)
{
    if (index < 0 || index >= capture.sampleCount || index >= LAPageSize || group < 0 || group >= LAPageCount) {
        noData = true;
        return 0;
    }
    noData = false;
    return capture.samples[group * LAPageSize + index];
}

// True when the group shows its primary labels and name.
inline bool UsesPrimary(const LAGroup& g) { return g.FlagA != 0 || g.FlagB != 0; }
const ChannelLabel& SelectedLabel(const Capture& capture, int group, int channel);
// Length-prefixed name record of the selected name.
const uint8_t* SelectedName(const Capture& capture, int group);

int32_t GroupColour(const Capture& capture, int group);
int32_t ChannelColour(const Capture& capture, int group, int channel);

// Upper bounds that keep row arithmetic far from overflow, whatever a file holds.
constexpr int32_t LAMaxRowUnit = 1000;
constexpr int32_t LAMaxRowHeight = 100000;
// RowHeight for a unit and bus flag, computed in 64 bits and clamped to 0..LAMaxRowHeight.
int32_t ComputeRowHeight(int32_t rowUnit, uint8_t bus);

// Page source over page 1 and group source's names, colours, flags and bus mode into group 1;
// group 1's RowHeight follows its new bus mode. source 0..4.
void CopyGroupToBackup(Capture& capture, int source);

// ---- the .LA file image -----------------------------------------------------------------------
constexpr int LAFileSize = LAHeaderSize + 4 + LAPageCount * int(sizeof(LAGroup)) + LASamplesSize;
static_assert(LAFileSize == 198717);
constexpr int LAFileCountOffset = LAHeaderSize;
constexpr int LAFileGroupsOffset = LAFileCountOffset + 4;
constexpr int LAFileSamplesOffset = LAFileGroupsOffset + LAPageCount * int(sizeof(LAGroup));
static_assert(LAFileSamplesOffset == 2108);

// The capture's settings travel in header bytes 38..255, which every reader copies through
// unchecked: the marker, a version byte, then tagged records (tag, length, bytes), ended by tag
// 0 or the header's end. A reader skips tags it does not know, so later versions can add some.
constexpr int LASettingsOffset = 38;
inline constexpr uint8_t LASettingsMarker[4] = {'T', 'L', 'S', 'B'};
constexpr uint8_t LASettingsVersion = 1;
enum LASettingsTag : uint8_t {
    LATagEnd = 0,
    LATagRate = 1,        // 1 byte: the rate code
    LATagTrigger = 2,     // 2 bytes: trigger mask, trigger value
    LATagTriggerText = 3, // 1..8 bytes: the normalised pattern
    LATagTakenAt = 4,     // 8 bytes: seconds since 1970 UTC, little-endian
};

// The whole store as the file holds it, into out[0..LAFileSize-1]. A capture whose settings are
// known writes them into the header's settings block; one whose settings are not known writes
// the header as it has it.
void StoreToLAImage(const Capture& capture, uint8_t* out);
// Replaces the whole store from a file image of `size` bytes; false (store unchanged) when fewer
// than LAFileSize bytes are given. Bytes past LAFileSize are ignored. The sample count is
// clamped to 0..32768, name lengths to 10, and the row fields to their bounds. A header with a
// settings block whose rate code is in the table sets the capture's settings; any other header
// leaves settingsKnown false (and rateCode as it was: the window times the samples by its
// selector, as it did before files carried settings).
bool StoreFromLAImage(Capture& capture, const uint8_t* data, size_t size);
