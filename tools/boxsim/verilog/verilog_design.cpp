/*
 * Builds a Verilog design into a shared library with Verilator and the C++ compiler, keeps it in a
 * cache, and loads it as a ChipModel. LoadDesign keys the cache on the wrapper ABI, the top
 * module, the Verilator binary and the source texts. On a miss it translates in a per-process
 * folder and records the included files' hashes. It then reads the ports from the model header,
 * with declared ranges from an XML run, writes a C wrapper, links it with a once-per-Verilator
 * run-time, and renames the folder into place. Load then opens the library, checks the wrapper,
 * maps the port bits with MapPorts and fills a VerilogChip. That chip writes input bits into the
 * model's storage and calls eval.
 */
#include "verilog_design.h"

#include "port_map.h"
#include "pin_tables.h"
#include "run_tool.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace boxsim::verilog {

namespace {

// Bumped whenever the generated wrapper or the build flags change, so old cache entries are
// not taken for new ones.
constexpr int WrapperAbi = 3;

// Must keep the layout of struct Port in the generated wrapper, because boxsim_design_ports copies
// those records into an array of this type. dir follows the PortDir order.
struct RawPort {
    const char* name;
    int dir; // 0 in, 1 out, 2 inout
    int msb, lsb;
    int bytes;
    void* data;
};

// ok tells whether the file opened; when it did not, the text is empty.
std::string ReadAll(const std::string& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    ok = bool(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// 128 bits of FNV-1a in two differently seeded halves: enough to tell sources apart in a cache.
struct Hasher {
    // Each byte updates both halves. After the content, its length wrapped in '#' is hashed as
    // well, so Add("ab"), Add("c") and Add("a"), Add("bc") give different results.
    uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
    void Add(const std::string& s)
    {
        for (unsigned char c : s) {
            a = (a ^ c) * 0x100000001b3ull;
            b = (b ^ c) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
        }
        const std::string len = "#" + std::to_string(s.size()) + "#";
        for (unsigned char c : len) {
            a = (a ^ c) * 0x100000001b3ull;
            b = (b ^ c) * 0x100000001b3ull;
        }
    }
    // 32 hex digits, the first half before the second, used as cache folder names.
    std::string Hex() const
    {
        char buf[33];
        std::snprintf(buf, sizeof buf, "%016llx%016llx", (unsigned long long)a, (unsigned long long)b);
        return buf;
    }
};

// The full path of a program: as given when it has a slash, else the first on PATH; "" if none.
std::string FindProgram(const std::string& name)
{
    // A name with a slash is checked for execute permission as given. Otherwise each PATH entry is
    // tried in order, with an empty entry meaning the current folder, and "/usr/bin:/bin" is used
    // when PATH is unset.
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string full = (dir.empty() ? "." : dir) + "/" + name;
        if (access(full.c_str(), X_OK) == 0)
            return full;
    }
    return "";
}

// Ports as Verilator's model header declares them: VL_IN8(&CLK0,0,0); VL_OUT16(&led,15,8);
bool ReadPorts(const std::string& header, std::vector<PortInfo>& ports, std::string& error)
{
    bool ok = false;
    const std::string text = ReadAll(header, ok);
    if (!ok) {
        error = "Verilator made no model header " + header;
        return false;
    }
    // Example: VL_OUT16(&led,15,8); gives an output led with msb 15 and lsb 8. A W suffix marks a
    // port wider than 64 bits and is refused, and the optional trailing number is ignored. Ports
    // are appended to what the vector already holds.
    static const std::regex decl(R"re(VL_(IN|OUT|INOUT)(8|16|64|W)?\(&(\w+),(\d+),(\d+)(,\d+)?\);)re");
    for (std::sregex_iterator it(text.begin(), text.end(), decl), end; it != end; ++it) {
        const std::smatch& m = *it;
        if (m[2] == "W") {
            error = "port '" + std::string(m[3]) + "' is wider than 64 bits, wider than the box has lines";
            return false;
        }
        PortInfo p;
        p.name = m[3];
        p.dir = m[1] == "IN" ? PortDir::In : m[1] == "OUT" ? PortDir::Out : PortDir::InOut;
        p.msb = std::stoi(m[4]);
        p.lsb = std::stoi(m[5]);
        ports.push_back(p);
    }
    return true;
}

// The model's header gives every vector as [high:low]; Verilator's XML view keeps the declared
// order, so a port declared ascending ([0:7], whose bit 0 is the leftmost) gets its range back.
void ApplyDeclaredRanges(const std::string& xmlPath, std::vector<PortInfo>& ports)
{
    // Best effort: when the file is missing or a piece is not found, the ports keep the ranges the
    // header gave.
    bool ok = false;
    const std::string xml = ReadAll(xmlPath, ok);
    std::smatch m;
    static const std::regex topCell(R"re(<cell [^>]*submodname="([^"]+)")re");
    if (!ok || !std::regex_search(xml, m, topCell))
        return;
    // The top module's own block: its ports are the vars with a direction there.
    const std::string wanted = "name=\"" + m[1].str() + "\"";
    // Finds the <module> tag whose own attributes carry the top cell's submodname, and takes its
    // text up to the next </module>.
    size_t at = xml.find("<module ");
    while (at != std::string::npos) {
        const size_t tagEnd = xml.find('>', at);
        if (tagEnd != std::string::npos && xml.substr(at, tagEnd - at).find(wanted) != std::string::npos)
            break;
        at = xml.find("<module ", at + 1);
    }
    if (at == std::string::npos)
        return;
    const std::string module = xml.substr(at, xml.find("</module>", at) - at);
    static const std::regex var(R"re(<var [^>]*name="([^"]+)" dtype_id="(\d+)" dir=")re");
    // Data types are gathered from the whole file, while ports are taken only from the top
    // module's vars that carry a dir attribute.
    static const std::regex basic(R"re(<basicdtype [^>]*id="(\d+)"[^>]* left="(\d+)" right="(\d+)")re");
    std::map<std::string, std::pair<int, int>> ranges; // dtype id -> left, right
    for (std::sregex_iterator it(xml.begin(), xml.end(), basic), end; it != end; ++it)
        ranges[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3])};
    for (std::sregex_iterator it(module.begin(), module.end(), var), end; it != end; ++it) {
        const auto r = ranges.find((*it)[2]);
        // Only ascending types (left < right) change a port. Example: header [7:0], XML left 0 and
        // right 7, gives msb 0 and lsb 7, so MapPorts stores bit b at |b - 7|.
        if (r == ranges.end() || r->second.first >= r->second.second)
            continue;
        for (PortInfo& p : ports)
            if (p.name == (*it)[1].str()) {
                p.msb = r->second.first;
                p.lsb = r->second.second;
            }
    }
}

// The C functions the box calls, with the port table filled in from the model's ports.
std::string WrapperSource(const std::vector<PortInfo>& ports)
{
    // Handle pairs a VerilatedContext with the model. vl_finish and vl_fatal are defined here;
    // CompileFlags' -DVL_USER_FINISH and -DVL_USER_FATAL make Verilator's run-time use them. Their
    // Stopped exception is caught in eval, which then returns 1, and in delete around final().
    std::ostringstream s;
    s << "// Made by boxsim for the design's model; the box finds these functions with dlsym.\n"
         "#include \"Vdesign.h\"\n#include \"verilated.h\"\n\n"
         "namespace {\nstruct Handle {\n    VerilatedContext context;\n    Vdesign model{&context};\n};\n"
         "struct Port { const char* name; int dir, msb, lsb, bytes; void* data; };\n}\n\n"
         "#define BOXSIM_EXPORT extern \"C\" __attribute__((visibility(\"default\")))\n"
         "BOXSIM_EXPORT int boxsim_design_abi() { return " << WrapperAbi << "; }\n"
         "BOXSIM_EXPORT void* boxsim_design_new() { return new Handle; }\n"
         "// $finish, $stop, $fatal and a model that does not settle stop the design, not boxsim: the\n"
         "// message goes to stderr and the model is not evaluated again.\n"
         "#include <cstdio>\n"
         "namespace { struct Stopped {}; }\n"
         "void vl_finish(const char* file, int line, const char*) {\n"
         "    std::fprintf(stderr, \"- %s:%d: Verilog $finish\\n\", file, line);\n"
         "    throw Stopped{};\n}\n"
         "void vl_fatal(const char* file, int line, const char*, const char* msg) {\n"
         "    if (file && file[0])\n        std::fprintf(stderr, \"%%Error: %s:%d: %s\\n\", file, line, msg);\n"
         "    else\n        std::fprintf(stderr, \"%%Error: %s\\n\", msg);\n"
         "    throw Stopped{};\n}\n"
         "BOXSIM_EXPORT void boxsim_design_delete(void* h)\n{\n    auto* p = static_cast<Handle*>(h);\n"
         "    try {\n        p->model.final();\n    } catch (const Stopped&) {\n    }\n    delete p;\n}\n"
         "// 0 while the design runs, 1 once it has stopped.\n"
         "BOXSIM_EXPORT int boxsim_design_eval(void* h)\n{\n"
         "    try {\n        static_cast<Handle*>(h)->model.eval();\n        return 0;\n"
         "    } catch (const Stopped&) {\n        return 1;\n    }\n}\n"
         "BOXSIM_EXPORT int boxsim_design_ports(void* h, Port* out, int max)\n{\n"
         "    Vdesign& m = static_cast<Handle*>(h)->model;\n"
         "    const Port ports[] = {\n";
    // Each entry takes the size of the model member as bytes and its address as data. Names come
    // from ReadPorts' \w+, so they are valid C++ member names.
    for (const PortInfo& p : ports)
        s << "        {\"" << p.name << "\", " << int(p.dir) << ", " << p.msb << ", " << p.lsb << ", int(sizeof m." << p.name
          << "), &m." << p.name << "},\n";
    // The null entry keeps the array non-empty for a design with no ports; n leaves it out. A call
    // with max 0 only reports the count.
    s << "        {nullptr, 0, 0, 0, 0, nullptr}};\n"
         "    const int n = int(sizeof ports / sizeof ports[0]) - 1;\n"
         "    for (int i = 0; i < n && i < max; ++i)\n        out[i] = ports[i];\n"
         "    return n;\n}\n";
    return s.str();
}

std::vector<std::string> CompileFlags(const std::string& root)
{
    // Shared by the run-time and the model compile so both agree. -fvisibility=hidden leaves only
    // the BOXSIM_EXPORT functions visible, -fPIC suits the shared library, and the VM_* defines
    // switch coverage and tracing off.
    return {"-std=gnu++17", "-O2", "-fPIC", "-fvisibility=hidden", "-faligned-new", "-w",
            "-DVL_USER_FINISH", "-DVL_USER_FATAL",
            "-DVM_COVERAGE=0", "-DVM_SC=0", "-DVM_TRACE=0", "-DVM_TRACE_FST=0", "-DVM_TRACE_VCD=0",
            "-I" + root + "/include", "-I" + root + "/include/vltstd"};
}

// Moves a finished build folder into place; another boxsim may have put the same one there
// first, which is as good.
void Publish(const fs::path& built, const fs::path& final)
{
    std::error_code ec;
    // Rename moves the whole folder in one step. When the target already exists the rename fails,
    // and this build is discarded in favour of the one already there.
    fs::rename(built, final, ec);
    if (ec)
        fs::remove_all(built, ec);
}

std::string FileHash(const std::string& path, bool& ok)
{
    Hasher h;
    h.Add(ReadAll(path, ok));
    return h.Hex();
}

// The files Verilator read besides the sources named on the command line (`include files),
// from its dependency list "targets : inputs"; absolute paths.
std::vector<std::string> IncludedFiles(const fs::path& depFile, const std::vector<std::string>& sources)
{
    bool ok = false;
    const std::string text = ReadAll(depFile.string(), ok);
    std::vector<std::string> out;
    // Everything after the first " : " is a whitespace-separated list of inputs. Each is compared
    // by absolute, normalised path against the named sources and against those already collected,
    // so each file appears once.
    const size_t colon = text.find(" : ");
    if (!ok || colon == std::string::npos)
        return out;
    std::vector<std::string> named;
    for (const auto& s : sources)
        named.push_back(fs::absolute(s).lexically_normal().string());
    std::stringstream inputs(text.substr(colon + 3));
    std::string f;
    while (inputs >> f) {
        const std::string abs = fs::absolute(f).lexically_normal().string();
        if (const std::string name = fs::path(f).filename().string(); name == "verilator_bin" || name == "verilator_bin_dbg")
            continue; // Verilator itself
        if (std::find(named.begin(), named.end(), abs) == named.end() &&
            std::find(out.begin(), out.end(), abs) == out.end())
            out.push_back(abs);
    }
    return out;
}

// Whether every included file recorded with a built design still has its content.
bool IncludesUnchanged(const fs::path& entry)
{
    // Each record is "hash path", with the path read to the end of the line. A file that cannot be
    // read fails the check, and an entry with no records passes.
    std::ifstream in(entry / "includes");
    std::string hash, path;
    while (in >> hash && std::getline(in >> std::ws, path)) {
        bool ok = false;
        if (FileHash(path, ok) != hash || !ok)
            return false;
    }
    return true;
}

// The built library in a cache entry ("" if none). Each build names its library afresh: a
// process that loaded an earlier build of the same entry would otherwise be handed that one
// again by dlopen, which goes by the name.
fs::path FindLibrary(const fs::path& entry)
{
    std::error_code ec;
    // Returns the first design-*.so found. Each build publishes a fresh folder, so an entry holds
    // one.
    for (fs::directory_iterator it(entry, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("design-", 0) == 0 && it->path().extension() == ".so")
            return it->path();
    }
    return {};
}

// Build folders ("<name>.tmp<pid>") of boxsims that were stopped while building.
void RemoveStaleBuilds(const fs::path& cache)
{
    std::error_code ec;
    for (fs::directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The pid is parsed after the last ".tmp"; a name with no number there gives 0 and is
        // skipped.
        const size_t at = name.rfind(".tmp");
        if (at == std::string::npos)
            continue;
        const long pid = std::strtol(name.c_str() + at + 4, nullptr, 10);
        // kill with signal 0 only probes. Only ESRCH, meaning no such process, removes the folder,
        // so a living builder's folder stays even when it belongs to another user. runtime-*.tmp
        // folders are cleared the same way.
        if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

// Verilator's run-time library, compiled once per Verilator into the cache.
bool BuildRuntime(const std::string& compiler, const std::string& root, const fs::path& dir, std::string& error)
{
    // verilated_threads.o is the second unit built, and the folder is published only after both
    // compiled, so its presence stands for a complete run-time.
    if (fs::exists(dir / "verilated_threads.o"))
        return true;
    // A per-process folder, so two boxsims building the same run-time do not write into each
    // other's files; the loser of Publish drops its copy.
    const fs::path tmp = dir.string() + ".tmp" + std::to_string(getpid());
    std::error_code ec;
    fs::create_directories(tmp, ec);
    for (const char* unit : {"verilated", "verilated_threads"}) {
        std::vector<std::string> argv{compiler, "-c"};
        for (const auto& f : CompileFlags(root))
            argv.push_back(f);
        argv.push_back(root + "/include/" + unit + ".cpp");
        argv.push_back("-o");
        argv.push_back((tmp / (std::string(unit) + ".o")).string());
        ToolOutput out;
        if (RunTool(argv, out) != 0) {
            error = out.all() + "could not compile Verilator's run-time library (the compiler's messages above)";
            fs::remove_all(tmp, ec);
            return false;
        }
    }
    Publish(tmp, dir);
    return true;
}

class VerilogChip final : public ChipModel {
public:
    // data points at the port's storage in the model, bytes is its size, bit is the storage bit
    // from BitBinding, and index is the IO line, clock or test point.
    struct Bit {
        uint8_t* data;
        int bytes;
        int bit;
        int index;
    };
    using EvalFn = int (*)(void*);
    using DeleteFn = void (*)(void*);

    // Takes the handle from boxsim_design_new; the destructor hands it back to the library's
    // delete, which runs final() first.
    VerilogChip(void* handle, EvalFn eval, DeleteFn del) : FHandle(handle), FEval(eval), FDelete(del) {}
    // The library stays loaded: Verilator's run time keeps state that outlives one model.
    ~VerilogChip() override { FDelete(FHandle); }

    // Bit n of levels is IO line n. All input bits are written before a single eval. Once the
    // design has stopped, new levels are ignored and the model is not evaluated.
    void SetLines(uint64_t levels) override
    {
        if (FStopped)
            return;
        for (const Bit& b : FInputs)
            Write(b, (levels >> b.index) & 1);
        FStopped = FEval(FHandle) != 0;
    }
    // A clock port is a one-bit VL_IN8, so its whole byte is set to 0 or 1. Returns false once the
    // design has stopped, including when this very eval stopped it.
    bool SetClocks(bool clk0, bool clk1) override
    {
        if (FStopped)
            return false;
        if (FClock[0])
            *FClock[0] = clk0;
        if (FClock[1])
            *FClock[1] = clk1;
        FStopped = FEval(FHandle) != 0;
        return !FStopped;
    }
    bool Stopped() const override { return FStopped; }
    // Lines with no output bit read 0; DrivenLines tells which bits mean anything.
    uint64_t Outputs() const override
    {
        uint64_t v = 0;
        for (const Bit& b : FOutputs)
            v |= uint64_t(Read(b)) << b.index;
        return v;
    }
    uint64_t DrivenLines() const override { return FDriven; }
    // Indexes are 0..7, so every test point fits the byte.
    uint8_t TestPoints() const override
    {
        uint8_t v = 0;
        for (const Bit& b : FTestPoints)
            v |= uint8_t(Read(b) << b.index);
        return v;
    }
    bool UsesClock(int n) const override { return n >= 0 && n < 2 && FClock[n]; }

    // Filled by Load after construction, from the bindings MapPorts made.
    std::vector<Bit> FInputs, FOutputs, FTestPoints;
    uint8_t* FClock[2] = {nullptr, nullptr};
    uint64_t FDriven = 0;

private:
    // Copies the port's 1 to 8 bytes into a zeroed word and shifts. Example: a 16-bit port read at
    // bit 10 returns bit 10 of that word.
    static bool Read(const Bit& b)
    {
        uint64_t v = 0;
        std::memcpy(&v, b.data, size_t(b.bytes)); // the model's words are little-endian here
        return (v >> b.bit) & 1;
    }
    // Read, change one bit, write back, so the port's other bits keep their values.
    static void Write(const Bit& b, bool level)
    {
        uint64_t v = 0;
        std::memcpy(&v, b.data, size_t(b.bytes));
        v = level ? (v | (uint64_t(1) << b.bit)) : (v & ~(uint64_t(1) << b.bit));
        std::memcpy(b.data, &v, size_t(b.bytes));
    }

    void* FHandle;
    bool FStopped = false;
    EvalFn FEval;
    DeleteFn FDelete;
};

std::shared_ptr<ChipModel> Load(const std::string& library, const std::vector<PinAssignment>& pins, int board,
                                const std::string& pinsPath, std::string& error,
                                const std::function<void(const std::string&)>& tell)
{
    // RTLD_NOW resolves every symbol at load time, so an incomplete library fails here. RTLD_LOCAL
    // keeps its symbols out of the global namespace, so two loaded designs do not meet.
    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        error = std::string("cannot load the built design: ") + dlerror();
        return nullptr;
    }
    auto abi = reinterpret_cast<int (*)()>(dlsym(lib, "boxsim_design_abi"));
    auto make = reinterpret_cast<void* (*)()>(dlsym(lib, "boxsim_design_new"));
    auto del = reinterpret_cast<void (*)(void*)>(dlsym(lib, "boxsim_design_delete"));
    auto eval = reinterpret_cast<int (*)(void*)>(dlsym(lib, "boxsim_design_eval"));
    auto portsOf = reinterpret_cast<int (*)(void*, RawPort*, int)>(dlsym(lib, "boxsim_design_ports"));
    // All five functions and the ABI number are checked before anything in the library is called.
    if (!abi || !make || !del || !eval || !portsOf || abi() != WrapperAbi) {
        error = "the built design " + library + " is not one this boxsim can run; remove it to build again";
        return nullptr;
    }
    void* handle = make();
    auto chip = std::make_shared<VerilogChip>(handle, eval, del);
    // The first call passes max 0 only to learn the count; the second fills the array.
    std::vector<RawPort> raw(size_t(portsOf(handle, nullptr, 0)));
    portsOf(handle, raw.data(), int(raw.size()));
    std::vector<PortInfo> ports;
    for (const RawPort& r : raw)
        ports.push_back({r.name, PortDir(r.dir), r.msb, r.lsb});
    std::vector<BitBinding> binds;
    // On failure the chip is destroyed here, which deletes the model through the library.
    if (!MapPorts(ports, pins, board, pinsPath, binds, error))
        return nullptr;
    // Assignments that no port uses are only reported through tell, never an error.
    for (const std::string& note : UnusedPins(ports, pins, pinsPath))
        tell(note);
    for (const BitBinding& b : binds) {
        const RawPort& r = raw[size_t(b.port)];
        const VerilogChip::Bit bit{static_cast<uint8_t*>(r.data), r.bytes, b.bit, b.index};
        switch (b.role) {
        case Role::Clock: chip->FClock[b.index] = bit.data; break;
        case Role::TestPoint: chip->FTestPoints.push_back(bit); break;
        case Role::Line:
            // dir 1 is an output, recorded as a driven line; an inout never gets here because
            // MapPorts refuses it.
            if (r.dir == 1) {
                chip->FOutputs.push_back(bit);
                chip->FDriven |= uint64_t(1) << b.index;
            } else {
                chip->FInputs.push_back(bit);
            }
            break;
        }
    }
    return chip;
}

} // namespace

// Order: BOXSIM_CACHE_DIR, then XDG_CACHE_HOME/boxsim, then HOME/.cache/boxsim, then
// /tmp/.cache/boxsim. An empty variable counts as unset.
std::string DefaultCacheDir()
{
    if (const char* d = std::getenv("BOXSIM_CACHE_DIR"); d && *d)
        return d;
    if (const char* d = std::getenv("XDG_CACHE_HOME"); d && *d)
        return std::string(d) + "/boxsim";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.cache/boxsim";
}

std::shared_ptr<ChipModel> LoadDesign(const DesignOptions& options, std::string& error,
                                      const std::function<void(const std::string&)>& progress)
{
    // Lets every step report progress whether or not the caller gave a callback.
    auto tell = [&](const std::string& s) {
        if (progress)
            progress(s);
    };
    if (options.sources.empty()) {
        error = "no Verilog source given";
        return nullptr;
    }
    // The pin file first: a slip there should not wait for a build.
    std::vector<PinAssignment> pins;
    if (!options.pinsFile.empty()) {
        if (options.boardCode < 0 || options.boardCode >= BoardCount) {
            error = "a pin file needs a board with a pin table, but board code " + std::to_string(options.boardCode) +
                    " has none: --board-code 0..7";
            return nullptr;
        }
        if (!ReadPinFile(options.pinsFile, pins, error))
            return nullptr;
    }
    const std::string verilator = FindProgram(options.verilator);
    if (verilator.empty()) {
        error = "--design needs Verilator, which is not installed: install the Debian package 'verilator' "
                "(sudo apt-get install verilator)";
        return nullptr;
    }
    // The key holds the ABI, the top module, the resolved Verilator path with its size and
    // modification time, and each source's text in the given order. Two copies of the same sources
    // therefore share an entry. If stat fails, Verilator is left out of the key.
    Hasher h;
    h.Add("abi " + std::to_string(WrapperAbi));
    h.Add("top " + options.top);
    struct stat st {};
    const std::string real = fs::weakly_canonical(verilator).string();
    if (stat(real.c_str(), &st) == 0)
        h.Add("verilator " + real + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtime));
    for (const std::string& src : options.sources) {
        bool ok = false;
        const std::string text = ReadAll(src, ok);
        if (!ok) {
            error = "cannot read " + src;
            return nullptr;
        }
        h.Add(text);
    }
    const fs::path cache = options.cacheDir.empty() ? DefaultCacheDir() : options.cacheDir;
    const fs::path entry = cache / h.Hex();
    fs::path library = FindLibrary(entry);
    // The key covers the named sources; a file they include is checked against its record.
    if (!library.empty() && !IncludesUnchanged(entry)) {
        tell("an included file has changed since the design was built");
        std::error_code ec;
        fs::remove_all(entry, ec);
        library.clear();
    }
    if (library.empty()) {
        const std::string compiler = FindProgram(options.compiler);
        if (compiler.empty()) {
            error = "--design needs a C++ compiler to build the design: install the Debian package 'g++'";
            return nullptr;
        }
        tell("building the design with Verilator (once; cached in " + entry.string() + ")");
        RemoveStaleBuilds(cache);
        std::error_code ec;
        // The build folder carries the pid, so concurrent boxsims building one entry do not
        // collide; a leftover from the same pid is removed first.
        const fs::path build = entry.string() + ".tmp" + std::to_string(getpid());
        fs::remove_all(build, ec);
        fs::create_directories(build / "obj", ec);
        if (ec) {
            error = "cannot make the cache folder " + build.string() + ": " + ec.message();
            return nullptr;
        }
        // Every failure after this point removes the build folder before returning.
        auto fail = [&](const std::string& why) -> std::shared_ptr<ChipModel> {
            error = why;
            std::error_code ignored;
            fs::remove_all(build, ignored);
            return nullptr;
        };
        std::vector<std::string> argv{verilator, "--cc", "--Mdir", (build / "obj").string(), "--prefix", "Vdesign",
                                      "-O3", "--x-assign", "fast", "--x-initial", "fast", "--noassert", "-Wno-fatal"};
        // What follows in argv (top module, include folders, sources) is reused for the XML run.
        const size_t translateArgs = argv.size(); // what follows names the design
        if (!options.top.empty()) {
            argv.push_back("--top-module");
            argv.push_back(options.top);
        }
        // `include files are looked for beside the sources, as students keep them.
        std::vector<std::string> dirs;
        // One -I per distinct source folder, with "." for a bare file name.
        for (const auto& s : options.sources) {
            const std::string dir = fs::path(s).parent_path().empty() ? "." : fs::path(s).parent_path().string();
            if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) {
                dirs.push_back(dir);
                argv.push_back("-I" + dir);
            }
        }
        for (const auto& s : options.sources)
            argv.push_back(s);
        ToolOutput out;
        if (RunTool(argv, out) != 0)
            return fail(out.all() + "Verilator could not translate the design (its messages above)");
        // A successful translation may still print warnings (-Wno-fatal), which are passed on
        // through tell.
        if (!out.all().empty())
            tell(out.all());
        {
            // The scope closes the file before Publish moves the folder. An include that cannot be
            // read is still recorded, then fails IncludesUnchanged on the next load and forces a
            // rebuild.
            std::ofstream includes(build / "includes");
            for (const std::string& f : IncludedFiles(build / "obj" / "Vdesign__ver.d", options.sources)) {
                bool ok = false;
                includes << FileHash(f, ok) << ' ' << f << '\n';
            }
        }
        std::vector<PortInfo> ports;
        if (!ReadPorts((build / "obj" / "Vdesign.h").string(), ports, error))
            return fail(error);
        // A second Verilator run only for the XML view. If it fails, the header's ranges are kept.
        std::vector<std::string> xmlArgs{verilator, "--xml-only", "--xml-output", (build / "design.xml").string(),
                                         "-Wno-fatal", "-Wno-lint", "-Wno-style"};
        xmlArgs.insert(xmlArgs.end(), argv.begin() + long(translateArgs), argv.end());
        ToolOutput ignored;
        if (RunTool(xmlArgs, ignored) == 0)
            ApplyDeclaredRanges((build / "design.xml").string(), ports);
        fs::remove(build / "design.xml", ec);
        {
            // The scope flushes and closes the wrapper before the compiler reads it.
            std::ofstream w(build / "obj" / "boxsim_wrapper.cpp");
            w << WrapperSource(ports);
        }
        // Only its standard output is the answer; whatever it says on stderr is not a path.
        ToolOutput said;
        if (RunTool({verilator, "--getenv", "VERILATOR_ROOT"}, said) != 0)
            return fail("Verilator does not say where its run-time library is: " + said.all());
        std::string root = said.out;
        while (!root.empty() && std::isspace(static_cast<unsigned char>(root.back())))
            root.pop_back();
        Hasher rh;
        // The run-time key leaves out the sources, so every design built with one Verilator shares
        // one run-time.
        rh.Add(real + std::to_string(st.st_size) + std::to_string(st.st_mtime) + std::to_string(WrapperAbi));
        const fs::path runtime = cache / ("runtime-" + rh.Hex());
        if (!BuildRuntime(compiler, root, runtime, error))
            return fail(error);
        std::vector<std::string> cc{compiler, "-shared"};
        for (const auto& f : CompileFlags(root))
            cc.push_back(f);
        cc.push_back("-I" + (build / "obj").string());
        // Compiles every generated .cpp, the wrapper included.
        for (const auto& e : fs::directory_iterator(build / "obj"))
            if (e.path().extension() == ".cpp")
                cc.push_back(e.path().string());
        cc.push_back((runtime / "verilated.o").string());
        cc.push_back((runtime / "verilated_threads.o").string());
        // The pid and a clock reading give each build a new library name; see FindLibrary.
        const std::string name = "design-" + std::to_string(getpid()) + "-" +
                                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".so";
        // -Bsymbolic binds the library's references to its own definitions, so the model reaches
        // the wrapper's vl_finish and vl_fatal.
        cc.insert(cc.end(), {"-o", (build / name).string(), "-pthread", "-Wl,-Bsymbolic"});
        out = ToolOutput{};
        if (RunTool(cc, out) != 0)
            return fail(out.all() + "the C++ compiler could not build the design's model (its messages above)");
        // Only the library and the includes record are published.
        fs::remove_all(build / "obj", ec);
        Publish(build, entry);
        // Looked up again because another process's entry may have been published first, and then
        // that library is used.
        library = FindLibrary(entry);
        if (library.empty()) {
            error = "the built design vanished from " + entry.string();
            return nullptr;
        }
    }
    // What is loaded runs inside boxsim: only a library that nobody else could have put there.
    for (const fs::path& p : {entry, library}) {
        struct stat own {};
        if (stat(p.c_str(), &own) != 0 || own.st_uid != geteuid() || (own.st_mode & (S_IWGRP | S_IWOTH))) {
            error = p.string() + " belongs to another user or others may write it: boxsim does not load it; "
                                 "remove it or choose another cache with BOXSIM_CACHE_DIR";
            return nullptr;
        }
    }
    // The pin file path goes along only for naming it in messages.
    return Load(library.string(), pins, options.boardCode, options.pinsFile, error, tell);
}

} // namespace boxsim::verilog
