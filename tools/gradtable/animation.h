// gradtable's replay of the search as an animated GIF: the plot window's replay
// drawn frame by frame (a row a frame, or a few rows a frame for a long search),
// the last frame the whole search as --plot draws it. Written with giflib.
#pragma once

#include <string>
#include <vector>

#include "app/core/plot.h"

inline constexpr int AnimationMaxFrames = 300;
// Hundredths of a second each frame stays, and the last one.
inline constexpr int AnimationFrameDelay = 20, AnimationLastDelay = 300;

// The replay position of each frame (TPlotOptions::ReplayRows): 1, then every
// few rows, and 0 (the whole search) last; at most AnimationMaxFrames.
std::vector<int> AnimationFrames(int rows);

// Draws the frames at width x height and writes them to path (a host path),
// replacing the file whole or leaving it as it was. False with the reason in
// `error` (UTF-8).
bool WriteAnimation(const std::string& path, const TPlotData& data, const TPlotOptions& options,
                    int width, int height, std::string& error);
