// The Win32 pieces this platform layer offers, for the program to include as one.
#pragma once

#include "platform/win32/code_page.h"
#include "platform/win32/error.h"
#include "platform/win32/file.h"
#include "platform/win32/format_message.h"
#include "platform/win32/local_time.h"
#include "platform/win32/locale.h"
#include "platform/win32/message_box.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/module.h"
#include "platform/win32/resources.h"
#include "platform/win32/temp_file.h"
#include "platform/win32/tick_clock.h"
#include "platform/win32/version.h"
#include "platform/win32/windef.h"
