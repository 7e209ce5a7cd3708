/*
 * Test helpers around the replay tool and the save record. RunReplay writes the script into a
 * scratch folder from MakeScratchDir, runs the tool there with standard output and error sent to
 * files, then reads those files back along with the exit status and peak memory. ParseTextsLog
 * turns the tool's --texts log into records. NumberedRecordBytes builds record-sized byte strings
 * from a splitmix64 stream, and FilesBesideSaveFile lists what sits beside "data.sv".
 */
#include "support/game_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "game/save_record.h"

extern char** environ;

std::string MakeScratchDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to "/tmp"; mkdtemp replaces the trailing XXXXXX in place,
  // so it needs a writable, NUL-terminated buffer.
  std::string templ = std::string(base && *base ? base : "/tmp") + "/quillaro-test-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  // Failure yields an empty path.
  if (!mkdtemp(buf.data())) return {};
  return buf.data();
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ReplayResult RunReplay(const std::string& dir, const std::string& script,
                       const std::vector<std::string>& args) {
  ReplayResult result;
  const std::string scriptPath = dir + "/script.txt";
  const std::string outPath = dir + "/stdout.txt";
  const std::string errPath = dir + "/stderr.txt";
  WriteFileBytes(scriptPath, script);

  // The tool's path is argv[0] and the script is its first argument; extra arguments follow.
  std::vector<std::string> argv = {QUILLARO_REPLAY, scriptPath};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  // If the spawn fails, exitCode and peakKb keep their -1 defaults, but the output files are still
  // read.
  if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.peakKb = usage.ru_maxrss;
    // A child killed by a signal reports 128 plus the signal number, as shells do.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadFileBytes(outPath);
  result.err = ReadFileBytes(errPath);
  return result;
}

std::vector<headless::TextRecord> ParseTextsLog(const std::string& log) {
  std::vector<headless::TextRecord> texts;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    headless::TextRecord t;
    int used = 0;
    // %n stores how many characters were consumed, so the text starts right after SIZE and its
    // spaces; lines with fewer than five fields are skipped.
    if (std::sscanf(line.c_str(), "%ld %d %d %x %d %n", &t.read, &t.x, &t.y, &t.color, &t.size,
                    &used) < 5)
      continue;
    t.text = line.substr(static_cast<size_t>(used));
    texts.push_back(t);
  }
  return texts;
}

uint64_t NextSplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::string NumberedRecordBytes(uint64_t number) {
  std::string bytes(sizeof(SaveRecord), '\0');
  // Each number seeds its own stream.
  uint64_t state = number * 0x9e3779b97f4a7c15ULL;
  for (size_t i = 0; i < bytes.size(); i += 8) {
    const uint64_t word = NextSplitMix64(state);
    // The last copy is cut short when the record size is not a multiple of eight.
    std::memcpy(bytes.data() + i, &word, std::min<size_t>(8, bytes.size() - i));
  }
  // The number overwrites the first eight bytes.
  std::memcpy(bytes.data(), &number, sizeof number);
  return bytes;
}

std::vector<std::string> FilesBesideSaveFile() {
  std::vector<std::string> names;
  DIR* d = opendir(".");
  // An unreadable folder gives a one-entry list rather than an empty one.
  if (d == nullptr) return {"(folder unreadable)"};
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != ".." && name != "data.sv") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

void FreshSaveRecord() {
  std::memset(&saveRecord, 0, sizeof saveRecord);
  // 9999 marks that no best width has been set yet.
  saveRecord.bestWidth = 9999;
}
