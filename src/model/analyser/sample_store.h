#pragma once
// The logic analyser's sample store and group records: plain bytes, no widgets, so the link's
// capture thread and the tests use it without a display.
#include "model/analyser/decoder_settings.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

static_assert(std::endian::native == std::endian::little,
              "the group records are little-endian byte images");

// Six pages of 32768 samples and one spare byte; page 0 holds the live capture, page 1 the backup.
constexpr int LAPageSize = 32768;
constexpr int LAPageCount = 6;
constexpr int LASamplesSize = LAPageCount * LAPageSize + 1;

constexpr int LANameBytes = 10; // characters of a channel or group name (code page 936 bytes)

// One channel's name and colour, byte for byte as the .LA file stores it.
struct ChannelLabel {
    uint8_t name[1 + LANameBytes]; // length byte + 10 characters
    uint8_t inUse;                 // always written 1 for a used label, never tested
    int32_t colour;                // 0x00BBGGRR
};
static_assert(sizeof(ChannelLabel) == 16);
static_assert(offsetof(ChannelLabel, inUse) == 11);
static_assert(offsetof(ChannelLabel, colour) == 12);

// One group of eight channels (group g describes page g), byte for byte as the .LA file stores it.
struct LAGroup {
    uint8_t flagA;                     // flagA or flagB set: primary labels and name are shown
    uint8_t flagB;
    uint8_t pad0[2];
    ChannelLabel primaryLabels[8];    // index = channel
    ChannelLabel secondaryLabels[8];
    uint8_t bus;                       // 1: drawn as one bus row; 0: eight channel rows
    uint8_t pad1[3];
    int32_t reserved;
    int32_t rowTop;                    // rewritten at every paint
    int32_t rowHeight;                 // hit area: rowUnit + 10 collapsed, round(rowUnit*8*1.3) + 10 expanded
    int32_t rowUnit;
    uint8_t primaryName[1 + LANameBytes];
    uint8_t secondaryName[1 + LANameBytes];
    uint8_t pad2[2];
    int32_t colour;                    // bus row and bus label, 0x00BBGGRR
};
static_assert(sizeof(LAGroup) == 308);
static_assert(offsetof(LAGroup, primaryLabels) == 4);
static_assert(offsetof(LAGroup, secondaryLabels) == 132);
static_assert(offsetof(LAGroup, bus) == 260);
static_assert(offsetof(LAGroup, reserved) == 264);
static_assert(offsetof(LAGroup, rowTop) == 268);
static_assert(offsetof(LAGroup, rowHeight) == 272);
static_assert(offsetof(LAGroup, rowUnit) == 276);
static_assert(offsetof(LAGroup, primaryName) == 280);
static_assert(offsetof(LAGroup, secondaryName) == 291);
static_assert(offsetof(LAGroup, colour) == 304);

// The 256 header bytes that a save writes and a load replaces.
constexpr int LAHeaderSize = 256;

// How one group's samples were taken. Every time shown, measured or written for a group comes
// from its own settings, never from another group's or from the rate selector.
struct GroupSettings {
    // rateCode: the rate code (RateTable[].code, the byte sent with 0x08) the samples were
    // taken at. periodNs, when not 0, is the period they were resampled at instead (a group
    // opened from a simulation file may use a period no rate item has).
    uint8_t rateCode = 0;
    int64_t periodNs = 0;
    // The trigger bytes of 0x08 and the normalised pattern they came from (channel 7 first).
    uint8_t triggerMask = 0, triggerValue = 0;
    char triggerText[9] = "XXXXXXXX";
    // When the samples were taken: seconds since 1970-01-01 UTC, 0 when not known.
    int64_t takenAt = 0;
    // False while nothing says how the samples were taken (program start, or a file without the
    // settings block). The waveform window then keeps group 0's rateCode at the rate its selector
    // shows, as such captures always were timed, and group 1 without settings is timed with
    // group 0; so the settings always give the period to time a group by.
    bool known = false;
    // Where the samples came from: empty for the box, else the name of the file they were
    // opened from (UTF-8, without its folder).
    std::string source;
    // While the group holds a file's samples: the channel labels it had before, which a capture
    // from the box brings back (the file's names belong to the file's samples).
    ChannelLabel ownPrimary[8]{}, ownSecondary[8]{};
};

// Groups that carry settings of their own: the main group (0) and the backup group (1).
constexpr int LATimedGroups = 2;

// One capture: the sample pages, the valid count, the group records, the file header and how
// each shown group's samples were taken. The program owns one and hands it to the waveform
// window, the capture display and the file code.
struct Capture {
    uint8_t samples[LASamplesSize]{};
    // Valid samples in every page, 0..32768 (a loaded file's value is clamped to that range).
    int32_t sampleCount = LAPageSize;
    LAGroup groups[LAPageCount]{};
    uint8_t header[LAHeaderSize]{};

    // How group 0's and group 1's samples were taken. They describe the samples held, never a
    // start in progress: group 0's change only when a capture's upload lands whole, a file is
    // opened into it or a .LA file is loaded; group 1's when the backup copy takes group 0's
    // with its samples, a file is opened into it or a .LA file is loaded. A start, a stop and a
    // failed capture leave them as they were.
    GroupSettings settings[LATimedGroups];
    // The protocol decoders that read page 0; a new capture keeps them.
    std::vector<DecoderStack> decoders;
};

// Rate table item of a group's rate code (DefaultRateItem for a code not in the table).
int CaptureRateIndex(const Capture& capture, int group = 0);
// Time per sample of a group's samples, in nanoseconds (group 0's for a group without settings
// of its own).
int64_t CapturePeriodNs(const Capture& capture, int group = 0);
// Records how the capture now in page 0 was taken (after its upload landed whole): from the box.
// A group that held a file's samples gets its own channel labels back.
void SetCaptureSettings(Capture& capture, uint8_t rateCode, uint8_t triggerMask, uint8_t triggerValue,
                        const char* triggerText, int64_t takenAt);
// Records that a group's samples were opened from a file, resampled at periodNs; the group's
// labels as they were before the first file are kept for the box's next capture.
void SetOpenedFileSettings(Capture& capture, int group, int64_t periodNs, const std::string& fileName);
// True when the two shown groups are timed at different periods.
bool GroupPeriodsDiffer(const Capture& capture);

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
inline bool UsesPrimary(const LAGroup& g) { return g.flagA != 0 || g.flagB != 0; }
const ChannelLabel& SelectedLabel(const Capture& capture, int group, int channel);
// Length-prefixed name record of the selected name.
const uint8_t* SelectedName(const Capture& capture, int group);

int32_t GroupColour(const Capture& capture, int group);
int32_t ChannelColour(const Capture& capture, int group, int channel);

// Upper bounds that keep row arithmetic far from overflow, whatever a file holds.
constexpr int32_t LAMaxRowUnit = 1000;
constexpr int32_t LAMaxRowHeight = 100000;
// rowHeight for a unit and bus flag, computed in 64 bits and clamped to 0..LAMaxRowHeight.
int32_t ComputeRowHeight(int32_t rowUnit, uint8_t bus);

// Page source over page 1 and group source's names, colours, flags and bus mode into group 1;
// group 1's rowHeight follows its new bus mode; group 1 takes group source's settings with its
// samples (source 0 or 1; pages 2..4 carry none, so the copy keeps group 1's). source 0..4.
void CopyGroupToBackup(Capture& capture, int source);

// ---- the .LA file image -----------------------------------------------------------------------
constexpr int LAFileSize = LAHeaderSize + 4 + LAPageCount * int(sizeof(LAGroup)) + LASamplesSize;
static_assert(LAFileSize == 198717);
constexpr int LAFileCountOffset = LAHeaderSize;
constexpr int LAFileGroupsOffset = LAFileCountOffset + 4;
constexpr int LAFileSamplesOffset = LAFileGroupsOffset + LAPageCount * int(sizeof(LAGroup));
static_assert(LAFileSamplesOffset == 2108);

// The groups' settings travel in header bytes 38..255, which every reader copies through
// unchecked: the marker, a version byte, then tagged records (tag, length, bytes), ended by tag
// 0 or the header's end. A reader skips tags it does not know, so later versions can add some.
// Group 0's records carry the tags below; group 1's the same tags plus LATagBackup.
constexpr int LASettingsOffset = 38;
inline constexpr uint8_t LASettingsMarker[4] = {'T', 'L', 'S', 'B'};
constexpr uint8_t LASettingsVersion = 1;
enum LASettingsTag : uint8_t {
    LATagEnd = 0,
    LATagRate = 1,        // 1 byte: the rate code
    LATagTrigger = 2,     // 2 bytes: trigger mask, trigger value
    LATagTriggerText = 3, // 1..8 bytes: the normalised pattern
    LATagTakenAt = 4,     // 8 bytes: seconds since 1970 UTC, little-endian
    LATagPeriod = 5,      // 8 bytes: the resampling period in ns, little-endian (only when set)
    LATagSource = 6,      // 1..LASourceBytes bytes: the file the samples came from (UTF-8)
    LATagBackup = 0x10,   // added to a tag: the record is group 1's
};
// The longest source name kept in the header (longer names are cut at a character's start).
constexpr int LASourceBytes = 60;

// The whole store as the file holds it, into out[0..LAFileSize-1]. The settings of each group
// whose settings are known go into the header's settings block; a capture with neither group's
// settings known writes the header as it has it.
void StoreToLAImage(const Capture& capture, uint8_t* out);
// Replaces the whole store from a file image of `size` bytes; false (store unchanged) when fewer
// than LAFileSize bytes are given. Bytes past LAFileSize are ignored. The sample count is
// clamped to 0..32768, name lengths to 10, and the row fields to their bounds. A header with a
// settings block sets the settings of each group it gives a rate code of the table; a group without them is left unknown (and its rateCode as
// it was: the window times its samples by the selector, as it did before files carried settings).
bool StoreFromLAImage(Capture& capture, const uint8_t* data, size_t size);
