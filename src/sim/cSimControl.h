#pragma once
// chipsim's control interface: one command a line on standard input ("reset",
// "dump FILE", "quit", ...), each answered with one line. Shared by every
// target and engine so that scripts and tests drive them alike.
#include <atomic>
#include <functional>
#include <string>

// Serves standard input until quit is set. Each non-empty line, trailing blanks
// and CR removed, goes to answer; what it returns is handed to reply. When
// standard input closes the loop keeps waiting for quit (set by a signal).
void ServeControlInput(const std::atomic<bool> &quit,
                       const std::function<std::string(const std::string &)> &answer,
                       const std::function<void(const std::string &)> &reply);

// Writes text beside the file and renames it over, so a reader never sees
// half of it. False when any step fails.
bool WriteFileAtomic(const std::string &file, const std::string &text);
