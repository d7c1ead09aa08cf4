// Ports for the SIP peers of tests and benches on loopback.
#pragma once

#include <cstdint>

/// A UDP port on 127.0.0.1 that nothing holds now; the kernel hands out each
/// at most once in a while, so runs at once get different ones.
uint16_t FreeUdpPort();
