// The dialog layer's start: buttons, edit field, text viewer, help viewer, message
// boxes and menus, fresh. The window layer must be started first.
#pragma once

void StartDialogs();
