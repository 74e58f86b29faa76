// The program's icon, drawn here rather than taken from anywhere: a small window
// of the desktop's colours with the level lines of a quadratic and the zigzag of a
// gradient search running to their centre. The window host sets it on its window;
// the build writes it as a PNG for the desktop entry.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// size x size pixels as 0xAARRGGBB, row 0 first (size at least 16).
std::vector<std::uint32_t> ProgramIcon(int size);

}  // namespace host
