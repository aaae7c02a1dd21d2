/*
 * Runs the decoder library on a TaskThread, which creates it lazily on the first request. Only the
 * first request tries to start it, and any start error is stored and handed to every later
 * request. Catalogue requests queue normally. A decode request replaces a decode that is still
 * waiting. The thread's final task destroys the library on that same thread.
 */
#include "decode/decode_worker.h"

#include "decode/decoder_library.h"

namespace {
enum TaskKind { DecodeTask = 1 };
} // namespace

// The TaskThread's last-callback destroys the library on the worker thread just before that thread
// ends.
DecodeWorker::DecodeWorker() : thread_([this] { library_.reset(); }) {}

DecodeWorker::~DecodeWorker() = default;

DecoderLibrary& DecodeWorker::library(std::string& error)
{
    // tried_, startError_ and library_ are touched only from worker tasks, so they need no lock.
    if (!tried_) {
        tried_ = true;
        library_ = std::make_unique<DecoderLibrary>();
        library_->start(startError_);
    }
    error = startError_;
    return *library_;
}

void DecodeWorker::requestCatalogue(std::function<void(std::shared_ptr<const DecoderCatalogue>)> done)
{
    thread_.post([this, done = std::move(done)] {
        std::string error;
        DecoderLibrary& lib = library(error);
        auto c = std::make_shared<DecoderCatalogue>(lib.catalogue());
        // The catalogue is copied into a new shared object, and a start error replaces whatever
        // error it held.
        if (!error.empty())
            c->error = error;
        done(std::move(c));
    });
}

void DecodeWorker::requestDecode(DecodeJob job, std::function<void(DecodeResult)> done)
{
    thread_.postLatest(DecodeTask, [this, job = std::move(job), done = std::move(done)] {
        DecodeResult r;
        r.generation = job.generation;
        r.samplerate = job.samplerate;
        DecoderLibrary& lib = library(r.error);
        // If the library failed to start, the rows are left empty and the result carries only the
        // error.
        if (r.error.empty())
            r.rows = lib.decode(job.stacks, job.samples.data(), job.samples.size(), job.samplerate);
        done(std::move(r));
    });
}
