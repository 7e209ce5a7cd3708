// quillaro-replay: plays the game on the headless back end from a script of
// mouse reads, in the current folder (so "data.sv" there is used as the game
// uses it), and saves what was shown.
//
//   quillaro-replay SCRIPT [--shot K:FILE.png]... [--final FILE.png] [--texts FILE]
//
// SCRIPT (or - for standard input): one line "N X Y B E" per run of N mouse
// reads with the pointer at (X, Y), the left button down when B is 1 and
// Escape held when E is 1; blank lines and lines starting with # are skipped.
//
// Exit status: the game's own (0 after a quit from the menu); 2 for a bad
// command line or script; 3 when the script runs out before the game ends;
// 4 when an output (a shot, the final picture, the texts, or the counts on
// standard output) could not be written, whatever the run itself gave.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/kit.h"

namespace {

struct Shot {
  long read = 0;
  std::string file;
};

constexpr int kExitOutputFailed = 4;

std::vector<Shot> gShots;
std::string gFinal;
std::string gTexts;
bool gOutputFailed = false;

void CannotWrite(const std::string& file) {
  std::fprintf(stderr, "quillaro-replay: cannot write %s\n", file.c_str());
  gOutputFailed = true;
}

void Usage(const char* error) {
  std::fprintf(stderr, "quillaro-replay: %s\n", error);
  std::fprintf(stderr,
               "usage: quillaro-replay SCRIPT [--shot K:FILE.png]... [--final FILE.png] "
               "[--texts FILE]\n");
  std::exit(2);
}

void OnRead(long read) {
  for (const Shot& shot : gShots) {
    if (shot.read == read && !headless::SavePresentedPng(shot.file.c_str())) CannotWrite(shot.file);
  }
}

void WriteText(FILE* out, const headless::TextRecord& t) {
  std::fprintf(out, "%ld %d %d %06x %d %s\n", t.read, t.x, t.y, t.color & 0xffffff, t.size,
               t.text.c_str());
}

// With --texts, every text goes to an unnamed spool file as it is drawn, so
// memory stays flat however long the run. The --texts file itself is still
// created only when the run ends, from the spool.
FILE* gSpool = nullptr;

void SpoolText(const headless::TextRecord& t) { WriteText(gSpool, t); }

FILE* OpenSpool(const char* dir) {
  std::string path = std::string(dir) + "/quillaro-texts-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return nullptr;
  unlink(path.c_str());
  FILE* spool = fdopen(fd, "w+");
  if (!spool) close(fd);
  return spool;
}

// Texts are kept only when they are asked for, and then only in a spool:
// in TMPDIR, else in /tmp. Without one the run would not be worth making.
void StartTexts() {
  if (gTexts.empty()) {
    headless::SetTextHandler([](const headless::TextRecord&) {});
    return;
  }
  const char* dir = std::getenv("TMPDIR");
  if (dir && *dir) gSpool = OpenSpool(dir);
  if (!gSpool) gSpool = OpenSpool("/tmp");
  if (!gSpool) {
    CannotWrite(gTexts);
    std::exit(kExitOutputFailed);
  }
  headless::SetTextHandler(SpoolText);
}

void WriteTexts() {
  if (gTexts.empty()) return;
  FILE* out = std::fopen(gTexts.c_str(), "w");
  if (!out) {
    CannotWrite(gTexts);
    return;
  }
  bool ok = std::fflush(gSpool) == 0 && !std::ferror(gSpool);
  std::rewind(gSpool);
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, gSpool)) > 0) std::fwrite(buffer, 1, n, out);
  ok = ok && !std::ferror(gSpool) && !std::ferror(out);
  // A spool that lost texts (a full disk) must not pass for a whole log.
  if (std::fclose(out) != 0 || !ok) CannotWrite(gTexts);
}

// Everything that is written when the run ends, however it ends.
void Finish() {
  if (!gFinal.empty() && !headless::SaveBackScreenPng(gFinal.c_str())) CannotWrite(gFinal);
  WriteTexts();
  std::printf("reads %ld flips %ld\n", headless::MouseReads(), headless::Flips());
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) CannotWrite("standard output");
}

[[noreturn]] void OnScriptEnd(long read) {
  Finish();
  std::fprintf(stderr, "script ended at read %ld\n", read);
  std::exit(gOutputFailed ? kExitOutputFailed : 3);
}

long ParseShotRead(const std::string& text) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return 0;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end || errno == ERANGE) return 0;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scriptPath;
  bool haveScript = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--shot" || arg == "--final" || arg == "--texts") {
      if (i + 1 >= argc) Usage((arg + " needs a value").c_str());
      const std::string value = argv[++i];
      if (arg == "--shot") {
        const size_t colon = value.find(':');
        const long read = colon == std::string::npos ? 0 : ParseShotRead(value.substr(0, colon));
        if (read < 1 || colon + 1 >= value.size()) {
          Usage(("--shot wants K:FILE.png with K >= 1, got \"" + value + "\"").c_str());
        }
        gShots.push_back(Shot{read, value.substr(colon + 1)});
      } else if (arg == "--final") {
        gFinal = value;
      } else {
        gTexts = value;
      }
    } else if (!haveScript && (arg == "-" || arg.empty() || arg[0] != '-')) {
      scriptPath = arg;
      haveScript = true;
    } else {
      Usage(("unexpected argument \"" + arg + "\"").c_str());
    }
  }
  if (!haveScript) Usage("no script given");

  std::string text;
  if (scriptPath == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(scriptPath, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "quillaro-replay: cannot read script %s\n", scriptPath.c_str());
      return 2;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::vector<headless::InputLine> lines;
  std::string error;
  if (!headless::ParseScript(text, &lines, &error)) {
    std::fprintf(stderr, "quillaro-replay: %s: %s\n",
                 scriptPath == "-" ? "standard input" : scriptPath.c_str(), error.c_str());
    return 2;
  }
  headless::SetScript(lines);
  headless::SetReadHandler(OnRead);
  headless::SetScriptEndHandler(OnScriptEnd);
  StartTexts();

  char commandLine[] = "";
  const int code = WinMain(nullptr, nullptr, commandLine, SW_SHOWNORMAL);
  Finish();
  return gOutputFailed ? kExitOutputFailed : code;
}
