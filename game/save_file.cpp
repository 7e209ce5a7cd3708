#include "game/save_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// As many links as the system itself follows before it gives up.
constexpr int kMaxLinks = 40;
// How often the path is looked up again while other games' renames keep
// moving the file between the game's look and the system's.
constexpr int kLooks = 100;
// A temporary is "<name>.tmp-" and six letters or digits.
constexpr char kTemporaryMark[] = ".tmp";
constexpr size_t kUniqueLength = 6;
constexpr int kNameAttempts = 16;
// What OpenRegular gives for a FIFO, a terminal, a folder and the like.
constexpr int kNotRegular = -2;

int OpenRetrying(int folder, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = openat(folder, name, flags | O_NOCTTY | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int CloseKeepingErrno(int fd, int result) {
  const int error = errno;
  close(fd);
  errno = error;
  return result;
}

// Opens a regular file, or gives kNotRegular without having waited on
// anything else (a FIFO waits for a writer). A file under a lease, which
// file servers hold on the files they share, answers a non-blocking open
// with EWOULDBLOCK: it is waited for until the lease is given back, as a
// plain open waits. Only a look that succeeds can tell a file is not
// regular: a failed one (a network file system's EIO or ESTALE) fails the
// open, with its errno.
int OpenRegular(int folder, const char* name, int flags) {
  int fd = OpenRetrying(folder, name, flags | O_NONBLOCK);
  struct stat st;
  if (fd < 0 && errno == EWOULDBLOCK && fstatat(folder, name, &st, 0) == 0 &&
      S_ISREG(st.st_mode)) {
    fd = OpenRetrying(folder, name, flags);
  }
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0) return CloseKeepingErrno(fd, -1);
  if (!S_ISREG(st.st_mode)) return CloseKeepingErrno(fd, kNotRegular);
  if (fcntl(fd, F_SETFL, 0) != 0) return CloseKeepingErrno(fd, -1);
  return fd;
}

// Up to `size` bytes, fewer where the file ends; false when a read fails.
bool ReadAll(int fd, void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = read(fd, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// A write that takes nothing (a faulty network or FUSE file system) fails
// instead of being tried for ever.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) errno = EIO;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Where the file is: its folder, held open, and its name in that folder.
struct Place {
  int folder = -1;
  std::string name;
};

// Moves the folder part of `place->name` into `place->folder`.
bool EnterFolder(Place* place) {
  const size_t slash = place->name.rfind('/');
  if (slash == std::string::npos) return !place->name.empty();
  const std::string part = slash == 0 ? "/" : place->name.substr(0, slash);
  const int inner = OpenRetrying(place->folder, part.c_str(), O_PATH | O_DIRECTORY);
  if (inner < 0) return false;
  close(place->folder);
  place->folder = inner;
  place->name.erase(0, slash + 1);
  return !place->name.empty();
}

// Follows `path` while it names a symbolic link, each target taken relative
// to its own link's folder, as opening it would. The folder is held open at
// each step rather than joined into one path, which a long chain of links
// would outgrow. A link to nothing gives the place it points at.
bool FindFile(const char* path, Place* place) {
  place->folder = OpenRetrying(AT_FDCWD, ".", O_PATH | O_DIRECTORY);
  place->name = path;
  for (int links = 0; place->folder >= 0 && EnterFolder(place); ++links) {
    char target[PATH_MAX];
    const ssize_t length = readlinkat(place->folder, place->name.c_str(), target, sizeof target);
    if (length < 0 && (errno == EINVAL || errno == ENOENT)) return true;
    if (length <= 0 || links == kMaxLinks || static_cast<size_t>(length) == sizeof target) break;
    place->name.assign(target, static_cast<size_t>(length));
  }
  if (place->folder >= 0) close(place->folder);
  return false;
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class Lookup { kSame, kRefused, kMoved };

// FindFile reads links itself, so the system's own refusals to follow one
// (a link another user planted in a sticky, world-writable folder) would go
// unseen: the system resolves `path` too, and must end where the walk did.
// A rename by another game between the two looks moves the file: look again.
Lookup AsTheSystemSeesIt(const char* path, const Place& place) {
  struct stat walked, resolved;
  const bool walkedExists =
      fstatat(place.folder, place.name.c_str(), &walked, AT_SYMLINK_NOFOLLOW) == 0;
  if (!walkedExists && errno != ENOENT) return Lookup::kRefused;
  const int fd = OpenRetrying(AT_FDCWD, path, O_PATH);
  if (fd < 0) {
    if (errno != ENOENT) return Lookup::kRefused;
    return walkedExists ? Lookup::kMoved : Lookup::kSame;
  }
  const bool same = walkedExists && fstat(fd, &resolved) == 0 && SameInode(walked, resolved);
  close(fd);
  return same ? Lookup::kSame : Lookup::kMoved;
}

bool SameFile(int fd, const Place& place, const char* name) {
  struct stat open, named;
  return fstat(fd, &open) == 0 && fstatat(place.folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameInode(open, named);
}

enum class Lock { kHeld, kTaken, kUnsupported };

Lock LockFile(int fd, bool wait) {
  while (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? Lock::kTaken : Lock::kUnsupported;
  }
  return Lock::kHeld;
}

std::string UniqueLetters() {
  static constexpr char kLetters[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    bits = (static_cast<uint64_t>(now.tv_nsec) << 20) ^ static_cast<uint64_t>(now.tv_sec) ^
           (static_cast<uint64_t>(getpid()) << 40);
  }
  std::string letters;
  for (size_t i = 0; i < kUniqueLength; ++i, bits /= 62) letters += kLetters[bits % 62];
  return letters;
}

// "<name>.tmp", the name cut short where "<stem>-XXXXXX" would be longer
// than the folder's file system allows a name to be.
std::string TemporaryStem(const Place& place) {
  const long longest = fpathconf(place.folder, _PC_NAME_MAX);
  const size_t room = static_cast<size_t>(longest > 32 ? longest : NAME_MAX) -
                      (sizeof kTemporaryMark - 1) - 1 - kUniqueLength;
  return place.name.substr(0, room) + kTemporaryMark;
}

bool IsTemporaryName(const std::string& entry, const std::string& stem) {
  if (entry.size() != stem.size() + 1 + kUniqueLength || entry.compare(0, stem.size(), stem) != 0 ||
      entry[stem.size()] != '-') {
    return false;
  }
  for (size_t i = stem.size() + 1; i < entry.size(); ++i) {
    const char c = entry[i];
    if (!(c >= '0' && c <= '9') && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z')) return false;
  }
  return true;
}

// A temporary that only this writer can name: created exclusively under a
// fresh name, never through a link, and locked for as long as it has a name,
// so that other games tell it from one a killed writer left behind.
int CreateTemporary(const Place& place, const std::string& stem, std::string* name) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    *name = stem + "-" + UniqueLetters();
    const int fd =
        OpenRetrying(place.folder, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Another game may have taken it for a dead writer's before the lock
    // held: then it is gone, and another name is tried. Where the file
    // system has no locks, nobody removes it.
    const Lock lock = LockFile(fd, true);
    if (lock == Lock::kUnsupported || (lock == Lock::kHeld && SameFile(fd, place, name->c_str()))) {
      return fd;
    }
    close(fd);
  }
  return -1;
}

// After a rename: syncs the folder, which makes the rename itself durable,
// then removes what games killed mid-save left beside the file. Only what
// such a game could have left goes: a regular file under a temporary's
// name, with no other name, no larger than a record, that no live writer
// holds locked, and never the saved file itself.
void SyncAndTidyFolder(const Place& place, const std::string& stem, size_t size) {
  const int listed = OpenRetrying(place.folder, ".", O_RDONLY | O_DIRECTORY);
  if (listed < 0) return;
  fsync(listed);
  DIR* folder = fdopendir(listed);
  if (folder == nullptr) {
    close(listed);
    return;
  }
  struct stat saved;
  const bool savedSeen =
      fstatat(place.folder, place.name.c_str(), &saved, AT_SYMLINK_NOFOLLOW) == 0;
  while (const dirent* entry = readdir(folder)) {
    if (!savedSeen || entry->d_name == place.name || !IsTemporaryName(entry->d_name, stem)) {
      continue;
    }
    const int fd = OpenRetrying(place.folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
        st.st_size <= static_cast<off_t>(size) && !SameInode(st, saved) &&
        LockFile(fd, false) == Lock::kHeld && SameFile(fd, place, entry->d_name)) {
      unlinkat(place.folder, entry->d_name, 0);
    }
    close(fd);
  }
  closedir(folder);
}

// The names of a file's extended attributes; none where its file system
// keeps none.
bool AttributeNames(int fd, std::vector<std::string>* names) {
  names->clear();
  std::string list;
  for (;;) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    list.resize(static_cast<size_t>(size));
    const ssize_t got = flistxattr(fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // grown meanwhile: asked again
  }
  for (size_t at = 0; at < list.size();) {
    const size_t end = list.find('\0', at);
    names->push_back(list.substr(at, end - at));
    at = end == std::string::npos ? list.size() : end + 1;
  }
  return true;
}

bool AttributeValue(int fd, const std::string& name, std::string* value) {
  for (;;) {
    const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value->resize(static_cast<size_t>(size));
    const ssize_t got = fgetxattr(fd, name.c_str(), value->data(), value->size());
    if (got >= 0) {
      value->resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// Makes `to`'s extended attributes exactly `from`'s: its ACL among them, and
// none that `to` took from its folder's default ACL.
bool CopyAttributes(int from, int to) {
  std::vector<std::string> kept, taken;
  if (!AttributeNames(from, &kept) || !AttributeNames(to, &taken)) return false;
  for (const std::string& name : taken) {
    if (std::find(kept.begin(), kept.end(), name) == kept.end() &&
        fremovexattr(to, name.c_str()) != 0) {
      return false;
    }
  }
  for (const std::string& name : kept) {
    std::string value, present;
    if (!AttributeValue(from, name, &value)) return false;
    if (AttributeValue(to, name, &present) && present == value) continue;
    if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

// The file flags (chattr's letters) a new file must carry over: every one a
// file's owner may set. Append-only and immutable are not among them: a
// plain write fails on such a file, and so does the save.
constexpr int kKeptFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                           FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL |
                           FS_NOCOMP_FL | FS_PROJINHERIT_FL;

// A file system that keeps no flags answers so.
bool KeepsNoFlags(int error) {
  return error == ENOTTY || error == ENOTSUP || error == EINVAL || error == ENOSYS;
}

// Makes `to`'s flags `from`'s, dropping any it took from its folder.
bool CopyFlags(int from, int to) {
  int old = 0, now = 0;
  if (ioctl(from, FS_IOC_GETFLAGS, &old) != 0) return KeepsNoFlags(errno);
  if (ioctl(to, FS_IOC_GETFLAGS, &now) != 0) return false;
  const int wanted = (now & ~kKeptFlags) | (old & kKeptFlags);
  if (wanted != now && ioctl(to, FS_IOC_SETFLAGS, &wanted) != 0) return false;
  return ioctl(to, FS_IOC_GETFLAGS, &now) == 0 && (now & kKeptFlags) == (old & kKeptFlags);
}

// Gives the new file `fd` everything of the old one that a plain write would
// have kept: owner and group, extended attributes, flags and mode. False
// when the game may not give all of it. The owner goes first, as a change of
// owner clears the set-id bits, and the mode last, as an ACL sets the mode's
// bits.
bool KeepWhatTheOldHad(int fd, const Place& place) {
  const int oldFd = OpenRegular(place.folder, place.name.c_str(), O_RDONLY | O_NOFOLLOW);
  if (oldFd < 0) return false;
  struct stat old, now;
  bool kept = fstat(oldFd, &old) == 0 && fstat(fd, &now) == 0;
  if (kept && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
    kept = fchown(fd, old.st_uid, old.st_gid) == 0;
  }
  kept = kept && CopyAttributes(oldFd, fd) && CopyFlags(oldFd, fd) &&
         fchmod(fd, old.st_mode & 07777) == 0;
  close(oldFd);
  // The system may quietly drop a set-group-id bit the game may not give.
  return kept && fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
}

// No room for a second copy or for its name: a full disk or quota still
// leaves the old file's own room for a write in place.
bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT || error == ENAMETOOLONG; }

enum class Outcome { kReplaced, kFailed, kWriteInPlace };

// The bytes go to a temporary first, which is given all the old file had
// and replaces it only once whole on disk, so that a crash, a full disk or
// another game saving at the same time never leaves a partial file.
Outcome ReplaceByRename(const Place& place, const std::string& stem, bool exists,
                        const void* data, size_t size) {
  std::string temporary;
  const int fd = CreateTemporary(place, stem, &temporary);
  if (fd < 0) return NoRoom(errno) ? Outcome::kWriteInPlace : Outcome::kFailed;
  Outcome outcome = Outcome::kReplaced;
  if (exists && !KeepWhatTheOldHad(fd, place)) {
    outcome = Outcome::kWriteInPlace;  // another player's file, or one shared through an ACL
  } else if (!WriteAll(fd, data, size) || fsync(fd) != 0) {
    outcome = NoRoom(errno) ? Outcome::kWriteInPlace : Outcome::kFailed;
  } else if (renameat(place.folder, temporary.c_str(), place.folder, place.name.c_str()) != 0) {
    // A file mounted on its own (EBUSY, EXDEV), or another player's in a
    // sticky folder (EPERM), which no rename may replace.
    outcome = errno == EBUSY || errno == EXDEV || errno == EPERM ? Outcome::kWriteInPlace
                                                                 : Outcome::kFailed;
  }
  if (outcome != Outcome::kReplaced) unlinkat(place.folder, temporary.c_str(), 0);
  close(fd);  // only now: the lock covers the temporary's whole named life
  return outcome;
}

// Written where it stands, then cut to the record's length: for a file that
// no new one can stand in for faithfully. Where there is none yet, it is
// made there, as the plain write makes it.
bool WriteInPlace(const Place& place, bool exists, const void* data, size_t size) {
  const char* name = place.name.c_str();
  const int fd =
      exists ? OpenRegular(place.folder, name, O_WRONLY | O_NOFOLLOW)
             : OpenRetrying(place.folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, data, size) && ftruncate(fd, static_cast<off_t>(size)) == 0 &&
                  fsync(fd) == 0;
  return (close(fd) == 0) && ok;
}

// A folder that lets names be added but none removed or replaced
// (append-only): a temporary there could never go again.
bool KeepsEveryName(const Place& place) {
  const int fd = OpenRetrying(place.folder, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  const bool keeps = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
  close(fd);
  return keeps;
}

bool IsWorkingFolder(int folder) {
  struct stat it, working;
  return fstat(folder, &it) == 0 && stat(".", &working) == 0 && SameInode(it, working);
}

bool SaveAt(const Place& place, const void* data, size_t size) {
  // A working folder that takes no new file (read-only, or not the
  // player's to write) is a failed write, whatever stands in it. Another
  // folder, that a link leads to, is not the game's: a file there that the
  // player may write is written where it stands.
  const bool takesFiles = faccessat(place.folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
  if (!takesFiles && IsWorkingFolder(place.folder)) return false;
  struct stat old;
  const bool exists = fstatat(place.folder, place.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return false;
  // Only a regular file is the game's to write: a FIFO, a device or a
  // folder standing there is left as it is.
  if (exists && !S_ISREG(old.st_mode)) return false;
  // A read-only file is kept, as the plain write would fail on it.
  if (exists && faccessat(place.folder, place.name.c_str(), W_OK, AT_EACCESS) != 0) return false;
  if (!takesFiles) return exists && WriteInPlace(place, exists, data, size);
  // Every name of a file with several sees the new record only this way.
  if (exists && old.st_nlink > 1) return WriteInPlace(place, exists, data, size);
  if (KeepsEveryName(place)) return WriteInPlace(place, exists, data, size);

  const std::string stem = TemporaryStem(place);
  switch (ReplaceByRename(place, stem, exists, data, size)) {
    case Outcome::kReplaced:
      SyncAndTidyFolder(place, stem, size);
      return true;
    case Outcome::kWriteInPlace:
      return exists && WriteInPlace(place, exists, data, size);
    case Outcome::kFailed:
      break;
  }
  return false;
}

}  // namespace

FileRead ReadFileStart(const char* path, void* data, size_t size) {
  const int fd = OpenRegular(AT_FDCWD, path, O_RDONLY);
  if (fd == kNotRegular) return FileRead::kAbsent;
  if (fd < 0) return errno == ENOENT ? FileRead::kAbsent : FileRead::kUnreadable;
  const bool read = ReadAll(fd, data, size);
  close(fd);
  return read ? FileRead::kRead : FileRead::kUnreadable;
}

bool ReplaceFileWhole(const char* path, const void* data, size_t size) {
  for (int look = 0; look < kLooks; ++look) {
    Place place;
    if (!FindFile(path, &place)) return false;
    const Lookup lookup = AsTheSystemSeesIt(path, place);
    const bool saved = lookup == Lookup::kSame && SaveAt(place, data, size);
    close(place.folder);
    if (lookup != Lookup::kMoved) return saved;
  }
  return false;
}
