// On Windows: part of the platform's own header.
#pragma once

#include "platform/win32/windows.h"
