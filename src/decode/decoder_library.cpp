/*
 * Wraps libsigrokdecode. Helper functions find the decoder folders from the environment without
 * starting the library. DecoderLibrary starts the library with its own log callback, which keeps
 * the first error line in firstError_ under logLock_ because the library logs from its decoding
 * thread. That field is cleared before each phase so that every message belongs to the phase that
 * raised it. The catalogue is loaded once, converting each srd decoder into a DecoderInfo. Each
 * decode builds one session per stack, creates and chains the layers' instances, and routes
 * annotations through a Run into rows chosen by class. Rows left empty are then pruned.
 */
#include "decode/decoder_library.h"

#include <libsigrokdecode/libsigrokdecode.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// libsigrokdecode 0.5 never frees the two names of a decoder's meta output (registered when the
// session starts). LeakSanitizer's short stacks end in glib and cannot name the library, so the
// one call that makes them is marked here rather than suppressing every glib allocation.
struct LibraryLeaksIgnored {
#if defined(__SANITIZE_ADDRESS__)
    // Leak detection is off only while an object of this type is alive. Without AddressSanitizer
    // the type is empty and does nothing.
    LibraryLeaksIgnored() { __lsan_disable(); }
    ~LibraryLeaksIgnored() { __lsan_enable(); }
#endif
};

// The library's C strings may be null, so every one is read through this and a null becomes an
// empty string.
std::string Str(const char* s) { return s ? s : ""; }

// Only int64, double and string variants are converted. Null or any other type gives a
// default-constructed value.
DecoderOptionValue FromVariant(GVariant* v)
{
    if (!v)
        return {};
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT64))
        return DecoderOptionValue::of(int64_t(g_variant_get_int64(v)));
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE))
        return DecoderOptionValue::ofReal(g_variant_get_double(v));
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING))
        return DecoderOptionValue::of(Str(g_variant_get_string(v, nullptr)));
    return {};
}

// A new (floating) variant of the value, as the library wants it.
GVariant* ToVariant(const DecoderOptionValue& v)
{
    // Any kind other than Integer or Real is sent as a string. The floating reference returned
    // here is sunk by HashTable::put, so the table ends up owning it.
    switch (v.kind) {
    case DecoderOptionValue::Integer: return g_variant_new_int64(v.integer);
    case DecoderOptionValue::Real: return g_variant_new_double(v.real);
    default: return g_variant_new_string(v.text.c_str());
    }
}

std::vector<DecoderChannelInfo> Channels(const GSList* list)
{
    std::vector<DecoderChannelInfo> out;
    for (const GSList* l = list; l; l = l->next) {
        const auto* c = static_cast<const srd_channel*>(l->data);
        out.push_back({Str(c->id), Str(c->name), Str(c->desc)});
    }
    return out;
}

std::vector<std::string> Strings(const GSList* list)
{
    std::vector<std::string> out;
    for (const GSList* l = list; l; l = l->next)
        out.push_back(Str(static_cast<const char*>(l->data)));
    return out;
}

// Copies one srd_decoder into a plain value, so no library pointer outlives the call.
DecoderInfo InfoOf(const srd_decoder* d)
{
    DecoderInfo info;
    info.id = Str(d->id);
    info.name = Str(d->name);
    info.longname = Str(d->longname);
    info.desc = Str(d->desc);
    info.inputs = Strings(d->inputs);
    info.outputs = Strings(d->outputs);
    info.channels = Channels(d->channels);
    info.optChannels = Channels(d->opt_channels);
    for (const GSList* l = d->options; l; l = l->next) {
        const auto* o = static_cast<const srd_decoder_option*>(l->data);
        DecoderOptionInfo option{Str(o->id), Str(o->desc), FromVariant(o->def), {}};
        for (const GSList* v = o->values; v; v = v->next)
            option.values.push_back(FromVariant(static_cast<GVariant*>(v->data)));
        info.options.push_back(std::move(option));
    }
    for (const GSList* l = d->annotations; l; l = l->next) {
        const auto* ann = static_cast<char* const*>(l->data); // id, description
        // A null entry still gets a slot, so positions in classes stay equal to the library's
        // annotation class numbers. The description is preferred, and the id is used when the
        // description is missing.
        info.classes.push_back(ann && ann[0] ? Str(ann[1] ? ann[1] : ann[0]) : std::string());
    }
    for (const GSList* l = d->annotation_rows; l; l = l->next) {
        const auto* r = static_cast<const srd_decoder_annotation_row*>(l->data);
        DecoderRowInfo row{Str(r->id), Str(r->desc), {}};
        for (const GSList* c = r->ann_classes; c; c = c->next)
            row.classes.push_back(GPOINTER_TO_INT(c->data));
        info.rows.push_back(std::move(row));
    }
    // A decoder that declares no rows gets one unnamed row holding every class, so each class can
    // still be mapped to a row. With three classes, that row lists 0, 1 and 2.
    if (info.rows.empty()) {
        DecoderRowInfo all{"", "", {}};
        for (int c = 0; c < int(info.classes.size()); ++c)
            all.classes.push_back(c);
        info.rows.push_back(std::move(all));
    }
    return info;
}

// Keys are g_strdup copies freed by g_free, and values are unreferenced on removal. put sinks the
// floating variant, so the table holds its only reference and destroying the table releases
// everything.
struct HashTable {
    GHashTable* t = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, reinterpret_cast<GDestroyNotify>(g_variant_unref));
    ~HashTable() { g_hash_table_destroy(t); }
    void put(const std::string& key, GVariant* v) { g_hash_table_insert(t, g_strdup(key.c_str()), g_variant_ref_sink(v)); }
};

} // namespace

std::vector<std::string> DecoderSearchFolders()
{
    // The library's own places, as the XDG rules give them (read afresh each time, where glib
    // keeps its first answer): the user's variable, the user's data folder, the system's.
    std::vector<std::string> folders;
    if (const char* env = std::getenv("SIGROKDECODE_DIR"))
        folders.push_back(env);
    const std::string tail = "/libsigrokdecode/decoders";
    const char* home = std::getenv("XDG_DATA_HOME");
    // An empty XDG_DATA_HOME counts as unset, which leads to the HOME fallback.
    if (home && *home)
        folders.push_back(home + tail);
    else if (const char* h = std::getenv("HOME"))
        folders.push_back(std::string(h) + "/.local/share" + tail);
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    // The loop runs while at <= size so that the last entry is read, and empty entries are
    // skipped. For "/a::/b" it yields "/a" and "/b": it reads 0..2, skips 3..3, reads 4..6, and
    // stops at 7.
    for (size_t at = 0; at <= list.size();) {
        const size_t end = std::min(list.find(':', at), list.size());
        if (end > at)
            folders.push_back(list.substr(at, end - at) + tail);
        at = end + 1;
    }
    return folders;
}

std::string FindDecoderFolder(const std::vector<std::string>& folders)
{
    namespace fs = std::filesystem;
    for (const std::string& f : folders) {
        std::error_code ec;
        // A folder counts when any direct subfolder holds a regular file named pd.py. Any
        // filesystem error, including a missing folder, ends the scan of that folder and moves on
        // to the next one.
        for (fs::directory_iterator it(f, ec), end; !ec && it != end; it.increment(ec))
            if (fs::is_regular_file(it->path() / "pd.py", ec))
                return f;
    }
    return {};
}

std::string DecoderLibraryHint()
{
    const std::vector<std::string> folders = DecoderSearchFolders();
    if (!FindDecoderFolder(folders).empty())
        return {};
    // Each searched folder is appended on its own line, so the message shows every place that was
    // checked.
    std::string where;
    for (const std::string& f : folders)
        where += "\n" + f;
    return "未找到协议解码器 (libsigrokdecode 的 decoders 目录), 查找过:" + where;
}

std::string TidyDecoderError(const std::string& message)
{
    std::string m = message;
    const std::string tag = "Protocol decoder instance ";
    const size_t at = m.find(tag);
    // When the tag has no ':' after it, the text is left as it was, and only the trailing trim
    // below applies.
    if (at != std::string::npos) {
        size_t end = m.find(':', at + tag.size());
        if (end != std::string::npos) {
            end += 1;
            // Spaces and further colons after the first ':' are dropped too, so the ": :" after an
            // instance name disappears completely.
            while (end < m.size() && (m[end] == ' ' || m[end] == ':'))
                ++end;
            m.erase(at, end - at);
        }
    }
    while (!m.empty() && (m.back() == '\n' || m.back() == ' '))
        m.pop_back();
    return m;
}

// ---- the library -------------------------------------------------------------------------------

DecoderLibrary::~DecoderLibrary()
{
    // Only an object whose start succeeded shuts the library down. The default log callback is
    // restored afterwards because the installed one points at this object.
    if (!started_)
        return;
    srd_exit();
    srd_log_callback_set_default();
}

int DecoderLibrary::logged(void* self, int level, const char* format, va_list args)
{
    // Levels above SRD_LOG_ERR are more verbose ones and are ignored.
    if (level > SRD_LOG_ERR)
        return SRD_OK;
    char text[1024];
    // A longer message is cut off at 1023 characters.
    std::vsnprintf(text, sizeof text, format, args);
    auto* lib = static_cast<DecoderLibrary*>(self);
    std::lock_guard lock(lib->logLock_);
    // The first line names the exception; the traceback that follows is for developers.
    if (lib->firstError_.empty())
        lib->firstError_ = text;
    return SRD_OK;
}

bool DecoderLibrary::start(std::string& error)
{
    if (started_)
        return true;
    // Missing decoders are reported before the library is started at all.
    const std::string hint = DecoderLibraryHint();
    if (!hint.empty()) {
        error = hint;
        return false;
    }
    // The callback is installed before srd_init, so an error raised during start is captured too.
    srd_log_callback_set(&DecoderLibrary::logged, this);
    srd_log_loglevel_set(SRD_LOG_ERR);
    const int rc = srd_init(nullptr);
    if (rc != SRD_OK) {
        // The failed start's logged error is added to the message and then cleared, so it does not
        // show up as a later decoder error.
        srd_log_callback_set_default();
        error = "协议解码库 libsigrokdecode 无法启动: " + Str(srd_strerror(rc));
        if (!firstError_.empty())
            error += " (" + TidyDecoderError(firstError_) + ")";
        firstError_.clear();
        return false;
    }
    started_ = true;
    return true;
}

const DecoderCatalogue& DecoderLibrary::catalogue()
{
    // Loading happens once. Before a successful start, this returns the empty catalogue without an
    // error text.
    if (loadedAll_ || !started_)
        return catalogue_;
    loadedAll_ = true;
    {
        std::lock_guard lock(logLock_);
        // Errors logged while individual decoders load are cleared both before and after loading,
        // so they never get attached to a later decode.
        firstError_.clear();
    }
    // A decoder that fails to load is left out; the others stay on offer.
    srd_decoder_load_all();
    for (const GSList* l = srd_decoder_list(); l; l = l->next) {
        const DecoderInfo info = InfoOf(static_cast<const srd_decoder*>(l->data));
        // A decoder whose id appears again replaces the earlier one in infos_, while both stay in
        // the catalogue list.
        infos_[info.id] = info;
        catalogue_.decoders.push_back(info);
    }
    std::sort(catalogue_.decoders.begin(), catalogue_.decoders.end(), [](const DecoderInfo& a, const DecoderInfo& b) {
        // Names are compared character by character with tolower applied, so "can" sorts before
        // "I2C".
        return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                            [](char x, char y) { return std::tolower(x) < std::tolower(y); });
    });
    if (catalogue_.decoders.empty())
        catalogue_.error = "没有可用的协议解码器";
    std::lock_guard lock(logLock_);
    firstError_.clear();
    return catalogue_;
}

const DecoderInfo* DecoderLibrary::info(const std::string& id)
{
    if (!started_ || id.empty())
        return nullptr;
    // Only a decoder of the installed catalogue is ever used. An id comes from a file the user
    // may have been sent; handed to the library as it stands, it would make the embedded Python
    // import whatever module of that name it finds.
    catalogue();
    const auto it = infos_.find(id);
    return it == infos_.end() ? nullptr : &it->second;
}

// What one stack's annotation callback needs, filled by the library's decoding thread.
struct DecoderLibrary::Run {
    // Guards the fields below, since annotations arrive on the library's decoding thread.
    std::mutex lock;
    std::vector<srd_decoder_inst*> instances; // by layer
    std::vector<std::vector<int>> rowOfClass; // by layer: class -> index into rows, -1 none
    std::vector<AnnotationRow>* rows = nullptr;
};

void DecoderLibrary::annotated(srd_proto_data* data, void* p)
{
    auto* run = static_cast<Run*>(p);
    const auto* ann = static_cast<const srd_proto_data_annotation*>(data->data);
    std::lock_guard lock(run->lock);
    // The layer is found by its instance pointer. Annotations from an unknown instance, null
    // payloads, and classes that are out of range or have no row are all dropped.
    const auto layer = std::find(run->instances.begin(), run->instances.end(), data->pdo->di);
    if (layer == run->instances.end() || !ann)
        return;
    const auto& rowOf = run->rowOfClass[size_t(layer - run->instances.begin())];
    if (ann->ann_class < 0 || ann->ann_class >= int(rowOf.size()) || rowOf[size_t(ann->ann_class)] < 0)
        return;
    Annotation a;
    a.start = int64_t(data->start_sample);
    a.end = int64_t(data->end_sample);
    a.cls = ann->ann_class;
    // The text list ends at a null pointer, and a null list adds no texts.
    for (char** t = ann->ann_text; t && *t; ++t)
        a.texts.emplace_back(*t);
    (*run->rows)[size_t(rowOf[size_t(ann->ann_class)])].items.push_back(std::move(a));
}

std::vector<AnnotationRow> DecoderLibrary::decode(const std::vector<DecoderStack>& stacks, const uint8_t* samples,
                                                  size_t count, uint64_t samplerate)
{
    std::vector<AnnotationRow> all;
    for (size_t s = 0; s < stacks.size(); ++s) {
        std::vector<AnnotationRow> rows;
        // Returns an error text, or an empty one. Rows built before a failure are still returned
        // through rows.
        const std::string error = decodeStack(stacks[s], int(s), samples, count, samplerate, rows);
        for (AnnotationRow& r : rows)
            FinishRow(r);
        // Rows that stayed empty are left out, but each decoder keeps one to carry its name.
        std::vector<bool> keep(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            // Rows are grouped by decoder name and compared only with the previous row. For a
            // decoder with rows A (empty), B (items), C (empty), only B is kept. If all three are
            // empty, only A is kept.
            const bool firstOfDecoder = i == 0 || rows[i].decoder != rows[i - 1].decoder;
            const bool decoderEmpty = std::none_of(rows.begin(), rows.end(), [&](const AnnotationRow& r) {
                return r.decoder == rows[i].decoder && !r.items.empty();
            });
            keep[i] = !rows[i].items.empty() || (firstOfDecoder && decoderEmpty);
        }
        std::vector<AnnotationRow> kept;
        for (size_t i = 0; i < rows.size(); ++i)
            if (keep[i]) {
                // A decoder's one row kept only to carry its name (and any error) is named after
                // the decoder alone: "SPI: MISO bits" would name a line that may not be wired.
                if (rows[i].items.empty())
                    rows[i].row.clear();
                kept.push_back(std::move(rows[i]));
            }
        // When decodeStack failed before adding any rows, one row is made to carry the error. It
        // is labelled with the first layer's decoder id, or with nothing for an empty stack.
        if (kept.empty()) {
            AnnotationRow r;
            r.decoder = stacks[s].layers.empty() ? std::string() : stacks[s].layers.front().decoderId;
            r.stack = int(s);
            kept.push_back(std::move(r));
        }
        // The stack's error goes only on its first row, and the other rows get an empty error.
        kept.front().error = error;
        const std::string stackText = StackText(stacks[s], catalogue_);
        for (AnnotationRow& r : kept) {
            r.stackText = stackText;
            all.push_back(std::move(r));
        }
    }
    return all;
}

std::string DecoderLibrary::decodeStack(const DecoderStack& stack, int index, const uint8_t* samples, size_t count,
                                        uint64_t samplerate, std::vector<AnnotationRow>& rows)
{
    // These early returns leave rows empty, so decode builds the single carrier row.
    if (!started_)
        return "协议解码库未启动";
    if (stack.layers.empty())
        return "空的解码器";
    Run run;
    run.rows = &rows;
    std::vector<const DecoderInfo*> infos;
    // Every layer is checked before a session is made. It must be in the installed catalogue, pass
    // CheckLayer, and stack on the layer before it. The first layer must be one that reads
    // samples.
    for (const DecoderLayerSetup& layer : stack.layers) {
        const DecoderInfo* d = info(layer.decoderId);
        if (!d)
            return "未安装解码器 " + layer.decoderId;
        if (std::string why = CheckLayer(*d, layer); !why.empty())
            return why;
        if (!infos.empty() && !Stacks(*infos.back(), *d))
            return d->name + " 不能叠加在 " + infos.back()->name + " 上";
        if (infos.empty() && !ReadsSamples(*d))
            return d->name + " 需要叠加在另一个解码器上";
        infos.push_back(d);
        // Row indices continue across layers within the stack. If layer 0 has two rows, layer 1's
        // first row is index 2. A class listed in several rows goes to the first of them.
        std::vector<int> rowOf(d->classes.size(), -1);
        for (const DecoderRowInfo& r : d->rows) {
            for (int c : r.classes)
                if (c >= 0 && c < int(rowOf.size()) && rowOf[size_t(c)] < 0)
                    rowOf[size_t(c)] = int(rows.size());
            AnnotationRow row;
            row.decoder = d->name;
            row.row = r.desc;
            row.stack = index;
            rows.push_back(std::move(row));
        }
        run.rowOfClass.push_back(std::move(rowOf));
    }

    {
        // Cleared here so that only errors from this stack's session are reported for it.
        std::lock_guard lock(logLock_);
        firstError_.clear();
    }
    srd_session* session = nullptr;
    if (srd_session_new(&session) != SRD_OK)
        return "协议解码库无法开始解码";
    // The session is destroyed on every return path. owner is declared after run, so it goes
    // before run does.
    std::unique_ptr<srd_session, int (*)(srd_session*)> owner(session, srd_session_destroy);
    // Instances are created in layer order. Layer 0 gets the channel map (channel id to LA bit
    // number), and each later layer is stacked on the instance before it. Any failure stops the
    // loop, and the size check below catches it.
    for (size_t l = 0; l < stack.layers.size(); ++l) {
        const DecoderLayerSetup& layer = stack.layers[l];
        HashTable options;
        for (const auto& [id, v] : layer.options)
            options.put(id, ToVariant(v));
        srd_decoder_inst* di = srd_inst_new(session, layer.decoderId.c_str(), options.t);
        if (!di)
            break;
        run.instances.push_back(di);
        if (l == 0) {
            HashTable channels;
            for (const auto& [id, la] : layer.channels)
                channels.put(id, g_variant_new_int32(la));
            if (srd_inst_channel_set_all(di, channels.t) != SRD_OK)
                break;
        } else if (srd_inst_stack(session, run.instances[l - 1], di) != SRD_OK) {
            break;
        }
    }
    std::string error;
    // The library's own logged message is preferred to the generic text, since it names the actual
    // cause.
    auto failed = [&](const char* what) {
        std::lock_guard lock(logLock_);
        return firstError_.empty() ? std::string(what) : TidyDecoderError(firstError_);
    };
    if (run.instances.size() != stack.layers.size())
        return failed("解码器无法按这些设置运行");
    srd_pd_output_callback_add(session, SRD_OUTPUT_ANN, &DecoderLibrary::annotated, &run);
    // A samplerate of zero is not sent, which leaves the decoders without a samplerate.
    if (samplerate > 0)
        srd_session_metadata_set(session, SRD_CONF_SAMPLERATE, g_variant_new_uint64(samplerate));
    int started;
    {
        // Leak detection is off only around session start, where the untracked allocations are
        // made.
        LibraryLeaksIgnored ignored;
        started = srd_session_start(session);
    }
    if (started != SRD_OK)
        return failed("解码器无法启动");
    // All samples go in one chunk, samples 0 to count at one byte each. An empty capture sends
    // nothing.
    const int rc = count > 0 ? srd_session_send(session, 0, count, samples, count, 1) : SRD_OK;
    // Ends the decoders' threads, which may still be waiting for samples past the end.
    owner.reset();
    std::lock_guard lock(logLock_);
    // An error raised by a decoder takes precedence over the send's return code.
    if (!firstError_.empty())
        error = TidyDecoderError(firstError_);
    else if (rc != SRD_OK)
        error = "解码出错: " + Str(srd_strerror(rc));
    return error;
}
