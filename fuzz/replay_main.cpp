// Runs a fuzz target over saved inputs without libFuzzer, so the ordinary test build (gcc with
// AddressSanitizer and UndefinedBehaviorSanitizer) replays the corpus and every past finding.
// Arguments are files or folders. A file ending in ".hex" holds its input as hexadecimal text
// (blanks and line breaks ignored, '#' starts a comment), which keeps findings readable in review.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

static bool decodeHexText(const std::string& text, std::vector<uint8_t>& out)
{
    int high = -1;
    bool comment = false;
    for (char c : text) {
        if (comment) {
            comment = c != '\n';
            continue;
        }
        if (c == '#') {
            comment = true;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        if (high < 0) {
            high = v;
        } else {
            out.push_back(uint8_t(high * 16 + v));
            high = -1;
        }
    }
    return high < 0;
}

static bool runFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> input;
    if (path.extension() == ".hex") {
        if (!decodeHexText(raw, input)) {
            std::fprintf(stderr, "bad hex text in %s\n", path.c_str());
            return false;
        }
    } else {
        input.assign(raw.begin(), raw.end());
    }
    // An exact-size heap copy, so a read one byte past the input is caught.
    std::vector<uint8_t> exact(input);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    return true;
}

int main(int argc, char** argv)
{
    int files = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        fs::path p(argv[i]);
        if (fs::is_directory(p)) {
            for (const auto& e : fs::recursive_directory_iterator(p))
                if (e.is_regular_file()) {
                    ok = runFile(e.path()) && ok;
                    ++files;
                }
        } else if (fs::exists(p)) {
            ok = runFile(p) && ok;
            ++files;
        }
    }
    // The empty input always runs: every reader must survive it.
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::printf("replayed %d inputs\n", files);
    if (files == 0) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    return ok ? 0 : 1;
}
