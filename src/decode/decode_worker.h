#pragma once
// The decoder library on a thread of its own, started by the first request: a request's answer
// comes back through its callback, on the worker thread (the caller posts it where it needs it).
// The library starts on first use, never before, and shuts down on the same thread.
#include "decode/task_thread.h"
#include "model/analyser/decoder_settings.h"
#include "model/decode/annotations.h"
#include "model/decode/decoder_info.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DecoderLibrary;

struct DecodeJob {
    uint64_t generation = 0; // echoed in the result, so the caller can drop a stale one
    std::vector<DecoderStack> stacks;
    std::vector<uint8_t> samples; // one byte per sample, LA.n in bit n
    uint64_t samplerate = 0;      // Hz
};

struct DecodeResult {
    uint64_t generation = 0;
    uint64_t samplerate = 0;
    std::vector<AnnotationRow> rows;
    std::string error; // the library could not start
};

class DecodeWorker {
public:
    DecodeWorker();
    ~DecodeWorker(); // a running request finishes first
    DecodeWorker(const DecodeWorker&) = delete;
    DecodeWorker& operator=(const DecodeWorker&) = delete;

    // The installed decoders (or the reason there are none).
    void requestCatalogue(std::function<void(std::shared_ptr<const DecoderCatalogue>)> done);
    // Decodes a whole capture; a decode still waiting is replaced by this one.
    void requestDecode(DecodeJob job, std::function<void(DecodeResult)> done);
    bool started() const { return thread_.started(); }

private:
    DecoderLibrary& library(std::string& error); // on the worker thread only
    std::unique_ptr<DecoderLibrary> library_;     // made and destroyed on the worker thread
    std::string startError_;
    bool tried_ = false;
    TaskThread thread_; // last: joined before the library goes
};
