// Shared helpers for the tests: the game on the headless back end in-process,
// and the replay tool run as a child process in a scratch folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "support/headless_game.h"


// A fresh scratch folder under the system's temporary folder.
std::string MakeScratchDir();

struct ReplayResult {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
  // Peak resident memory in KiB. Linux counts the spawning process's own peak
  // in it too (the child starts in its memory), so it is an upper bound.
  long peakKb = -1;
};

// Runs the replay tool in `dir` with the script text and extra arguments.
ReplayResult RunReplay(const std::string& dir, const std::string& script,
                       const std::vector<std::string>& args = {});

// Parses the replay tool's --texts output: lines "K X Y RRGGBB SIZE TEXT".
std::vector<headless::TextRecord> ParseTextsLog(const std::string& log);

// Whole-file helpers.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// The save record as it is before any save file is read: all zero, no best width.
void FreshSaveRecord();

// Deterministic test randomness: advances `state` and returns the next number
// of its splitmix64 sequence.
uint64_t NextSplitMix64(uint64_t& state);

// The bytes of a save record told apart by its number: every byte differs
// from another number's, and the first eight hold the number itself.
std::string NumberedRecordBytes(uint64_t number);

// Names in the current folder other than "data.sv", sorted: what a save leaves beside it.
std::vector<std::string> FilesBesideSaveFile();
