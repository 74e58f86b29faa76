/*
 * Starts the graphics units in a fixed order, handing the command line over right after GrInit.
 */
#include "gdi/start_graphics.h"

#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"

void StartGraphics(int argc, const char* const* argv) {
    graph::GraphUnitInit();
    MouseInit();
    GrInit();
    GrSetArgs(argc, argv);
    KeyboardInit();
}
