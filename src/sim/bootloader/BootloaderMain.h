#pragma once

namespace chipsim {

// chipsim's bootloader target: parses its switches, serves the chip on a
// pseudo-terminal and reads control commands from standard input.
int RunBootloaderSim(int argc, char **argv);
void PrintBootloaderHelp();

} // namespace chipsim
