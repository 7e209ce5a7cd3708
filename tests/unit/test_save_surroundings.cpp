// The save file's surroundings: what stands at "data.sv" or beside it, whose
// it is, where it links to, how it is mounted, and other games saving at the
// same time. Each game runs in a child process, as the player would start it
// (as an unprivileged user, or in a mount namespace of its own, where a case
// needs it); the folder is then listed: every entry's type and mode, and for
// each file which record it holds.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/save_file.h"
#include "game/save_record.h"
#include "support/game_fixture.h"

// ---- Faults injected into the game's own calls ----------------------------------------
// This program's write() and flock() stand in front of the C library's. They
// are armed only in a child, and act only on the save file and its
// temporaries: a write that takes nothing, or a writer held inside its write
// or before its lock until the test lets it go on.

namespace {

enum class Fault { kNone, kWriteNothing, kHoldWrite, kHoldLock };
Fault gFault = Fault::kNone;
int gHeldPipe[2] = {-1, -1};  // the held child says so here
int gGoPipe[2] = {-1, -1};    // and waits here

bool IsSaveFile(int fd) {
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  const char* name = std::strrchr(path, '/');
  return name != nullptr && std::strncmp(name + 1, "data.sv", 7) == 0;
}

void HoldOnce() {
  gFault = Fault::kNone;
  char c = 'h';
  static_cast<void>(syscall(SYS_write, gHeldPipe[1], &c, 1));
  while (syscall(SYS_read, gGoPipe[0], &c, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  if (gFault == Fault::kWriteNothing && IsSaveFile(fd)) return 0;
  if (gFault == Fault::kHoldWrite && IsSaveFile(fd)) HoldOnce();
  return syscall(SYS_write, fd, data, size);
}

extern "C" int flock(int fd, int operation) noexcept {
  if (gFault == Fault::kHoldLock && !(operation & LOCK_NB) && IsSaveFile(fd)) HoldOnce();
  return static_cast<int>(syscall(SYS_flock, fd, operation));
}

namespace {

constexpr int kChildSeconds = 30;
constexpr int kExitLoadDiffers = 10;
constexpr int kExitSetupFailed = 11;
constexpr int kExitUnsupported = 77;

std::string BytesOf(const SaveRecord& r) {
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// "record N" for the bytes of record N, else their length: short in a failure message.
std::string Named(const std::string& bytes) {
  uint64_t seed = 0;
  if (bytes.size() >= sizeof seed) std::memcpy(&seed, bytes.data(), sizeof seed);
  if (bytes == NumberedRecordBytes(seed)) return "record " + std::to_string(seed);
  return std::to_string(bytes.size()) + " bytes";
}

std::string SaveFile() { return Named(ReadFileBytes("data.sv")); }

const std::string kOld = NumberedRecordBytes(1);
const std::string kOther = NumberedRecordBytes(2);

std::string FreshBytes() {
  FreshSaveRecord();
  return BytesOf(saveRecord);
}

// What the game saves after loading `loaded` and finishing a one-minute run.
std::string SavedAfter(const std::string& loaded) {
  std::memcpy(&saveRecord, loaded.data(), sizeof saveRecord);
  RecordMinuteRun(1, 300, 7);
  return BytesOf(saveRecord);
}

// ---- Child processes ------------------------------------------------------------------

std::vector<pid_t> gChildren;  // killed when a test ends, however it ends

pid_t StartChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  gChildren.push_back(pid);
  return pid;
}

// The child's exit code; -1 when it died of a signal, or still ran after
// kChildSeconds (it hangs, and is killed).
int WaitChild(pid_t pid) {
  std::erase(gChildren, pid);
  for (int tick = 0; tick < kChildSeconds * 100; ++tick) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// A game that saves record number `number`, with `fault` armed.
pid_t StartSave(uint64_t number, Fault fault) {
  return StartChild([number, fault] {
    const std::string record = NumberedRecordBytes(number);
    std::memcpy(&saveRecord, record.data(), sizeof saveRecord);
    gFault = fault;
    WriteSaveRecord();
    return 0;
  });
}

// The same, waited for to its end; its exit code.
int Save(uint64_t number) { return WaitChild(StartSave(number, Fault::kNone)); }

void WaitUntilHeld() {
  pollfd held{gHeldPipe[0], POLLIN, 0};
  char c;
  ASSERT_TRUE(poll(&held, 1, kChildSeconds * 1000) == 1 && read(gHeldPipe[0], &c, 1) == 1)
      << "the writer was never held";
}

void LetGo() {
  const char c = 'g';
  ASSERT_EQ(::write(gGoPipe[1], &c, 1), 1);
}

// The player the permission cases run as: nobody, when the tests run as
// root (permissions do not bind root); otherwise the tests' own user.
struct Player {
  uid_t uid;
  gid_t gid;
};
Player ThePlayer() {
  if (geteuid() != 0) return {geteuid(), getegid()};
  const passwd* nobody = getpwnam("nobody");
  return nobody != nullptr ? Player{nobody->pw_uid, nobody->pw_gid} : Player{65534, 65534};
}

bool BecomePlayer(const Player& player) {
  if (geteuid() != 0) return true;
  return setgroups(0, nullptr) == 0 && setgid(player.gid) == 0 && setuid(player.uid) == 0;
}

// ---- The folder listing ---------------------------------------------------------------

struct Tags {
  std::string fresh;
  std::string saved;  // what the game's save must have written
};

std::string Tag(const std::string& bytes, const Tags& tags) {
  if (bytes == tags.saved) return "saved";
  if (bytes == kOld) return "old";
  if (bytes == kOther) return "other";
  if (bytes == tags.fresh) return "fresh";
  return Named(bytes);
}

void ListInto(const std::string& folder, const Tags& tags, const Player& player,
              std::vector<std::string>* lines) {
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.push_back(e->d_name);
    }
  }
  closedir(d);
  for (const std::string& name : names) {
    const std::string path = folder + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    std::string line = path;
    if (S_ISLNK(st.st_mode)) {
      line += " link -> " + std::filesystem::read_symlink(path).string();
    } else if (S_ISDIR(st.st_mode)) {
      line += " dir";
      ListInto(path + "/", tags, player, lines);
    } else if (S_ISFIFO(st.st_mode)) {
      line += " fifo";
    } else if (S_ISREG(st.st_mode)) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      line += std::string(" file ") + mode + " " + Tag(ReadFileBytes(path), tags);
      if (st.st_uid != player.uid || st.st_gid != player.gid) {
        line += " owner " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
      }
    } else {
      line += " other";
    }
    lines->push_back(line);
  }
}

std::string Listing(const Tags& tags, const Player& player) {
  std::vector<std::string> lines;
  ListInto("", tags, player, &lines);
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
  return text;
}

// Hands everything in the folder to the player.
void GiveToPlayer(const std::string& folder, const Player& player) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    static_cast<void>(lchown(entry.path().c_str(), player.uid, player.gid));
  }
  static_cast<void>(chown(folder.c_str(), player.uid, player.gid));
}

// Every test in a scratch folder of its own, the working folder of its games.
class SaveSurroundings : public ::testing::Test {
 protected:
  void SetUp() override {
    umask(022);
    oldDir_ = std::filesystem::current_path();
    dir_ = MakeScratchDir();
    ASSERT_FALSE(dir_.empty());
    std::filesystem::current_path(dir_);
    ASSERT_EQ(pipe(gHeldPipe), 0);
    ASSERT_EQ(pipe(gGoPipe), 0);
  }
  void TearDown() override {
    for (pid_t pid : gChildren) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    gChildren.clear();
    for (int fd : {gHeldPipe[0], gHeldPipe[1], gGoPipe[0], gGoPipe[1]}) close(fd);
    std::filesystem::current_path(oldDir_);
    chmod(dir_.c_str(), 0755);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // Clears the folder between the cases of a table.
  void Empty() {
    chmod(".", 0755);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(entry.path());
    }
  }

  std::filesystem::path oldDir_;
  std::string dir_;
};

// ---- One game in odd surroundings -----------------------------------------------------

int gTerminal = -1;  // the master side of the terminal a case links to
std::string gTerminalName;

struct Surrounding {
  const char* name;
  std::function<void()> arrange;  // in the working folder, as root where the tests are
  const char* loads;              // "old", "fresh"
  const char* listing;            // afterwards; "TTY" stands for the terminal's name
  bool asPlayer = false;          // the game runs as the player, who owns the folder
  bool bindMount = false;         // "mounted/file" is bind-mounted on "data.sv"
  Fault fault = Fault::kNone;
  bool needsRoot = false;
};

void Put(const char* path, const std::string& bytes, mode_t mode) {
  WriteFileBytes(path, bytes);
  chmod(path, mode);
}

const std::vector<Surrounding>& Surroundings() {
  static const std::vector<Surrounding> cases = {
      {"a FIFO at data.sv is absent, and left alone",
       [] { mkfifo("data.sv", 0644); }, "fresh", "data.sv fifo"},
      {"a link to a terminal is absent, and left alone",
       [] {
         gTerminal = posix_openpt(O_RDWR | O_NOCTTY);
         if (gTerminal >= 0 && grantpt(gTerminal) == 0 && unlockpt(gTerminal) == 0) {
           gTerminalName = ptsname(gTerminal);
           symlink(gTerminalName.c_str(), "data.sv");
         }
       },
       "fresh", "data.sv link -> TTY"},
      {"a folder at the temporary name of earlier versions is left alone",
       [] {
         Put("data.sv", kOld, 0644);
         mkdir("data.sv.tmp", 0755);
         Put("data.sv.tmp/inside", "x", 0644);
       },
       "old", "data.sv file 0644 saved; data.sv.tmp dir; data.sv.tmp/inside file 0644 1 bytes"},
      {"a private file stays private", [] { Put("data.sv", kOld, 0600); }, "old",
       "data.sv file 0600 saved"},
      {.name = "the player's file saved by a game run as root stays the player's",
       .arrange =
           [] {
             Put("data.sv", kOld, 0640);
             lchown("data.sv", 65534, 65534);
           },
       .loads = "old",
       .listing = "data.sv file 0640 saved owner 65534:65534",
       .needsRoot = true},
      {"a chain of links: the last target is replaced, the links stay",
       [] {
         mkdir("sub", 0755);
         Put("sub/real.sv", kOld, 0640);
         symlink("real.sv", "sub/hop.sv");
         symlink("sub/hop.sv", "data.sv");
       },
       "old", "data.sv link -> sub/hop.sv; sub dir; sub/hop.sv link -> real.sv; sub/real.sv file 0640 saved"},
      {"a dangling link: its target is created",
       [] {
         mkdir("sub", 0755);
         symlink("sub/new.sv", "data.sv");
       },
       "fresh", "data.sv link -> sub/new.sv; sub dir; sub/new.sv file 0644 saved"},
      {.name = "a write that takes nothing keeps the old file",
       .arrange = [] { Put("data.sv", kOld, 0644); },
       .loads = "old",
       .listing = "data.sv file 0644 old",
       .fault = Fault::kWriteNothing},
      {.name = "a read-only folder keeps the old file",
       .arrange =
           [] {
             Put("data.sv", kOld, 0644);
             chmod(".", 0555);
           },
       .loads = "old",
       .listing = "data.sv file 0644 old",
       .asPlayer = true},
      {.name = "a read-only file is kept",
       .arrange = [] { Put("data.sv", kOld, 0444); },
       .loads = "old",
       .listing = "data.sv file 0444 old",
       .asPlayer = true},
      {.name = "a bind-mounted file is written where it stands",
       .arrange =
           [] {
             Put("data.sv", kOther, 0644);
             mkdir("mounted", 0755);
             Put("mounted/file", kOld, 0644);
           },
       .loads = "old",
       .listing = "data.sv file 0644 other; mounted dir; mounted/file file 0644 saved",
       .bindMount = true},
  };
  return cases;
}

int PlayAndSave(const Surrounding& c, const Player& player, const std::string& expectedLoad) {
  if (c.bindMount) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("mounted/file", "data.sv", nullptr, MS_BIND, nullptr) != 0) {
      return kExitUnsupported;
    }
  }
  if (c.asPlayer && !BecomePlayer(player)) return kExitSetupFailed;
  gFault = c.fault;
  LoadSaveRecord();
  if (BytesOf(saveRecord) != expectedLoad) return kExitLoadDiffers;
  RecordMinuteRun(1, 300, 7);
  WriteSaveRecord();
  return 0;
}

TEST_F(SaveSurroundings, EachKeepsItsRecordTypeModeAndOwner) {
  const std::string fresh = FreshBytes();
  for (const Surrounding& c : Surroundings()) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && geteuid() != 0) {
      std::printf("not run without root: %s\n", c.name);
      continue;
    }
    Empty();
    c.arrange();
    const Player player = c.asPlayer ? ThePlayer() : Player{geteuid(), getegid()};
    if (c.asPlayer) GiveToPlayer(".", player);
    const std::string loaded = std::string(c.loads) == "old" ? kOld : fresh;

    const int code = WaitChild(StartChild([&] { return PlayAndSave(c, player, loaded); }));
    if (gTerminal >= 0) close(gTerminal);
    gTerminal = -1;
    if (code == kExitUnsupported) {
      std::printf("not run, no mount namespace here: %s\n", c.name);
      continue;
    }
    ASSERT_NE(code, -1) << "the game hung or crashed";
    ASSERT_NE(code, kExitSetupFailed) << "could not run as the player";
    ASSERT_NE(code, kExitLoadDiffers) << "the load did not give the " << c.loads << " record";
    ASSERT_EQ(code, 0);

    std::string expected = c.listing;
    if (const size_t at = expected.find("TTY"); at != std::string::npos) {
      expected.replace(at, 3, gTerminalName);
    }
    EXPECT_EQ(Listing({fresh, SavedAfter(loaded)}, player), expected);
  }
}

// ---- Games saving at the same time ----------------------------------------------------

TEST_F(SaveSurroundings, AWriterHeldInItsWriteFinishesLastAndWins) {
  Put("data.sv", kOld, 0644);
  const pid_t first = StartSave(10, Fault::kHoldWrite);
  WaitUntilHeld();
  // A second game saves whole meanwhile, and leaves the held one's temporary.
  ASSERT_EQ(Save(20), 0);
  EXPECT_EQ(SaveFile(), "record 20");
  const std::vector<std::string> beside = FilesBesideSaveFile();
  ASSERT_EQ(beside.size(), 1u);
  EXPECT_EQ(beside[0].rfind("data.sv.tmp-", 0), 0u) << beside[0];

  LetGo();
  ASSERT_EQ(WaitChild(first), 0);
  EXPECT_EQ(SaveFile(), "record 10");
  EXPECT_TRUE(FilesBesideSaveFile().empty());
}

TEST_F(SaveSurroundings, AWriterKilledMidWriteLeavesATemporaryTheNextSaveRemoves) {
  Put("data.sv", kOld, 0644);
  const pid_t killed = StartSave(10, Fault::kHoldWrite);
  WaitUntilHeld();
  kill(killed, SIGKILL);
  EXPECT_EQ(WaitChild(killed), -1);
  EXPECT_EQ(SaveFile(), "record 1");
  EXPECT_EQ(FilesBesideSaveFile().size(), 1u);

  ASSERT_EQ(Save(20), 0);
  EXPECT_EQ(SaveFile(), "record 20");
  EXPECT_TRUE(FilesBesideSaveFile().empty());
}

TEST_F(SaveSurroundings, ATemporaryTakenBeforeItsLockIsMadeAgain) {
  Put("data.sv", kOld, 0644);
  // Held between creating its temporary and locking it: the other game's
  // save takes it for a dead writer's and removes it.
  const pid_t first = StartSave(10, Fault::kHoldLock);
  WaitUntilHeld();
  ASSERT_EQ(Save(20), 0);
  EXPECT_EQ(SaveFile(), "record 20");
  EXPECT_TRUE(FilesBesideSaveFile().empty());

  LetGo();
  ASSERT_EQ(WaitChild(first), 0);
  EXPECT_EQ(SaveFile(), "record 10");
  EXPECT_TRUE(FilesBesideSaveFile().empty());
}

TEST_F(SaveSurroundings, FourGamesSavingAtOnceAlwaysLeaveAWholeRecord) {
  constexpr int kGames = 4;
  constexpr int kSaves = 150;
  Put("data.sv", kOld, 0644);
  std::vector<pid_t> games;
  for (int game = 1; game <= kGames; ++game) {
    games.push_back(StartChild([game] {
      int failed = 0;
      for (int save = 1; save <= kSaves; ++save) {
        const std::string record = NumberedRecordBytes(1000 * game + save);
        failed += !ReplaceFileWhole("data.sv", record.data(), record.size());
      }
      return failed;
    }));
  }
  // Read all the while: every look finds one whole record of some game.
  int looks = 0, odd = 0;
  std::string lastOdd;
  for (bool running = true; running && looks < 100000; ++looks) {
    running = false;
    for (pid_t pid : games) {
      siginfo_t info{};
      running = running || (waitid(P_PID, static_cast<id_t>(pid), &info,
                                   WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0);
    }
    const std::string name = SaveFile();
    if (name.rfind("record ", 0) != 0) lastOdd = name, ++odd;
  }
  int failedSaves = 0;
  for (pid_t pid : games) failedSaves += WaitChild(pid);
  EXPECT_EQ(odd, 0) << "of " << looks << " looks; the last odd one: " << lastOdd;
  EXPECT_EQ(failedSaves, 0);
  // The last to finish was some game's last save.
  const std::string last = SaveFile();
  EXPECT_TRUE(last.size() > 3 && last.substr(last.size() - 3) == std::to_string(kSaves)) << last;
  EXPECT_TRUE(FilesBesideSaveFile().empty());
}

}  // namespace
