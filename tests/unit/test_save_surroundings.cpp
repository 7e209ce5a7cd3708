// The save file's surroundings: what stands at "data.sv" or beside it, whose
// it is, where it links to, how it is mounted, and other games saving at the
// same time. Each game runs in a child process, as the player would start it
// (as an unprivileged user, or in a mount namespace of its own, where a case
// needs it); the folder is then listed: every entry's type and mode, and for
// each file which record it holds, its owner where that is not the player,
// and its ACL where it has one.
#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/acl.h>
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
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/save_file.h"
#include "game/save_record.h"
#include "support/game_fixture.h"

// ---- Faults injected into the game's own calls ----------------------------------------
// This program's openat(), fstat(), read(), write(), ioctl() and flock()
// stand in front of the C library's. They are armed only in a child, and act
// only on the save file and its temporaries: an open, a look at what opened
// or a read that fails once, a write that takes nothing, a full disk that
// has no room for a temporary's bytes (the save file's own are there
// already), flags that a temporary may not be given, or a writer held inside
// its write or before its lock until the test lets it go on.

namespace {

enum class Fault {
  kNone,
  kOpenFails,
  kStatFails,
  kReadFails,
  kWriteNothing,
  kDiskFull,
  kFlagsRefused,
  kHoldWrite,
  kHoldLock
};
Fault gFault = Fault::kNone;
int gHeldPipe[2] = {-1, -1};  // the held child says so here
int gGoPipe[2] = {-1, -1};    // and waits here

bool IsSavePath(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return std::strncmp(slash != nullptr ? slash + 1 : path, "data.sv", 7) == 0;
}

std::string PathOf(int fd) {
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : "";
}

bool IsSaveFile(int fd) { return IsSavePath(PathOf(fd).c_str()); }

bool IsTemporary(int fd) { return PathOf(fd).find("/data.sv.tmp-") != std::string::npos; }

// An armed fault that fires only once: disarmed, it fails its call with EIO.
int FailOnce() {
  gFault = Fault::kNone;
  errno = EIO;
  return -1;
}

// Tells the test it is held, and waits until it is let go.
void Hold() {
  char c = 'h';
  static_cast<void>(syscall(SYS_write, gHeldPipe[1], &c, 1));
  while (syscall(SYS_read, gGoPipe[0], &c, 1) < 0 && errno == EINTR) {
  }
}

void HoldOnce() {
  gFault = Fault::kNone;
  Hold();
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (gFault == Fault::kOpenFails && IsSavePath(path)) return FailOnce();
  return static_cast<int>(syscall(SYS_openat, folder, path, flags, mode));
}

extern "C" int fstat(int fd, struct stat* st) noexcept {
  if (gFault == Fault::kStatFails && IsSaveFile(fd)) return FailOnce();
  return static_cast<int>(syscall(SYS_fstat, fd, st));
}

extern "C" ssize_t read(int fd, void* data, size_t size) {
  if (gFault == Fault::kReadFails && IsSaveFile(fd)) return FailOnce();
  return syscall(SYS_read, fd, data, size);
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  if (gFault == Fault::kWriteNothing && IsSaveFile(fd)) return 0;
  if (gFault == Fault::kDiskFull && IsTemporary(fd)) {
    errno = ENOSPC;
    return -1;
  }
  if (gFault == Fault::kHoldWrite && IsSaveFile(fd)) HoldOnce();
  return syscall(SYS_write, fd, data, size);
}

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (gFault == Fault::kFlagsRefused && request == FS_IOC_SETFLAGS && IsTemporary(fd)) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(syscall(SYS_ioctl, fd, request, argument));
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

// Who a game runs as. The permission cases run as nobody when the tests run
// as root (permissions do not bind root), otherwise as the tests' own user;
// the cases of two players need root, to be both.
struct Player {
  uid_t uid;
  gid_t gid;
  gid_t group = 0;  // one more group the player is in, where not 0
};
Player Me() { return {geteuid(), getegid()}; }
Player ThePlayer() {
  if (geteuid() != 0) return Me();
  const passwd* nobody = getpwnam("nobody");
  return nobody != nullptr ? Player{nobody->pw_uid, nobody->pw_gid} : Player{65534, 65534};
}
// Alice shares her file with the group "players" and, through an ACL, with Bob.
constexpr gid_t kPlayers = 61000;
constexpr Player kAlice{61001, 61001, kPlayers};
constexpr Player kBob{61002, 61002};

bool BecomePlayer(const Player& player) {
  if (geteuid() != 0) return true;
  return setgroups(player.group != 0 ? 1 : 0, &player.group) == 0 && setgid(player.gid) == 0 &&
         setuid(player.uid) == 0;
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

// " acl ENTRIES" for a file whose ACL says more than its mode, else "".
std::string AclOf(const std::string& path) {
  const acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr) return "";
  std::string text;
  if (acl_equiv_mode(acl, nullptr) != 0) {
    char* entries = acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS);
    text = std::string(" acl ") + (entries != nullptr ? entries : "?");
    acl_free(entries);
  }
  acl_free(acl);
  return text;
}

// " flags LETTERS" (chattr's letters) for a file with flags, else "".
std::string FlagsOf(const std::string& path) {
  static constexpr std::pair<int, char> kLetters[] = {
      {FS_SECRM_FL, 's'},  {FS_UNRM_FL, 'u'},   {FS_SYNC_FL, 'S'},         {FS_IMMUTABLE_FL, 'i'},
      {FS_APPEND_FL, 'a'}, {FS_NODUMP_FL, 'd'}, {FS_NOATIME_FL, 'A'},      {FS_COMPR_FL, 'c'},
      {FS_NOTAIL_FL, 't'}, {FS_NOCOW_FL, 'C'},  {FS_JOURNAL_DATA_FL, 'j'}};
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  int flags = 0;
  const bool got = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  std::string letters;
  for (const auto& [flag, letter] : kLetters) {
    if (got && (flags & flag) != 0) letters += letter;
  }
  return letters.empty() ? "" : " flags " + letters;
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
      line += AclOf(path) + FlagsOf(path);
    } else {
      line += " other";
    }
    lines->push_back(line);
  }
}

// Long names stay readable: a run of one character 16 or more times is
// written "c{N}".
std::string Shortened(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    while (end < text.size() && text[end] == text[at]) ++end;
    if (end - at >= 16) {
      out += text[at] + ("{" + std::to_string(end - at) + "}");
    } else {
      out.append(text, at, end - at);
    }
    at = end;
  }
  return out;
}

// Every entry under the working folder, relative to the player who played last.
std::string Listing(const Tags& tags, const Player& player) {
  std::vector<std::string> lines;
  ListInto("", tags, player, &lines);
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
  return Shortened(text);
}

// Hands everything in the folder to the player.
void GiveToPlayer(const std::string& folder, const Player& player) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    static_cast<void>(lchown(entry.path().c_str(), player.uid, player.gid));
  }
  static_cast<void>(chown(folder.c_str(), player.uid, player.gid));
}

int gLeased = -1;  // a file the tests hold under a write lease

// Adds and removes chattr flags; false where the file system or this user
// may not.
bool ChangeFlags(const char* path, int add, int remove = 0) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool changed = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = (flags | add) & ~remove;
  changed = changed && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return changed;
}

// fs.protected_symlinks at 1 for as long as this lives, then as it was.
class ProtectedSymlinks {
 public:
  ProtectedSymlinks() : old_(ReadFileBytes(kPath)) { set_ = !old_.empty() && Write("1\n"); }
  ~ProtectedSymlinks() {
    if (set_) Write(old_);
  }
  bool set() const { return set_; }

 private:
  static constexpr char kPath[] = "/proc/sys/fs/protected_symlinks";
  static bool Write(const std::string& value) {
    const int fd = open(kPath, O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, value.data(), value.size()) ==
                                        static_cast<ssize_t>(value.size());
    if (fd >= 0) close(fd);
    return written;
  }
  std::string old_;
  bool set_ = false;
};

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
    for (int fd : {gHeldPipe[0], gHeldPipe[1], gGoPipe[0], gGoPipe[1], gLeased}) close(fd);
    gLeased = -1;
    std::filesystem::current_path(oldDir_);
    ChangeFlags(dir_.c_str(), 0, FS_APPEND_FL);
    chmod(dir_.c_str(), 0755);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // Clears the folder between the cases of a table.
  void Empty() {
    ChangeFlags(".", 0, FS_APPEND_FL);
    static_cast<void>(chown(".", geteuid(), getegid()));  // a case may have given it away
    chmod(".", 0755);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(entry.path());
    }
  }

  std::filesystem::path oldDir_;
  std::string dir_;
};

// ---- Games in odd surroundings --------------------------------------------------------

int gTerminal = -1;  // the master side of the terminal a case links to
std::string gTerminalName;

struct Surrounding {
  const char* name;
  std::function<void()> arrange;  // in the working folder, as root where the tests are
  const char* loads;              // "old", "fresh": what the first game loads
  std::string listing;            // afterwards; "TTY" stands for the terminal's name
  bool asPlayer = false;          // the game runs as the player, who owns the folder
  std::vector<Player> players = {};  // else one game after another, each as its player
  bool bindMount = false;         // "mounted/file" is bind-mounted on "data.sv"
  Fault fault = Fault::kNone;
  std::function<void()> whilePlaying = {};  // in the tests' process, while the first game runs
  bool protectedSymlinks = false;           // fs.protected_symlinks is 1 for the case
  std::function<void()> beforeSave = {};    // in the tests' process, the first game held
                                            // between its load and its save
};

// Why the case just arranged cannot run here; empty when it can.
std::string gNotRunHere;

void Need(bool can, const char* why) {
  if (!can) gNotRunHere = why;
}

// Another player puts a link at "data.sv".
void PlantLink(const char* target, const Player& player) {
  ASSERT_EQ(symlink(target, "data.sv"), 0) << std::strerror(errno);
  ASSERT_EQ(lchown("data.sv", player.uid, player.gid), 0) << std::strerror(errno);
}

void Put(const std::string& path, const std::string& bytes, mode_t mode) {
  WriteFileBytes(path, bytes);
  chmod(path.c_str(), mode);
}

void SetAcl(const char* path, const char* entries) {
  const acl_t acl = acl_from_text(entries);
  ASSERT_NE(acl, nullptr) << entries;
  EXPECT_EQ(acl_set_file(path, ACL_TYPE_ACCESS, acl), 0) << std::strerror(errno);
  acl_free(acl);
}

std::string Ids(const Player& player, gid_t group) {
  return std::to_string(player.uid) + ":" + std::to_string(group);
}

const std::string kLongName(250, 'n');
// The longest name's temporaries are cut to this stem.
const std::string kStemName = std::string(244, 'q') + ".tmp";
const std::string kLongFolder(200, 'd');
constexpr int kChainLinks = 24;

std::string ChainLink(int number) {
  char name[8];
  std::snprintf(name, sizeof name, "l%02d", number);
  return name;
}

// "data.sv" -> "D/l01" -> "../D/l02" -> ... -> "../D/real.sv", D being a
// 200-letter folder: joined into one path, the chain is over 4096 bytes long.
void ArrangeLongChain() {
  mkdir(kLongFolder.c_str(), 0755);
  symlink((kLongFolder + "/" + ChainLink(1)).c_str(), "data.sv");
  for (int link = 1; link <= kChainLinks; ++link) {
    const std::string next = link < kChainLinks ? ChainLink(link + 1) : "real.sv";
    symlink(("../" + kLongFolder + "/" + next).c_str(),
            (kLongFolder + "/" + ChainLink(link)).c_str());
  }
  Put(kLongFolder + "/real.sv", kOld, 0644);
}

std::string LongChainListing() {
  const std::string folder = Shortened(kLongFolder);
  std::string text = "data.sv link -> " + folder + "/l01; " + folder + " dir";
  for (int link = 1; link <= kChainLinks; ++link) {
    const std::string next = link < kChainLinks ? ChainLink(link + 1) : "real.sv";
    text += "; " + folder + "/" + ChainLink(link) + " link -> ../" + folder + "/" + next;
  }
  return text + "; " + folder + "/real.sv file 0644 saved";
}

// chattr +dAS data.sv
void ArrangeFlaggedFile() {
  Put("data.sv", kOld, 0644);
  Need(ChangeFlags("data.sv", FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL), "no file flags here");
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
       .players = {Me()}},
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
      {.name = "a full disk: the file is written where it stands",
       .arrange = [] { Put("data.sv", kOld, 0644); },
       .loads = "old",
       .listing = "data.sv file 0644 saved",
       .fault = Fault::kDiskFull},
      {.name = "a file whose start-up open failed is never saved over",
       .arrange = [] { Put("data.sv", kOld, 0644); },
       .loads = "fresh",
       .listing = "data.sv file 0644 old",
       .fault = Fault::kOpenFails},
      {.name = "a file whose start-up read failed is never saved over",
       .arrange = [] { Put("data.sv", kOld, 0644); },
       .loads = "fresh",
       .listing = "data.sv file 0644 old",
       .fault = Fault::kReadFails},
      {.name = "a file under a write lease is waited for, read and saved",
       .arrange =
           [] {
             Put("data.sv", kOld, 0644);
             signal(SIGIO, SIG_IGN);  // what the system sends the lease's holder
             gLeased = open("data.sv", O_RDWR);
             ASSERT_EQ(fcntl(gLeased, F_SETLEASE, F_WRLCK), 0) << std::strerror(errno);
           },
       .loads = "old",
       .listing = "data.sv file 0644 saved",
       .whilePlaying =
           [] {
             sleep(1);
             EXPECT_EQ(fcntl(gLeased, F_SETLEASE, F_UNLCK), 0) << std::strerror(errno);
             close(gLeased);
             gLeased = -1;
             signal(SIGIO, SIG_DFL);
           }},
      {.name = "a file shared through an ACL keeps its owner, group, mode and ACL",
       .arrange =
           [] {
             chmod(".", 0777);
             Put("data.sv", kOld, 0640);
             lchown("data.sv", kAlice.uid, kPlayers);
             SetAcl("data.sv", "u::rw-,u:61002:rw-,g::r--,m::rw-,o::---");
           },
       .loads = "old",
       .listing = "data.sv file 0660 saved owner " + Ids(kAlice, kPlayers) +
                  " acl u::rw-,u:61002:rw-,g::r--,m::rw-,o::---",
       .players = {kBob, kAlice, kBob}},
      {.name = "another player's writable file in a sticky folder is written, and stays theirs",
       .arrange =
           [] {
             chmod(".", 01777);
             Put("data.sv", kOld, 0666);
             lchown("data.sv", kAlice.uid, kAlice.gid);
           },
       .loads = "old",
       .listing = "data.sv file 0666 saved owner " + Ids(kAlice, kAlice.gid),
       .players = {kBob}},
      {.name = "a link into a folder that takes no new file: the target is written where it stands",
       .arrange =
           [] {
             chmod(".", 0777);
             mkdir("shared", 0755);
             Put("shared/real.sv", kOld, 0666);
             symlink("shared/real.sv", "data.sv");
           },
       .loads = "old",
       .listing = "data.sv link -> shared/real.sv; shared dir; shared/real.sv file 0666 saved owner " +
                  Ids(Me(), Me().gid),
       .players = {kBob}},
      {"a file's other hard link sees the new record too",
       [] {
         Put("data.sv", kOld, 0644);
         link("data.sv", "backup.sv");
       },
       "old", "backup.sv file 0644 saved; data.sv file 0644 saved"},
      {"a link to a 250-byte name: the target is replaced",
       [] {
         Put(kLongName, kOld, 0644);
         symlink(kLongName.c_str(), "data.sv");
       },
       "old", "data.sv link -> n{250}; n{250} file 0644 saved"},
      {"a chain of links longer than a path may be: the last target is replaced",
       ArrangeLongChain, "old", LongChainListing()},
      {.name = "a file whose start-up look at it failed is never saved over",
       .arrange = [] { Put("data.sv", kOld, 0644); },
       .loads = "fresh",
       .listing = "data.sv file 0644 old",
       .fault = Fault::kStatFails},
      {.name = "a link another player plants in a sticky folder is not followed",
       .arrange =
           [] {
             chmod(".", 01777);
             Put("notes.txt", "my notes", 0644);
             lchown("notes.txt", kAlice.uid, kAlice.gid);
           },
       .loads = "fresh",
       .listing = "data.sv link -> notes.txt; notes.txt file 0644 8 bytes",
       .players = {kAlice},
       .protectedSymlinks = true,
       .beforeSave = [] { PlantLink("notes.txt", kBob); }},
      {.name = "a dangling link another player plants in a sticky folder makes nothing",
       .arrange = [] { chmod(".", 01777); },
       .loads = "fresh",
       .listing = "data.sv link -> made.sv",
       .players = {kAlice},
       .protectedSymlinks = true,
       .beforeSave = [] { PlantLink("made.sv", kBob); }},
      {.name = "the folder owner's link and the player's own in a sticky folder are followed",
       .arrange =
           [] {
             chmod(".", 01777);
             Put("real.sv", kOld, 0644);
             lchown("real.sv", kAlice.uid, kAlice.gid);
             symlink("real.sv", "mine.sv");
             lchown("mine.sv", kAlice.uid, kAlice.gid);
             symlink("mine.sv", "data.sv");
           },
       .loads = "old",
       .listing = "data.sv link -> mine.sv; mine.sv link -> real.sv; real.sv file 0644 saved",
       .players = {kAlice},
       .protectedSymlinks = true},
      {"the player's files named like temporaries stay; a killed save's goes",
       [] {
         mkdir("docs", 0755);
         Put("docs/quill", kOld, 0644);
         symlink("docs/quill", "data.sv");
         Put("docs/quill.tmp", "draft", 0644);                        // no game's temporary
         Put("docs/quill.tmp-2024v1", std::string(5000, 'v'), 0644);  // larger than a record
         Put("docs/quill.tmp-Linked", "x", 0644);                      // with another name
         link("docs/quill.tmp-Linked", "docs/kept");
         Put("docs/quill.tmp-Ab12Cd", kOther, 0644);                   // a killed save's
       },
       "old",
       "data.sv link -> docs/quill; docs dir; docs/kept file 0644 1 bytes; "
       "docs/quill file 0644 saved; docs/quill.tmp file 0644 5 bytes; "
       "docs/quill.tmp-2024v1 file 0644 5000 bytes; docs/quill.tmp-Linked file 0644 1 bytes"},
      {"a link to its own temporaries' stem: the file is saved and stays",
       [] {
         Put(kStemName, kOld, 0644);
         symlink(kStemName.c_str(), "data.sv");
       },
       "old", "data.sv link -> q{244}.tmp; q{244}.tmp file 0644 saved"},
      {"a link to a name shaped as its own temporary's: the file is saved and stays",
       [] {
         Put(kStemName + "-abc123", kOld, 0644);
         symlink((kStemName + "-abc123").c_str(), "data.sv");
       },
       "old", "data.sv link -> q{244}.tmp-abc123; q{244}.tmp-abc123 file 0644 saved"},
      {"a file's flags are kept", ArrangeFlaggedFile, "old", "data.sv file 0644 saved flags SdA"},
      {.name = "flags a new file may not be given: the file is written where it stands",
       .arrange = ArrangeFlaggedFile,
       .loads = "old",
       .listing = "data.sv file 0644 saved flags SdA",
       .fault = Fault::kFlagsRefused},
      {"an append-only folder: the file is written where it stands, nothing left beside it",
       [] {
         Put("data.sv", kOld, 0644);
         Need(ChangeFlags(".", FS_APPEND_FL), "no append-only folders here");
       },
       "old", "data.sv file 0644 saved"},
      {"an append-only folder: a file not there yet is made",
       [] { Need(ChangeFlags(".", FS_APPEND_FL), "no append-only folders here"); }, "fresh",
       "data.sv file 0644 saved"},
  };
  return cases;
}

// One game as the player would start it: it loads, plays a one-minute run
// and saves.
int PlayAndSave(const Surrounding& c, const Player* player, const std::string& expectedLoad) {
  if (c.bindMount) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("mounted/file", "data.sv", nullptr, MS_BIND, nullptr) != 0) {
      return kExitUnsupported;
    }
  }
  if (player != nullptr && !BecomePlayer(*player)) return kExitSetupFailed;
  gFault = c.fault;
  LoadSaveRecord();
  if (BytesOf(saveRecord) != expectedLoad) return kExitLoadDiffers;
  RecordMinuteRun(1, 300, 7);
  if (c.beforeSave) Hold();
  WriteSaveRecord();
  return 0;
}

std::string HowItEnded(int code) {
  switch (code) {
    case 0: return "ended well";
    case -1: return "hung or crashed";
    case kExitSetupFailed: return "could not run as its player";
    case kExitLoadDiffers: return "did not load the record it should have";
    default: return "exited with " + std::to_string(code);
  }
}

TEST_F(SaveSurroundings, EachKeepsItsRecordTypeModeOwnerAndAcl) {
  const std::string fresh = FreshBytes();
  for (const Surrounding& c : Surroundings()) {
    SCOPED_TRACE(c.name);
    if (!c.players.empty() && geteuid() != 0) {
      std::printf("not run without root: %s\n", c.name);
      continue;
    }
    std::optional<ProtectedSymlinks> protection;
    if (c.protectedSymlinks) {
      Need(protection.emplace().set(), "fs.protected_symlinks cannot be set");
    }
    Empty();
    c.arrange();
    if (!gNotRunHere.empty()) {
      std::printf("not run, %s: %s\n", gNotRunHere.c_str(), c.name);
      gNotRunHere.clear();
      continue;
    }
    std::vector<Player> players = c.players;
    if (c.asPlayer) players = {ThePlayer()};
    if (c.asPlayer) GiveToPlayer(".", players[0]);

    // Each game loads what the one before it saved.
    std::string loaded = std::string(c.loads) == "old" ? kOld : fresh;
    bool unsupported = false;
    for (size_t game = 0; game < std::max<size_t>(players.size(), 1) && !unsupported; ++game) {
      const Player* player = players.empty() ? nullptr : &players[game];
      const pid_t pid = StartChild([&] { return PlayAndSave(c, player, loaded); });
      if (game == 0 && c.whilePlaying) c.whilePlaying();
      if (game == 0 && c.beforeSave) {
        WaitUntilHeld();
        c.beforeSave();
        LetGo();
      }
      const int code = WaitChild(pid);
      unsupported = code == kExitUnsupported;
      if (unsupported) continue;
      EXPECT_EQ(HowItEnded(code), "ended well") << "game " << game + 1;
      if (code != 0) break;  // the listing still shows what it left
      if (game + 1 < players.size()) loaded = SavedAfter(loaded);
    }
    if (gTerminal >= 0) close(gTerminal);
    gTerminal = -1;
    if (unsupported) {
      std::printf("not run, no mount namespace here: %s\n", c.name);
      continue;
    }

    std::string expected = c.listing;
    if (const size_t at = expected.find("TTY"); at != std::string::npos) {
      expected.replace(at, 3, gTerminalName);
    }
    const Player last = players.empty() ? Me() : players.back();
    EXPECT_EQ(Listing({fresh, SavedAfter(loaded)}, last), expected);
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
