/*
 * Writes sigrok session archives and reads them back, in memory through libzip. WriteSigrokSession
 * puts the groups' samples on one common period and zips a version, a metadata text and one sample
 * member into a buffer. Reading opens the archive from bytes or from a duplicated descriptor;
 * ReadHead checks the version and parses the metadata, SampleMembers lists the sample members, and
 * EachSample inflates them in order into a callback, stopping at MaxWaveSamples. ImportFromZip
 * resamples chosen channels onto the caller's period, while SurveyZip lists the channels and
 * measures the file's length and each channel's shortest pulse and cycle. Both add what they
 * inflate and keep to shared counters.
 */
#include "files/sigrok_session.h"

#include "files/read_error_text.h"

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <set>

namespace {

// Deleter for the archive: zip_discard closes it without writing anything back, which suits
// archives opened read-only.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
// Deleter for a member opened with zip_fopen.
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Turns a libzip error into the text ZipErrorText gives for its code.
std::string ZipReason(zip_error_t* e) { return ZipErrorText(zip_error_code_zip(e)); }

// A channel name as a metadata value: one line, no leading or trailing blanks, and the key file
// reader's escape character escaped.
std::string MetadataValue(const std::string& name)
{
    // Control characters and DEL become spaces, so the value stays on one metadata line: "a\tb"
    // becomes "a b".
    std::string s;
    for (unsigned char c : name)
        s += (c < ' ' || c == 0x7F) ? ' ' : char(c);
    const size_t a = s.find_first_not_of(' ');
    // A name of only blanks comes back empty, and the writer then names the channel D<n>.
    if (a == std::string::npos)
        return {};
    s = s.substr(a, s.find_last_not_of(' ') - a + 1);
    std::string out;
    // Each backslash is doubled; ParseMetadata reads "\x" back as x, so "a\b" is written "a\\b"
    // and read back as "a\b".
    for (char c : s) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

namespace {
// The largest sample data a session is written with (groups of very different periods).
constexpr int64_t MaxSessionSamplesBytes = int64_t(64) << 20;
} // namespace

// Integer hertz from a period in ns, in the largest unit that divides it exactly: 20 ns gives
// 50000000, "50 MHz"; 3 ns gives 333333333, "333333333 Hz". A period of zero or less counts as 1
// ns, "1 GHz".
std::string SigrokRateText(int64_t periodNs)
{
    const int64_t hz = 1000000000 / std::max<int64_t>(periodNs, 1);
    if (hz % 1000000000 == 0)
        return std::to_string(hz / 1000000000) + " GHz";
    if (hz % 1000000 == 0)
        return std::to_string(hz / 1000000) + " MHz";
    if (hz % 1000 == 0)
        return std::to_string(hz / 1000) + " kHz";
    return std::to_string(hz) + " Hz";
}

// Each group gives one byte per sample, its eight channels, so a unit holds one byte per group;
// `out` receives the whole archive, and `error` a reason when false is returned.
bool WriteSigrokSession(const std::vector<SampleGroup>& groups, int32_t count, int64_t periodNs,
                        std::vector<uint8_t>& out, std::string& error)
{
    count = std::max<int32_t>(count, 0);
    const int probes = int(groups.size()) * 8;
    // With no groups there are no probes, but the unit is still kept at one byte.
    const int unitsize = std::max(1, (probes + 7) / 8);
    // A session has one sample rate: groups at different periods are written at the finest
    // period that divides them all, each sample held for as many as its own period covers.
    std::vector<int64_t> periods;
    // gcd(0, x) is x, so the first period seeds the search. Periods 10 and 25 give a common period
    // of 5, with each sample repeated 2 and 5 times.
    int64_t common = 0;
    for (const SampleGroup& g : groups) {
        // A group with no period of its own takes the period passed in.
        periods.push_back(std::max<int64_t>(g.periodNs > 0 ? g.periodNs : periodNs, 1));
        common = std::gcd(common, periods.back());
    }
    // Only reached with no groups, where no period was gathered.
    if (common == 0)
        common = std::max<int64_t>(periodNs, 1);
    periodNs = common;
    int64_t total = 0;
    for (int64_t p : periods)
        total = std::max(total, int64_t(count) * (p / common));
    if (groups.empty())
        total = count;
    // Refuses archives whose sample member would pass 64 MiB, before anything is allocated.
    if (total * unitsize > MaxSessionSamplesBytes) {
        error = "两组的采样周期相差太大, 合写一个会话要 " + std::to_string(total) + " 个采样";
        return false;
    }

    std::string metadata = "[device 1]\ncapturefile=logic-1\ntotal probes=" + std::to_string(probes)
                           + "\nsamplerate=" + SigrokRateText(periodNs) + "\ntotal analog=0\n";
    std::set<std::string> names;
    // Names are made unique: a second "clk" at group 1, channel 0 becomes "clk_8", and the suffix
    // is added again until the name is unused.
    for (size_t g = 0; g < groups.size(); ++g)
        for (int ch = 0; ch < 8; ++ch) {
            std::string name = MetadataValue(groups[g].channelNames[ch]);
            if (name.empty())
                name = "D" + std::to_string(g * 8 + size_t(ch));
            // Decoders pick channels by name; two of one name could not both be picked.
            while (!names.insert(name).second)
                name += "_" + std::to_string(g * 8 + size_t(ch));
            // Probe keys count from 1, channel numbers from 0.
            metadata += "probe" + std::to_string(g * 8 + size_t(ch) + 1) + "=" + name + "\n";
        }
    metadata += "unitsize=" + std::to_string(unitsize) + "\n";

    // Byte g of each unit belongs to group g.
    std::vector<uint8_t> logic(size_t(total) * size_t(unitsize), 0);
    for (size_t g = 0; g < groups.size(); ++g) {
        const int64_t repeat = periods[g] / common;
        for (int64_t j = 0; j < total; ++j) {
            // Past the group's last sample its last value holds.
            const int64_t i = std::min<int64_t>(j / repeat, int64_t(count) - 1);
            logic[size_t(j) * size_t(unitsize) + g] = groups[g].samples[i];
        }
    }
    // The version member is this one byte, "2".
    static const char version[] = "2";

    // The archive is made in memory, so the caller writes it like any other file.
    zip_error_t ze;
    zip_error_init(&ze);
    // An empty source in memory that the archive is written into.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!buffer) {
        error = ZipReason(&ze);
        zip_error_fini(&ze);
        return false;
    }
    // ZIP_TRUNCATE starts an empty archive; should opening fail, the source is still ours and is
    // freed here.
    zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &ze);
    if (!za) {
        error = ZipReason(&ze);
        zip_error_fini(&ze);
        zip_source_free(buffer);
        return false;
    }
    zip_error_fini(&ze);
    // Keeps a reference so the buffer survives zip_close and can be read back below.
    zip_source_keep(buffer); // still ours after zip_close
    // Freep is 0, so libzip does not copy the bytes: version, metadata and logic must outlive
    // zip_close, which they do as locals. If adding fails, the unclaimed source is freed here.
    auto add = [&](const char* name, const void* data, size_t size) {
        zip_source_t* s = zip_source_buffer(za, data, size, 0);
        if (!s)
            return false;
        if (zip_file_add(za, name, s, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(s);
            return false;
        }
        return true;
    };
    // Stops at the first member that cannot be added.
    bool ok = add("version", version, 1) && add("metadata", metadata.data(), metadata.size())
              && add("logic-1-1", logic.data(), logic.size());
    if (!ok) {
        error = ZipErrorText(zip_error_code_zip(zip_get_error(za)));
        zip_discard(za);
        zip_source_free(buffer);
        return false;
    }
    // zip_close is where the archive is actually written into the buffer.
    if (zip_close(za) < 0) {
        error = ZipErrorText(zip_error_code_zip(zip_get_error(za)));
        zip_discard(za);
        zip_source_free(buffer);
        return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    // Reads the finished archive back: its size from a stat of the buffer, then every byte in one
    // read.
    ok = zip_source_stat(buffer, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(buffer) == 0;
    if (ok) {
        out.resize(size_t(st.size));
        ok = zip_source_read(buffer, out.data(), st.size) == zip_int64_t(st.size);
        zip_source_close(buffer);
    }
    if (!ok)
        error = ZipErrorText(zip_error_code_zip(zip_source_error(buffer)));
    // Drops the reference kept above, on success and on failure alike.
    zip_source_free(buffer);
    return ok;
}

// ---- reading ----------------------------------------------------------------------------------

namespace {

// Records where and why, and returns false, so a caller can write return Fail(...).
bool Fail(ReadError& error, int line, std::string reason)
{
    error.line = line;
    error.reason = std::move(reason);
    return false;
}

// Trims spaces and tabs only; CR and LF stay.
std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// "1 MHz", "200 kHz", "1000000", "1.5 MHz" in hertz; 0 when it is none of these.
uint64_t ParseRate(const std::string& text)
{
    // A decimal number, then an optional k/K, M or G and an optional "Hz" or "hz": "1.5 MHz" gives
    // 1500000, "200k" 200000, "1 G" 1000000000. "5 kbps" and "2 mHz" leave text that is not Hz, so
    // they give 0.
    size_t i = 0;
    double v = 0;
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        v = v * 10 + (text[i++] - '0');
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, scale /= 10) {
            v += (text[i] - '0') * scale;
            digits = true;
        }
    }
    if (!digits)
        return 0;
    std::string unit = Trim(text.substr(i));
    double mult = 1;
    if (!unit.empty() && std::strchr("kKMG", unit[0]) != nullptr) {
        mult = unit[0] == 'G' ? 1e9 : unit[0] == 'M' ? 1e6 : 1e3;
        unit.erase(0, 1);
    }
    if (!unit.empty() && unit != "Hz" && unit != "hz")
        return 0;
    const double hz = v * mult;
    // Rounds to the nearest hertz; anything below 1 Hz or from 1e15 Hz up gives 0.
    return hz >= 1 && hz < 1e15 ? uint64_t(hz + 0.5) : 0;
}

struct Metadata {
    std::string capturefile;
    int unitsize = 0;
    uint64_t rateHz = 0;
    std::map<int, std::string> probes; // probe number (1-based) -> name
    size_t analogCount = 0;              // analog channels, never read
    std::vector<std::string> analog;     // the first eight of their names
};

// Lines may end in LF, CR or CRLF. The test pos <= size also reads a last line with no line end;
// text ending in a line end yields one more, empty line, which is skipped.
bool ParseMetadata(const std::string& text, Metadata& md, ReadError& error)
{
    bool inDevice = false, found = false;
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(pos, end - pos));
        ++lineNo;
        pos = end + 1;
        // A CRLF pair counts as one line, so the line numbers in errors stay right.
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
        if (line.empty() || line[0] == '#')
            continue;
        // A device section that opens after capturefile was found is not read, so only the first
        // device's keys count.
        if (line[0] == '[') {
            if (line.back() != ']')
                return Fail(error, lineNo, "metadata 中的节名错误: " + line);
            // Only the first device is read.
            inDevice = !found && line.rfind("[device ", 0) == 0;
            continue;
        }
        // Every other line must be key=value, even outside the device section, or the file is
        // refused.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            return Fail(error, lineNo, "metadata 中无法识别: " + line);
        if (!inDevice)
            continue;
        const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        if (key == "capturefile") {
            md.capturefile = value;
            found = true;
        } else if (key == "unitsize") {
            // atoi gives 0 for text that is not a number, which the range check then refuses.
            md.unitsize = std::atoi(value.c_str());
            if (md.unitsize < 1 || md.unitsize > 8)
                return Fail(error, lineNo, "unitsize 错误: " + value);
        } else if (key == "samplerate") {
            md.rateHz = ParseRate(value);
            if (md.rateHz == 0)
                return Fail(error, lineNo, "采样率错误: " + value);
        } else if (key.rfind("probe", 0) == 0 && key.size() > 5
                   && std::all_of(key.begin() + 5, key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            // Only keys of "probe" followed by digits reach here, and their numbers must lie in
            // 1..64.
            const int n = std::atoi(key.c_str() + 5);
            if (n < 1 || n > 64)
                return Fail(error, lineNo, "通道号错误: " + key);
            std::string name;
            // "\s" becomes a space and "\x" becomes x; a backslash at the very end is kept as it
            // is.
            for (size_t i = 0; i < value.size(); ++i) {
                if (value[i] == '\\' && i + 1 < value.size()) {
                    const char e = value[++i];
                    name += e == 's' ? ' ' : e;
                } else {
                    name += value[i];
                }
            }
            // A probe number given twice keeps the later name.
            md.probes[n] = name;
        } else if (key.rfind("analog", 0) == 0 && key.size() > 6
                   && std::all_of(key.begin() + 6, key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            // Every analog key is counted, but only the first eight names are kept, cut to
            // MaxWaveNameBytes bytes.
            if (md.analogCount++ < 8)
                md.analog.push_back(value.substr(0, MaxWaveNameBytes));
        }
    }
    if (md.capturefile.empty())
        return Fail(error, 0, "metadata 中没有 capturefile");
    if (md.unitsize == 0)
        return Fail(error, 0, "metadata 中没有 unitsize");
    if (md.probes.empty())
        return Fail(error, 0, "文件中没有逻辑通道");
    return true;
}

// Members other than the samples are small: their sizes are checked before anything is
// inflated, and no more than that is ever read.
constexpr size_t MaxVersionBytes = 64, MaxMetadataBytes = 64 * 1024;

// The size comes from the archive's directory and is checked before anything is inflated; exactly
// that many bytes are asked for. Both counters grow even when the read comes up short.
bool ReadWhole(zip_t* za, const char* name, std::string& out, size_t limit, WaveReadCounters& counters)
{
    zip_stat_t st;
    if (zip_stat(za, name, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > limit)
        return false;
    std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen(za, name, 0));
    if (!f)
        return false;
    out.resize(size_t(st.size));
    const bool ok = zip_fread(f.get(), out.data(), st.size) == zip_int64_t(st.size);
    counters.bytesRead += st.size;
    counters.bytesKept += st.size;
    return ok;
}

bool Cancelled(const WaveReadControl& control, ReadError& error)
{
    // Fail returns false, so !Fail is true: when cancelled, the reason is recorded and true
    // returned.
    return control.cancel && control.cancel->load() && !Fail(error, 0, "已取消");
}

// The version and the metadata, checked; what they cost is counted.
bool ReadHead(zip_t* za, Metadata& md, ReadError& error, WaveReadCounters& counters)
{
    std::string version, metadataText;
    zip_stat_t vst;
    // Checked apart from ReadWhole, which only reports false, so that a member too large is told
    // from one missing.
    if (zip_stat(za, "version", 0, &vst) == 0 && (vst.valid & ZIP_STAT_SIZE) && vst.size > MaxVersionBytes)
        return Fail(error, 0, "不是sigrok会话文件: version 太大");
    if (!ReadWhole(za, "version", version, MaxVersionBytes, counters))
        return Fail(error, 0, "不是sigrok会话文件: 缺少 version");
    // "2\r\n" becomes "2": Trim removes spaces and tabs, then the loop strips the line end.
    version = Trim(version);
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r'))
        version.pop_back();
    if (version != "1" && version != "2")
        return Fail(error, 0, "不支持的sigrok会话文件版本: " + version);
    zip_stat_t mst;
    if (zip_stat(za, "metadata", 0, &mst) == 0 && (mst.valid & ZIP_STAT_SIZE) && mst.size > MaxMetadataBytes)
        return Fail(error, 0, "metadata 太大 (超过 " + std::to_string(MaxMetadataBytes / 1024) + " KB)");
    if (!ReadWhole(za, "metadata", metadataText, MaxMetadataBytes, counters))
        return Fail(error, 0, "不是sigrok会话文件: 缺少 metadata");
    if (!ParseMetadata(metadataText, md, error)) {
        // The metadata's line number goes into the message and error.line is cleared, since the
        // line would not be a line of the archive.
        if (error.line > 0)
            error.reason = "metadata 第 " + std::to_string(error.line) + " 行: " + error.reason;
        error.line = 0;
        return false;
    }
    // Every probe must be a bit of the unit: unitsize 1 allows probe1 to probe8.
    for (const auto& [n, name] : md.probes)
        if (n > md.unitsize * 8)
            return Fail(error, 0, "通道 probe" + std::to_string(n) + " 超出 unitsize");
    return true;
}

// The members holding the samples, in order.
std::vector<std::string> SampleMembers(zip_t* za, const Metadata& md)
{
    // Members "<capturefile>-1", "-2", ... up to the first gap, at most MaxWaveSamples names;
    // failing those, a member named just capturefile.
    std::vector<std::string> chunks;
    for (int k = 1; k <= MaxWaveSamples; ++k) {
        const std::string name = md.capturefile + "-" + std::to_string(k);
        if (zip_name_locate(za, name.c_str(), 0) < 0)
            break;
        chunks.push_back(name);
    }
    if (chunks.empty() && zip_name_locate(za, md.capturefile.c_str(), 0) >= 0)
        chunks.push_back(md.capturefile);
    return chunks;
}

// Hands the file's samples to `take` in order (its index, its unitsize bytes) until take says
// it has enough, the file ends, or MaxWaveSamples were handed: only those are ever inflated,
// however many the file claims to hold or however its rate spreads them. `handed` is how many
// were; `more` whether the file holds samples past them (only known when the limit stopped it).
bool EachSample(zip_t* za, const Metadata& md, const std::vector<std::string>& chunks, const WaveReadControl& control,
                WaveReadCounters& counters, ReadError& error,
                const std::function<bool(int64_t n, const uint8_t* sample)>& take, int64_t& handed, bool& more)
{
    const size_t unit = size_t(md.unitsize);
    // The cap in bytes: MaxWaveSamples whole units.
    const uint64_t most = uint64_t(MaxWaveSamples) * unit;
    uint64_t inflated = 0;
    // Room for 4096 samples; since the carry stays below one unit, each read can ask for at least
    // one byte.
    std::vector<uint8_t> buf(4096 * unit);
    counters.bytesKept += buf.size();
    size_t carry = 0; // bytes of a sample split across two reads
    handed = 0;
    more = false;
    bool taking = true;
    for (size_t c = 0; c < chunks.size() && taking; ++c) {
        const std::string& name = chunks[c];
        std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen(za, name.c_str(), 0));
        if (!f)
            return Fail(error, 0, "无法读取 " + name + ": " + ZipErrorText(zip_error_code_zip(zip_get_error(za))));
        while (taking) {
            if (Cancelled(control, error))
                return false;
            // Having inflated the cap, one more byte of this member, or a later member, shows the
            // file goes on.
            if (inflated >= most) {
                // Whether anything follows: one more byte of this member, or another member.
                uint8_t probe;
                more = zip_fread(f.get(), &probe, 1) > 0 || c + 1 < chunks.size();
                return true;
            }
            // Fills the buffer after the carried bytes, but not past the cap.
            const size_t ask = size_t(std::min<uint64_t>(buf.size() - carry, most - inflated));
            const zip_int64_t got = zip_fread(f.get(), buf.data() + carry, ask);
            if (got < 0)
                return Fail(error, 0, "无法读取 " + name + ": " + ZipErrorText(zip_error_code_zip(zip_file_get_error(f.get()))));
            // This member is done; the carry stays, so a sample split across two members is
            // joined.
            if (got == 0)
                break;
            inflated += uint64_t(got);
            counters.bytesRead += uint64_t(got);
            if (control.progress)
                control.progress(int(inflated * 100 / most));
            const size_t have = carry + size_t(got);
            const size_t whole = have / unit;
            // A take returning false ends both loops.
            for (size_t s = 0; s < whole && taking; ++s)
                taking = take(handed++, buf.data() + s * unit);
            carry = have - whole * unit;
            // The incomplete tail moves to the front for the next read to finish.
            std::memmove(buf.data(), buf.data() + whole * unit, carry);
        }
    }
    return true;
}

bool ImportFromZip(zip_t* za, int64_t periodNs, int32_t count, WaveImport& out, ReadError& error,
                   const WaveReadControl& control, const std::vector<WaveSignal>& chosen)
{
    WaveImport result;
    // What a refused file cost is told too, for whoever checks.
    struct Told {
        WaveImport& out;
        WaveReadCounters& counters;
        ~Told() { out.counters = counters; }
    } told{out, result.counters};
    Metadata md;
    if (!ReadHead(za, md, error, result.counters))
        return false;

    std::vector<int> bits; // the file's bit of each channel (-1: a probe it does not have)
    if (chosen.empty()) {
        // With no choice made, the first eight probes in number order; the map keeps them sorted.
        for (const auto& [n, name] : md.probes) {
            if (bits.size() == 8)
                break;
            result.names[bits.size()] = name;
            bits.push_back(n - 1);
        }
    } else {
        // Chosen ids are probe numbers as text; an id the file lacks maps to -1, a channel that
        // stays low.
        for (size_t k = 0; k < chosen.size() && k < size_t(MaxChosenSignals); ++k) {
            const int n = std::atoi(chosen[k].id.c_str());
            result.names[k] = chosen[k].name;
            bits.push_back(md.probes.count(n) ? n - 1 : -1);
        }
    }
    result.found = int(bits.size());
    // Logic and analog channels are counted together.
    result.declared = md.probes.size() + md.analogCount;
    if (md.rateHz)
        result.stepFs = int64_t(std::max<uint64_t>(1, 1000000000000000ull / md.rateHz));
    count = std::clamp<int32_t>(count, 0, MaxWaveSamples);
    result.samples.assign(size_t(count), 0);
    result.counters.bytesKept += size_t(count);

    // Sample i of ours stands at i * period; the file's sample j at j / rate. A file without a
    // rate is taken sample for sample.
    const __int128 num = md.rateHz ? __int128(std::max<int64_t>(periodNs, 1)) * md.rateHz : 1;
    const __int128 den = md.rateHz ? __int128(1000000000) : 1;
    auto fileIndex = [&](int32_t i) { return __int128(i) * num / den; };

    const std::vector<std::string> chunks = SampleMembers(za, md);
    if (chunks.empty())
        return Fail(error, 0, "缺少采样数据 " + md.capturefile + "-1");
    int32_t next = 0;
    __int128 want = fileIndex(0);
    uint8_t level = 0; // the file's last sample read, as our eight bits
    int64_t n = 0;
    bool more = false;
    // Index rises by one each call and want never falls, so every file sample sets the level, but
    // only those at want are stored. It returns false once all count samples are filled, which
    // stops inflating.
    auto take = [&](int64_t index, const uint8_t* p) {
        level = 0;
        for (size_t k = 0; k < bits.size(); ++k)
            if (bits[k] >= 0 && (p[bits[k] / 8] >> (bits[k] % 8) & 1))
                level = uint8_t(level | 1u << k);
        // Several of our samples may fall on one of the file's.
        while (next < count && want == index) {
            result.samples[size_t(next++)] = level;
            want = fileIndex(next);
        }
        return next < count;
    };
    // With count 0 nothing is inflated and an empty import succeeds.
    if (count > 0 && !EachSample(za, md, chunks, control, result.counters, error, take, n, more))
        return false;
    if (n == 0 && count > 0)
        return Fail(error, 0, "文件中没有采样");
    // Past what was read the last sample holds.
    if (next < count && more) {
        // Marked cut only when the cap stopped reading and the file went on; the note gives the
        // time of sample n when the rate is known.
        result.cut = true;
        std::string at;
        if (md.rateHz)
            at = ": 在 " + WaveTimeText(int64_t(__int128(n) * 1000000000000000 / md.rateHz)) + " 处截断";
        result.notes.push_back("只读入文件的前 " + std::to_string(n) + " 个采样" + at);
    }
    // Samples beyond what the file gave keep its last level.
    std::fill(result.samples.begin() + next, result.samples.end(), level);
    out = std::move(result);
    return true;
}

bool SurveyZip(zip_t* za, WaveSurvey& out, ReadError& error, const WaveReadControl& control, WaveReadCounters& counters)
{
    WaveSurvey result;
    Metadata md;
    if (!ReadHead(za, md, error, counters))
        return false;
    // Analog channels are reported as skipped; only their first eight names are known.
    result.declared = md.probes.size() + md.analogCount;
    result.skippedCount = md.analogCount;
    result.skipped = md.analog;
    result.skippedKind = "模拟通道";
    // One offered signal per probe, in number order; its id is the probe number, which
    // ImportFromZip reads back with atoi.
    for (const auto& [n, name] : md.probes) {
        WaveSignal s;
        s.name = name;
        s.id = std::to_string(n);
        result.offered.push_back(std::move(s));
    }
    const std::vector<std::string> chunks = SampleMembers(za, md);
    if (chunks.empty())
        return Fail(error, 0, "缺少采样数据 " + md.capturefile + "-1");
    // The length as the archive's directory gives it; nothing past the first samples is read.
    uint64_t bytes = 0;
    // Uncompressed sizes summed from the directory: the claimed length, without inflating past the
    // cap.
    for (const std::string& name : chunks) {
        zip_stat_t st;
        if (zip_stat(za, name.c_str(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            bytes += st.size;
    }
    const uint64_t total = bytes / uint64_t(md.unitsize);
    // How fast each channel changes, over the samples a read would take.
    struct Changes {
        // last and before are the two latest edges; pulse is the shortest gap between neighbouring
        // edges, cycle the shortest between an edge and the one two back. Edges at 10, 14 and 30
        // give pulse 4 and cycle 20.
        int64_t last = -1, before = -1, pulse = 0, cycle = 0;
    };
    std::vector<Changes> changes(result.offered.size());
    std::vector<int> bitOf;
    for (const auto& [n, name] : md.probes)
        bitOf.push_back(n - 1);
    std::vector<uint8_t> previous(size_t(md.unitsize));
    auto take = [&](int64_t index, const uint8_t* p) {
        for (size_t k = 0; k < bitOf.size(); ++k) {
            const int b = bitOf[k];
            const bool now = p[b / 8] >> (b % 8) & 1, was = previous[size_t(b / 8)] >> (b % 8) & 1;
            // Sample 0 has nothing before it, so it marks no edge.
            if (index == 0 || now == was)
                continue;
            Changes& c = changes[k];
            if (c.last >= 0 && (c.pulse == 0 || index - c.last < c.pulse))
                c.pulse = index - c.last;
            if (c.before >= 0 && (c.cycle == 0 || index - c.before < c.cycle))
                c.cycle = index - c.before;
            c.before = c.last;
            c.last = index;
        }
        // Kept whole, so every probe's bit can be compared next time.
        std::memcpy(previous.data(), p, previous.size());
        return true;
    };
    int64_t handed = 0;
    bool more = false;
    if (!EachSample(za, md, chunks, control, counters, error, take, handed, more))
        return false;
    if (handed == 0)
        return Fail(error, 0, "文件中没有采样");
    // The larger of the directory's count and what was read, plus one when more was seen: a
    // directory giving 3000000 bytes at unitsize 1 makes 3000000.
    const uint64_t samples = std::max<uint64_t>(total, uint64_t(handed) + (more ? 1 : 0));
    if (md.rateHz) {
        const __int128 step = __int128(1000000000000000) / md.rateHz;
        auto fs = [&](__int128 n) {
            const __int128 v = n * 1000000000000000 / md.rateHz;
            // Times past the int64 range are held at its maximum.
            return v > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max() : int64_t(v);
        };
        result.stepFs = int64_t(std::max<__int128>(step, 1));
        result.endFs = fs(samples);
        // The start of the last sample.
        result.lastChangeFs = fs(samples - 1);
        // Set only when the file is longer than an import can read.
        if (samples > uint64_t(MaxWaveSamples))
            result.readLimitFs = fs(MaxWaveSamples);
        for (size_t k = 0; k < changes.size(); ++k) {
            result.offered[k].shortestPulseFs = changes[k].pulse ? fs(changes[k].pulse) : 0;
            result.offered[k].shortestCycleFs = changes[k].cycle ? fs(changes[k].cycle) : 0;
        }
    }
    out = std::move(result);
    return true;
}

} // namespace

namespace {

// The archive of bytes in memory, or why not.
std::unique_ptr<zip_t, ZipCloser> OpenMemoryZip(const uint8_t* data, size_t size, ReadError& error)
{
    // An empty input passes a null pointer to libzip. The source does not copy, so data must
    // outlive the archive, which owns the source once it opens; a source that failed to open is
    // freed here.
    error = ReadError{};
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(size ? data : nullptr, size, 0, &ze);
    std::unique_ptr<zip_t, ZipCloser> za(src ? zip_open_from_source(src, ZIP_RDONLY, &ze) : nullptr);
    if (!za) {
        const std::string reason = ZipReason(&ze);
        zip_error_fini(&ze);
        if (src)
            zip_source_free(src);
        Fail(error, 0, "不是sigrok会话文件: " + reason);
        return nullptr;
    }
    zip_error_fini(&ze);
    return za;
}

// The archive of an open file (the descriptor stays the caller's), or why not.
std::unique_ptr<zip_t, ZipCloser> OpenFileZip(int fd, ReadError& error)
{
    error = ReadError{};
    int code = 0;
    // libzip takes the descriptor it is given and closes it; the caller keeps its own.
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::unique_ptr<zip_t, ZipCloser> za(own >= 0 ? zip_fdopen(own, ZIP_RDONLY, &code) : nullptr);
    if (!za && own >= 0)
        close(own);
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        const std::string reason = ZipReason(&ze);
        zip_error_fini(&ze);
        Fail(error, 0, "不是sigrok会话文件: " + reason);
        return nullptr;
    }
    return za;
}

} // namespace

// Import from bytes in memory; the bytes must stay valid for the whole call.
bool ImportSigrokSession(const uint8_t* data, size_t size, int64_t periodNs, int32_t count, WaveImport& out,
                         ReadError& error, const WaveReadControl& control, const std::vector<WaveSignal>& chosen)
{
    error = ReadError{};
    auto za = OpenMemoryZip(data, size, error);
    return za && ImportFromZip(za.get(), periodNs, count, out, error, control, chosen);
}

// Import from an open descriptor, which stays the caller's.
bool ImportSigrokSessionFile(int fd, int64_t periodNs, int32_t count, WaveImport& out, ReadError& error,
                             const WaveReadControl& control, const std::vector<WaveSignal>& chosen)
{
    error = ReadError{};
    auto za = OpenFileZip(fd, error);
    return za && ImportFromZip(za.get(), periodNs, count, out, error, control, chosen);
}

// Survey from bytes in memory; without caller counters, a local set absorbs the counts.
bool SurveySigrokSession(const uint8_t* data, size_t size, WaveSurvey& out, ReadError& error,
                         const WaveReadControl& control, WaveReadCounters* counters)
{
    error = ReadError{};
    WaveReadCounters own;
    auto za = OpenMemoryZip(data, size, error);
    return za && SurveyZip(za.get(), out, error, control, counters ? *counters : own);
}

// Survey from an open descriptor; the counters are as in SurveySigrokSession.
bool SurveySigrokSessionFile(int fd, WaveSurvey& out, ReadError& error, const WaveReadControl& control,
                             WaveReadCounters* counters)
{
    error = ReadError{};
    WaveReadCounters own;
    auto za = OpenFileZip(fd, error);
    return za && SurveyZip(za.get(), out, error, control, counters ? *counters : own);
}
