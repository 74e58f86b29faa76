// The topics of the program's help (docs/help/optigrad.txt, compiled into
// optigrad.hlp): the numbers the menus, boxes, fields and viewers give F1.
#pragma once

#include <cstdint>

namespace ht {

inline constexpr int32_t Contents = 1;
inline constexpr int32_t UsingHelp = 2;
inline constexpr int32_t HelpMenu = 9;
inline constexpr int32_t Work = 10;
inline constexpr int32_t Objective = 11;
inline constexpr int32_t ParseError = 13;
inline constexpr int32_t StartPoint = 14;
inline constexpr int32_t AccuracyAndStep = 15;
inline constexpr int32_t MinOrMax = 16;
inline constexpr int32_t Modes = 17;
inline constexpr int32_t SearchMessages = 22;
inline constexpr int32_t SmallStep = 23;
inline constexpr int32_t Unbounded = 24;
inline constexpr int32_t CannotCompute = 25;
inline constexpr int32_t OutputFault = 26;
inline constexpr int32_t NotAnExtremum = 27;  // the notice after a search that ended off an optimum
inline constexpr int32_t ResultTable = 30;
inline constexpr int32_t Table2 = 31;
inline constexpr int32_t Table4 = 32;
inline constexpr int32_t ResultsMenu = 34;
inline constexpr int32_t Printing = 35;
inline constexpr int32_t Saving = 36;
inline constexpr int32_t FileSelector = 38;
inline constexpr int32_t Analysis = 29;    // the results menu's analysis window
inline constexpr int32_t SearchPlot = 39;  // the results menu's plot item and its window
inline constexpr int32_t VersionAndExit = 40;
inline constexpr int32_t ReportPage = 48;  // the results menu's report page
inline constexpr int32_t NetMessages = 45;

}  // namespace ht
