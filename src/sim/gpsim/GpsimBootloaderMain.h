#pragma once

namespace chipsim {

// chipsim --bootloader --engine gpsim: the shipped bootloader firmware on gpsim.
void PrintGpsimBootloaderHelp();
int RunGpsimBootloader(int argc, char **argv);

} // namespace chipsim
