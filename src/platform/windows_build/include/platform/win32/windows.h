// On Windows the program's Win32 includes are the platform's own header.
#pragma once

#include <windows.h>
