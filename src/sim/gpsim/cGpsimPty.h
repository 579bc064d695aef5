#pragma once
// A gpsim chip behind a pseudo-terminal, as both chipsim targets serve it.
#include "cGpsimChip.h"
#include "cSimPty.h"

namespace chipsim {

// Loads the build, opens the pseudo-terminal at `baud` (bits per second) and bridges the chip's
// UART to it at the rate the host sets there, then starts the chip. False
// (with the reason on standard error) when either cannot be done.
bool StartGpsimOnPty(TGpsimChip &chip, const TGpsimChipConfig &config, TSimPty &pty, unsigned baud);

} // namespace chipsim
