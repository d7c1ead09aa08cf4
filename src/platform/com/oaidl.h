// The automation types: BSTR, VARIANT, SAFEARRAY, IDispatch, error
// information and connection points.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/unknwn.h"
#include "platform/com/variant.h"
