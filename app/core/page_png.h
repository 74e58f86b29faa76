// A PNG file made without a compression library, for the report page's pictures
// where the host has no PNG writer (the browser): indexed colour (the picture's
// own colours, at most 256), the image data in stored deflate blocks. Larger than
// a compressed file, yet small for a 16-colour picture (4 bits a pixel).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// width x height pixels given as 0x00RRGGBB, row 0 first. Empty when the picture
// has no pixels or more than 256 colours.
std::string IndexedPng(int width, int height, const std::vector<std::uint32_t>& rgb);
