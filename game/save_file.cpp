#include "game/save_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
// A temporary is "<name>.tmp-" and six letters or digits; "<name>.tmp" alone
// is what earlier versions used.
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

// Opens a regular file, or gives kNotRegular without having waited on
// anything else (a FIFO waits for a writer). A file under a lease, which
// file servers hold on the files they share, answers a non-blocking open
// with EWOULDBLOCK: it is waited for until the lease is given back, as a
// plain open waits.
int OpenRegular(int folder, const char* name, int flags) {
  int fd = OpenRetrying(folder, name, flags | O_NONBLOCK);
  struct stat st;
  if (fd < 0 && errno == EWOULDBLOCK && fstatat(folder, name, &st, 0) == 0 &&
      S_ISREG(st.st_mode)) {
    fd = OpenRetrying(folder, name, flags);
  }
  if (fd < 0) return -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_SETFL, 0) == 0) return fd;
  close(fd);
  return kNotRegular;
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
  if (entry == stem) return true;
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
// then removes what writers killed mid-save left beside the file: a
// temporary nobody holds locked. A live writer's, and anything not a regular
// file, stay.
void SyncAndTidyFolder(const Place& place, const std::string& stem) {
  const int listed = OpenRetrying(place.folder, ".", O_RDONLY | O_DIRECTORY);
  if (listed < 0) return;
  fsync(listed);
  DIR* folder = fdopendir(listed);
  if (folder == nullptr) {
    close(listed);
    return;
  }
  while (const dirent* entry = readdir(folder)) {
    if (!IsTemporaryName(entry->d_name, stem)) continue;
    const int fd = OpenRetrying(place.folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && LockFile(fd, false) == Lock::kHeld &&
        SameFile(fd, place, entry->d_name)) {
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

// Gives the new file `fd` everything of the old one that a plain write would
// have kept: owner and group, extended attributes and mode. False when the
// game may not give all of it. The owner goes first, as a change of owner
// clears the set-id bits, and the mode last, as an ACL sets the mode's bits.
bool KeepWhatTheOldHad(int fd, const Place& place) {
  const int oldFd = OpenRegular(place.folder, place.name.c_str(), O_RDONLY | O_NOFOLLOW);
  if (oldFd < 0) return false;
  struct stat old, now;
  bool kept = fstat(oldFd, &old) == 0 && fstat(fd, &now) == 0;
  if (kept && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
    kept = fchown(fd, old.st_uid, old.st_gid) == 0;
  }
  kept = kept && CopyAttributes(oldFd, fd) && fchmod(fd, old.st_mode & 07777) == 0;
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
// no new one can stand in for faithfully.
bool WriteInPlace(const Place& place, const void* data, size_t size) {
  const int fd = OpenRegular(place.folder, place.name.c_str(), O_WRONLY | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, data, size) && ftruncate(fd, static_cast<off_t>(size)) == 0 &&
                  fsync(fd) == 0;
  return (close(fd) == 0) && ok;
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
  if (!takesFiles) return exists && WriteInPlace(place, data, size);
  // Every name of a file with several sees the new record only this way.
  if (exists && old.st_nlink > 1) return WriteInPlace(place, data, size);

  const std::string stem = TemporaryStem(place);
  switch (ReplaceByRename(place, stem, exists, data, size)) {
    case Outcome::kReplaced:
      SyncAndTidyFolder(place, stem);
      return true;
    case Outcome::kWriteInPlace:
      return exists && WriteInPlace(place, data, size);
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
  Place place;
  if (!FindFile(path, &place)) return false;
  const bool saved = SaveAt(place, data, size);
  close(place.folder);
  return saved;
}
