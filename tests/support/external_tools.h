#pragma once
// Running the field's own tools (sigrok-cli, vcd2fst, iverilog) on the files we write.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

inline bool Installed(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// What the command writes to its standard output.
inline std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// sigrok-cli's CSV output: the comment lines (starting with ';') and the sample rows (starting
// with a digit).
struct SigrokCsv {
    std::vector<std::string> comments, rows;
};
inline SigrokCsv ReadWithSigrok(const std::string& path, const std::string& format = "")
{
    SigrokCsv csv;
    const std::string in = format.empty() ? "" : " -I " + format;
    std::istringstream text(Output("sigrok-cli" + in + " -i '" + path + "' -O csv 2>/dev/null"));
    std::string line;
    while (std::getline(text, line)) {
        if (!line.empty() && line[0] == ';')
            csv.comments.push_back(line);
        else if (!line.empty() && (line[0] == '0' || line[0] == '1'))
            csv.rows.push_back(line);
    }
    return csv;
}

// The expected row of sigrok's CSV for one sample of each group: channel 0 of the first group
// first, levels as 0 or 1.
inline std::string SigrokRow(std::initializer_list<uint8_t> samples)
{
    std::string row;
    for (uint8_t s : samples)
        for (int ch = 0; ch < 8; ++ch)
            row += std::string(row.empty() ? "" : ",") + ((s >> ch & 1) ? "1" : "0");
    return row;
}
