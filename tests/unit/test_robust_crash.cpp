// Crash safety of the save: a child process writes the record again and
// again and is killed with SIGKILL at random moments, hundreds of times.
// Every time, "data.sv" is afterwards the record the child last finished
// writing or the one it was writing, byte for byte, and the next successful
// write leaves nothing beside it.
//
// Where the kills land depends on timing; what must hold after each does not.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/save_record.h"
#include "support/game_fixture.h"

namespace {

constexpr int kKills = 400;
constexpr long kLongestDelayMicros = 4000;

// Generation g of the record: every byte differs from one generation to the next.
SaveRecord RecordOf(uint64_t generation) {
  SaveRecord r;
  const std::string bytes = NumberedRecordBytes(generation);
  std::memcpy(&r, bytes.data(), sizeof r);
  return r;
}

std::string BytesOf(const SaveRecord& r) {
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

void SleepMicros(long micros) {
  timespec t{micros / 1000000, (micros % 1000000) * 1000};
  while (nanosleep(&t, &t) != 0) {
  }
}

TEST(SaveCrash, AKilledWriterLeavesTheOldRecordOrTheNew) {
  const std::string dir = MakeScratchDir();
  ASSERT_FALSE(dir.empty());
  char oldDir[4096];
  ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);

  // The child's progress: the last generation whose write returned.
  void* shared = mmap(nullptr, sizeof(std::atomic<uint64_t>), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* finished = new (shared) std::atomic<uint64_t>(0);

  uint64_t generation = 1;
  saveRecord = RecordOf(generation);
  WriteSaveRecord();
  ASSERT_EQ(ReadFileBytes("data.sv"), BytesOf(saveRecord));

  uint64_t random = 0x6b1115eedULL;
  int keptOld = 0, tookNew = 0, leftBehind = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    finished->store(generation);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (uint64_t g = generation + 1;; ++g) {
        saveRecord = RecordOf(g);
        WriteSaveRecord();
        finished->store(g);
      }
    }
    const long delay = static_cast<long>(NextSplitMix64(random) %
                                         static_cast<uint64_t>(kLongestDelayMicros + 1));
    SleepMicros(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const uint64_t last = finished->load();
    const std::string file = ReadFileBytes("data.sv");
    const bool old = file == BytesOf(RecordOf(last));
    const bool young = file == BytesOf(RecordOf(last + 1));
    ASSERT_TRUE(old || young) << "data.sv after a kill is neither generation " << last
                              << " nor " << last + 1 << " (" << file.size() << " bytes)";
    keptOld += old;
    tookNew += young;
    leftBehind += !FilesBesideSaveFile().empty();

    // The next successful write replaces the record and leaves nothing beside it.
    generation = (old ? last : last + 1) + 1;
    saveRecord = RecordOf(generation);
    WriteSaveRecord();
    ASSERT_EQ(ReadFileBytes("data.sv"), BytesOf(saveRecord));
    const std::vector<std::string> beside = FilesBesideSaveFile();
    ASSERT_TRUE(beside.empty()) << "left beside data.sv: " << beside.front();
  }
  std::printf("%d kills: %d left the record being replaced, %d its successor, %d a file beside it\n",
              kKills, keptOld, tookNew, leftBehind);
  EXPECT_EQ(keptOld + tookNew, kKills);

  munmap(shared, sizeof(std::atomic<uint64_t>));
  unlink("data.sv");
  ASSERT_EQ(chdir(oldDir), 0);
  rmdir(dir.c_str());
}

}  // namespace
