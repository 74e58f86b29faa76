// The dialog layer's start: help data, edit field, text viewer, help viewer, buttons,
// message boxes and menus, fresh, in the order of the table of units. The window layer
// must be started first.
#pragma once

void StartDialogs();
