// On Windows: HRESULT and its codes come with the platform's own header.
#pragma once

#include <windows.h>
