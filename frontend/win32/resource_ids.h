// Resource ids shared by the resource script and the window code.
#pragma once

// The program file's icon (32 x 32 and 16 x 16): the first icon resource,
// the one the shell shows for kvnopen.exe.
#define IDI_PROGRAM 1
// The picture of imgIcon (16 x 16), which the window shows once loaded.
#define IDI_IMG_ICON 2
