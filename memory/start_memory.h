// The memory layer's start: the heap arena, the XMS store and the memory manager,
// each fresh, in that order. The support layer must be started first.
#pragma once

#include "support/units.h"

// The manager's settings are reset to their defaults before it starts.
void StartMemory(const MemoryStart& start = {});
