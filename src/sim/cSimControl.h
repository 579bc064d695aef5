#pragma once
// chipsim's control interface: one command a line on standard input ("reset",
// "dump FILE", "quit", ...), each answered with one line. Shared by every
// target and engine so that scripts and tests drive them alike.
#include <atomic>
#include <functional>
#include <string>

namespace chipsim {

// Serves standard input until quit is set. Each non-empty line, trailing blanks
// and CR removed, goes to answer; what it returns is handed to reply. Returns
// as well when standard input closes, so that a simulator whose parent died
// (the system closes its end of the pipe) does not run on re-parented.
void ServeControlInput(const std::atomic<bool> &quit,
                       const std::function<std::string(const std::string &)> &answer,
                       const std::function<void(const std::string &)> &reply);

// Serves standard input without commands: what arrives is read and dropped
// until quit is set or standard input closes.
void DrainControlInput(const std::atomic<bool> &quit);

// For engines that print on standard output themselves (gpsim): flushes it,
// sends the process's standard output to standard error from now on and
// returns a handle on the original for the control interface's own lines.
// -1 when the original cannot be kept.
int DivertStandardOutput();
// Writes the bytes to a handle from DivertStandardOutput in one call. False
// unless all of them went.
bool WriteToHandle(int handle, const std::string &bytes);

// Writes text beside the file and renames it over, so a reader never sees
// half of it. False when any step fails.
bool WriteFileAtomic(const std::string &file, const std::string &text);

} // namespace chipsim
