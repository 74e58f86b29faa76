// gradtable's picture of the search: the plot window's drawing, made on a
// graphics device of its own at the size asked for and written as a PNG file.
#pragma once

#include <string>

#include "app/core/plot.h"

inline constexpr int PlotPictureMinWidth = 200, PlotPictureMinHeight = 120;
inline constexpr int PlotPictureMaxWidth = 1024, PlotPictureMaxHeight = 768;

// The smallest 16-colour mode (or the large 256-colour one) that holds a
// picture of this size.
void PlotPictureMode(int width, int height, int& driver, int& mode);

// Draws the picture at width x height (within the limits above) and writes it to
// path (a host path). False with the reason in `error` (UTF-8) when it failed.
bool WritePlotPicture(const std::string& path, const TPlotData& data, const TPlotOptions& options,
                      int width, int height, std::string& error);
