// Start-up, main loop and the animated menu (WinMain is declared in the kit).
#pragma once

// One menu frame onto the back screen; sets mode from the pointer.
void DrawMenuFrame();
