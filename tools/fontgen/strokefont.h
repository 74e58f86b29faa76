// Stroked fonts of the generator: reads Hershey .jhf files, composes the code page 866 glyph
// set of each font (Latin, Cyrillic, box drawing) and writes it in the .ZOL font format.
#pragma once

#include <string>

namespace strokefont {

// Writes the built-in fonts (TRIP, LITT) as a C++ source and the others as DATA_DIR/NAME.ZOL.
bool WriteStrokeFonts(const std::string& hersheyDir, const std::string& builtinSource,
                      const std::string& dataDir);
// A PGM sheet of the 96 glyphs of one .jhf file, 16 a row, each with its index below it.
bool WriteGridPgm(const std::string& jhfPath, const std::string& pgmPath);
// Writes text (or bytes) to a file; false, with a message, when it cannot.
bool WriteTextFile(const std::string& path, const std::string& text);

}  // namespace strokefont
