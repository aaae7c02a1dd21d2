#pragma once
// libsigrokdecode behind a plain interface: the installed decoders as values, and a decode of a
// whole capture into annotation rows. The library keeps its state (and the Python interpreter it
// embeds) for the whole process and is not thread-safe: one object at a time, and every call on
// the same thread (DecodeWorker's).
#include "model/decode/annotations.h"
#include "model/decode/decoder_info.h"

#include <cstdarg>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The folders the library would look in for decoders (SIGROKDECODE_DIR, the XDG data folders'
// libsigrokdecode/decoders), in the library's order; checked without starting the library.
std::vector<std::string> DecoderSearchFolders();
// The first of `folders` that holds at least one decoder (a folder with a pd.py); empty if none.
std::string FindDecoderFolder(const std::vector<std::string>& folders);
// Why decoding is not on offer ("" when it is): no library built in, or no decoder folder.
std::string DecoderLibraryHint();
// The library's error text made readable: "SamplerateError: Protocol decoder instance uart-1: :
// Cannot decode ..." becomes "SamplerateError: Cannot decode ...".
std::string TidyDecoderError(const std::string& message);

class DecoderLibrary {
public:
    DecoderLibrary() = default;
    ~DecoderLibrary(); // shuts the library down if this started it
    DecoderLibrary(const DecoderLibrary&) = delete;
    DecoderLibrary& operator=(const DecoderLibrary&) = delete;

    // Starts the library (about 50 ms); false with a message when it cannot.
    bool start(std::string& error);
    bool started() const { return started_; }
    // Every installed decoder (loads all of them once: about half a second).
    const DecoderCatalogue& catalogue();
    // One decoder, loaded on first use; nullptr when it is not installed.
    const DecoderInfo* info(const std::string& id);

    // Decodes samples[0..count) (one byte per sample, LA.n is bit n) at `samplerate` Hz with
    // every stack. Each stack's rows come in stack order; a stack that cannot run or whose
    // decoder raised an error carries the message in its first row.
    std::vector<AnnotationRow> decode(const std::vector<DecoderStack>& stacks, const uint8_t* samples,
                                      size_t count, uint64_t samplerate);

private:
    struct Run;
    static int logged(void* self, int level, const char* format, va_list args);
    static void annotated(struct srd_proto_data* data, void* run);
    std::string decodeStack(const DecoderStack& stack, int index, const uint8_t* samples, size_t count,
                            uint64_t samplerate, std::vector<AnnotationRow>& rows);

    bool started_ = false;
    bool loadedAll_ = false;
    DecoderCatalogue catalogue_;
    std::map<std::string, DecoderInfo> infos_;
    // The library logs a decoder's exception from its own decoding thread.
    std::mutex logLock_;
    std::string firstError_;
};
