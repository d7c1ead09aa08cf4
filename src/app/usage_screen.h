// The built-in help: every operation with example command lines.
#pragma once

/// Prints the usage screen to the transcript.
void PrintUsageScreen();
