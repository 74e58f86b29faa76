// Test helper: saves a page of the graphics library's framebuffer as a PNG, for looking at
// what the tests drew.
#pragma once

#include <string>

namespace graphtest {

// Writes the page through the current palette; false when the page or the file is missing.
bool SavePagePng(const std::string& path, int page);

}  // namespace graphtest
