// Build-time tool: writes the program's icon (the one the window shows) as a PNG
// for the desktop entry.  iconmake SIZE FILE.png
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/png_writer.h"
#include "platform/program_icon.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: iconmake SIZE FILE.png\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "iconmake: a size from 16 to 1024, please\n");
        return 2;
    }
    std::vector<std::uint32_t> px = host::ProgramIcon(size);
    for (std::uint32_t& p : px) p &= 0x00FFFFFF;  // the writer takes 0x00RRGGBB
    if (!host::WritePng(argv[2], size, size, px.data(), size)) {
        std::fprintf(stderr, "iconmake: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
