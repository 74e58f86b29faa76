// The support layer's start: the run-time library fresh for a new program.
#pragma once

// Program parameters, the DOS state, lists, files and folders, the exit chain (empty)
// and the run-time error unit with its break and divide handlers, in the order of the
// table of units. The host's input state must be started before (host::InputInit puts
// SIGINT back to its default).
void StartSupport(int argc, const char* const* argv);
