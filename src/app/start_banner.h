// The banner at the head of a new transcript: test date, version text, OS text.
#pragma once

#include <string>

#include "app/os_info.h"

/// Prints the banner to the transcript. strVersionText is the version text
/// in the thread's ANSI code page; osInfo the detection made at start. The
/// test date uses locale 3084 with "." before the milliseconds, whatever the
/// user's locale, so every transcript dates its runs alike.
void PrintStartBanner(const std::string& strVersionText, const OsInfo& osInfo);
