// helpc: compiles the help source into the help data file the program loads at
// start, or refuses it with the reasons, one "SOURCE:LINE: message" a line.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/helpc/helpsource.h"

namespace {

constexpr const char* Usage =
    "usage: helpc [--columns N] SOURCE OUTPUT\n"
    "Checks the help source (UTF-8) and writes the help data file (code page 866).\n"
    "--columns N: the widest line the help window shows, in characters (default 64).\n"
    "Exit status: 0 written, 1 the source was refused (nothing written), 2 bad usage.\n";

// Writes to a neighbouring ".tmp" file and renames it over the target at the end, so a failed
// write leaves an existing output file as it was. The inner block closes the stream before the
// rename.
bool WriteFile(const std::string& path, const std::string& data) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        // Buffered data may fail only when it reaches the disk, so the flush comes before the
        // stream's state is judged.
        if (!out.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    helpc::Limits limits;
    std::string source, output;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--columns" && i + 1 < argc) {
            limits.columns = std::atoi(argv[++i]);
        } else if (source.empty()) {
            source = a;
        } else if (output.empty()) {
            output = a;
        } else {
            // A third plain argument empties source again, which sends the run into the usage
            // branch below.
            source.clear();
            break;
        }
    }
    // atoi gives 0 for text that is no number, so "--columns abc" ends here with status 2.
    if (source.empty() || output.empty() || limits.columns <= 0) {
        std::fputs(Usage, stderr);
        return 2;
    }
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "helpc: cannot read %s\n", source.c_str());
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string data;
    std::vector<helpc::Problem> problems;
    // One run reports every problem collected, and the output path is not touched when the source
    // is refused.
    if (!helpc::CompileHelp(text.str(), limits, data, problems)) {
        for (const helpc::Problem& p : problems)
            std::fprintf(stderr, "%s:%d: %s\n", source.c_str(), p.line, p.message.c_str());
        return 1;
    }
    if (!WriteFile(output, data)) {
        std::fprintf(stderr, "helpc: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
