/*
 * Wraps each graphics unit's initialiser in one common signature and starts that layer alone; only
 * GrLayer reads its argument, passing the command line on after GrInit has run.
 */
#include "gdi/start_graphics.h"

#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "support/units.h"

namespace unitstart {

void Graph(const UnitStart&) {
    graph::GraphUnitInit();
}

void Mouse(const UnitStart&) {
    MouseInit();
}

void GrLayer(const UnitStart& start) {
    GrInit();
    GrSetArgs(start.argc, start.argv);
}

void Keyboard(const UnitStart&) {
    KeyboardInit();
}

}  // namespace unitstart

void StartGraphics(int argc, const char* const* argv) {
    StartUnits<LayerAlone(Layer::Graphics)>({.argc = argc, .argv = argv});
}
