// English texts for the fax service's own error codes.
#pragma once

#include "platform/com/hresult.h"

/// nullptr for a success code; "Unknown error code." for a failure code the
/// table does not hold. Several texts end in a blank, which callers keep.
const wchar_t* FaxErrorText(HRESULT hr);
