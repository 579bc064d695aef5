#pragma once

namespace chipsim {

// chipsim --run: a program's hex file run on gpsim in simulated time, its
// UART output on standard output. Returns the process's exit code.
int RunGpsimProgram(int argc, char **argv);

} // namespace chipsim
