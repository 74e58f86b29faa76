// The search's picture drawn with the graphics library, as the plot (app/core/plot.h)
// lays it out: the plot window, gradtable's pictures and the report page draw the
// same pixels for the same search and size.
#pragma once

#include "app/core/plot.h"

// Draws the whole picture, background included, into width x height pixels at
// the viewport's origin. Leaves the device's colour, styles and text settings changed.
void DrawPlot(const TPlotData& data, const TPlotOptions& options, int width, int height);
