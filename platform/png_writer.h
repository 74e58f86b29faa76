// Writing pictures as PNG files (8-bit RGB).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Writes width x height pixels given as 0x00RRGGBB, row 0 first (pitch in pixels).
// False when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::uint32_t* pixels,
              int pitch);

// The same PNG as WritePng writes, as bytes in memory (for pictures embedded in a page).
// False when it could not be made.
bool EncodePng(int width, int height, const std::uint32_t* pixels, int pitch, std::string& bytes);

// Reads an 8-bit RGB or RGBA PNG back as 0x00RRGGBB pixels (for tests and tools).
bool ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint32_t>& pixels);

}  // namespace host
