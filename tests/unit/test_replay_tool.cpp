// quillaro-replay end to end: script errors, running out of script, shots,
// the final picture, the text log and memory over a long run. Escape held in
// the menu quits the game.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/game_fixture.h"

namespace {

const char kQuit[] = "# quit from the menu\n100000 0 0 0 1\n";

// Size and one pixel of a PNG; width -1 when it does not load.
struct Png {
  int width = -1, height = -1;
  uint32_t corner = 0;
};

Png LoadPng(const std::string& file) {
  Png png;
  cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    png.width = cairo_image_surface_get_width(s);
    png.height = cairo_image_surface_get_height(s);
    cairo_surface_flush(s);
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    png.corner = data[(png.height - 1) * stride] & 0xffffff;
  }
  cairo_surface_destroy(s);
  return png;
}

// The last line of standard output is "reads R flips F".
bool EndsWithCounts(const std::string& out) {
  if (out.empty() || out.back() != '\n') return false;
  const size_t start = out.rfind('\n', out.size() - 2);
  const std::string last = out.substr(start == std::string::npos ? 0 : start + 1);
  long reads = -1, flips = -1;
  char end = 0;
  return std::sscanf(last.c_str(), "reads %ld flips %ld%c", &reads, &flips, &end) == 3 &&
         end == '\n' && reads >= 0 && flips >= 0;
}

TEST(ReplayTool, MalformedScriptStopsBeforeTheGameStarts) {
  const std::string dir = MakeScratchDir();
  for (const char* line : {"1 2 3 0", "1 0 0 1 0 0", "one 0 0 0 0"}) {
    const auto r = RunReplay(dir, std::string("# c\n\n") + line + "\n" + kQuit);
    EXPECT_EQ(r.exitCode, 2) << line;
    EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "the game ran";
  }
}

TEST(ReplayTool, BadArgumentsExitWith2) {
  const std::string dir = MakeScratchDir();
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--shot", "0:a.png"}, {"--shot", "a.png"}, {"--final"}, {"--bogus"}}) {
    EXPECT_EQ(RunReplay(dir, kQuit, args).exitCode, 2) << args[0];
  }
}

TEST(ReplayTool, RunningOutOfScriptExitsWith3) {
  const std::string dir = MakeScratchDir();
  const auto r = RunReplay(dir, "# nothing held\n2 300 300 0 0\n");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("script ended at read 3"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("reads 2 flips "), std::string::npos) << r.out;
}

TEST(ReplayTool, QuitsWithTheGamesCodeAndWritesShotsFinalAndTexts) {
  const std::string dir = MakeScratchDir();
  const auto r = RunReplay(dir, kQuit,
                           {"--shot", "1:first.png", "--shot", "999999:never.png", "--final",
                            "final.png", "--texts", "texts.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(EndsWithCounts(r.out)) << r.out;

  const Png first = LoadPng(dir + "/first.png");
  EXPECT_EQ(first.width, 640);
  EXPECT_EQ(first.height, 640);
  const Png final = LoadPng(dir + "/final.png");
  EXPECT_EQ(final.width, 640);
  EXPECT_EQ(final.corner, 0x505050u);
  EXPECT_EQ(LoadPng(dir + "/never.png").width, -1);

  // The title is drawn before the first mouse read.
  const std::string texts = ReadFileBytes(dir + "/texts.txt");
  EXPECT_NE(texts.find("0 40 70 ffffff 72 クイプロジェクト\n"), std::string::npos) << texts;
}

// Every output asked for that cannot be written fails the run with its own
// code, the others still written; the text spool falls back on /tmp.
TEST(ReplayTool, AnOutputThatCannotBeWrittenExitsWith4) {
  const std::string dir = MakeScratchDir();
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--final", "/nonexistent/f.png", "--texts", "texts.txt"},
           {"--texts", "/nonexistent/t.txt", "--final", "final.png"},
           {"--shot", "1:/nonexistent/s.png", "--shot", "1:shot.png"}}) {
    // The file of "--final FILE", "--texts FILE" or "--shot K:FILE".
    const auto fileOf = [](const std::string& value) { return value.substr(value.find(':') + 1); };
    const auto r = RunReplay(dir, kQuit, args);
    EXPECT_EQ(r.exitCode, 4) << args[1];
    EXPECT_NE(r.err.find("quillaro-replay: cannot write " + fileOf(args[1])), std::string::npos)
        << r.err;
    EXPECT_TRUE(EndsWithCounts(r.out)) << r.out;
    EXPECT_FALSE(ReadFileBytes(dir + "/" + fileOf(args[3])).empty()) << args[3] << " not written";
  }

  setenv("TMPDIR", "/nonexistent", 1);
  const auto r = RunReplay(dir, kQuit, {"--texts", "spooled.txt"});
  unsetenv("TMPDIR");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadFileBytes(dir + "/spooled.txt").find("クイプロジェクト"), std::string::npos);
}

// The counts line is an output too: lost to a full device, it fails the run.
TEST(ReplayTool, AStandardOutputThatCannotBeWrittenExitsWith4) {
  const std::string dir = MakeScratchDir();
  WriteFileBytes(dir + "/script.txt", kQuit);
  const std::string command =
      "cd '" + dir + "' && '" QUILLARO_REPLAY "' script.txt >/dev/full 2>stderr.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 4);
  const std::string err = ReadFileBytes(dir + "/stderr.txt");
  EXPECT_NE(err.find("quillaro-replay: cannot write standard output"), std::string::npos) << err;
}

long CountLines(const std::string& file) {
  FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return -1;
  std::vector<char> buffer(1 << 16);
  long lines = 0;
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
    lines += std::count(buffer.begin(), buffer.begin() + static_cast<long>(n), '\n');
  }
  std::fclose(in);
  return lines;
}

// The idle menu redraws the same picture and the same six texts every frame,
// a read apart; nothing kept per read or per frame may add up, with or
// without the text log.
TEST(ReplayTool, LongIdleMenuReplayStaysSmall) {
#if defined(__SANITIZE_ADDRESS__)
  // Slower here, and the sanitizer adds tens of megabytes of its own. Its
  // quarantine of freed blocks would grow like a leak, so it is turned off.
  constexpr long kReads = 600'000;
  constexpr long kBoundKb = 150 * 1024;
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string saved = options ? options : "";
  setenv("ASAN_OPTIONS", (saved + ":quarantine_size_mb=0").c_str(), 1);
#else
  constexpr long kReads = 1'000'000;
  constexpr long kBoundKb = 100 * 1024;
#endif
  const std::string dir = MakeScratchDir();
  // The pointer in the gap between the lower buttons and the quit button:
  // nothing is hovered.
  const std::string script = std::to_string(kReads) + " 320 600 0 0\n";
  for (const bool log : {false, true}) {
    const std::string texts = dir + "/texts.txt";
    const auto r = RunReplay(dir, script, log ? std::vector<std::string>{"--texts", texts}
                                             : std::vector<std::string>{});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("script ended at read " + std::to_string(kReads + 1)), std::string::npos)
        << r.err;
    EXPECT_GT(r.peakKb, 0);
    EXPECT_LT(r.peakKb, kBoundKb) << (log ? "with" : "without") << " --texts";
    if (log) {
      // The title, then the six texts of every frame: nothing lost on the way.
      EXPECT_EQ(CountLines(texts), 1 + 6 * kReads);
      std::remove(texts.c_str());
    }
  }
#if defined(__SANITIZE_ADDRESS__)
  setenv("ASAN_OPTIONS", saved.c_str(), 1);
#endif
}

}  // namespace
