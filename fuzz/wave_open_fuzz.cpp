// Opening a file into a group of the capture as the window does: the file on disk, its kind told
// by its content (VCD or sigrok session), read within the readers' bounds, then put into a page.
// A file is opened or refused with a reason; what is opened is the samples asked for with no bit
// past the signals found; and no read holds or scans more than its bounds allow.
#include "files/wave_open.h"
#include "model/analyser/sample_store.h"

#include <QFile>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

static void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Input: byte 0 picks the period and the group; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto capture = std::make_unique<Capture>();
    static const QString path = [] {
        const std::filesystem::path dir = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        return QString::fromStdString((dir / ("wave_open_fuzz_" + std::to_string(getpid()))).string());
    }();
    if (size < 1)
        return 0;
    static const int64_t periods[] = {20, 1000, 1000000, 1};
    const int64_t period = periods[data[0] & 3];
    const int group = data[0] >> 2 & 1;
    {
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1)) == qint64(size - 1));
    }
    const int32_t count = (data[0] & 0x80) ? 100 : MaxWaveSamples;
    // What the open dialog lists, and a read of its last eight signals (the bits of a vector
    // among them) as the dialog would ask for.
    WaveSurvey survey;
    WaveReadCounters spent;
    QString why;
    std::vector<WaveSignal> chosen;
    if (SurveyWaveFile(path, survey, why, {}, &spent)) {
        check(!survey.offered.empty() && survey.offered.size() <= MaxOfferedSignals);
        const size_t n = survey.offered.size();
        chosen.assign(survey.offered.begin() + std::ptrdiff_t(n - std::min<size_t>(n, 8)), survey.offered.end());
        WaveOpenChoices choices(survey, group, period, count);
        check(choices.periodNs() > 0);
        choices.losses();
    }
    check(spent.bytesKept <= MaxWaveKeptBytes + (uint64_t(1) << 20));
    check(spent.bytesRead <= std::max<uint64_t>(size, uint64_t(MaxWaveSamples) * 8 + 65536 + 64) + 65536);
    WaveImport wave;
    const bool ok = ReadWaveFile(path, period, count, wave, why, {}, chosen);
    // The bounds hold for a refused file as for an opened one.
    check(wave.counters.bytesKept <= MaxWaveKeptBytes + (uint64_t(1) << 20));
    check(wave.counters.bytesRead <= std::max<uint64_t>(size, uint64_t(MaxWaveSamples) * 8 + 65536 + 64) + 65536);
    if (!ok) {
        check(!why.isEmpty());
        return 0;
    }
    check(wave.found >= 1 && wave.found <= 8 && wave.samples.size() == size_t(count));
    for (uint8_t s : wave.samples)
        check(wave.found == 8 || (s >> wave.found) == 0);
    InitLAGroups(*capture);
    PutWaveIntoGroup(*capture, group, wave, period, path);
    for (int k = 0; k < 8; ++k)
        check(SelectedLabel(*capture, group, k).name[0] <= LANameBytes);
    return 0;
}
