#include "game/save_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// As many links as the system itself follows before it gives up.
constexpr int kMaxLinks = 40;
// A temporary is "<name>.tmp-" and six letters or digits; "<name>.tmp" alone
// is what earlier versions used.
constexpr char kTemporaryMark[] = ".tmp";
constexpr size_t kUniqueLength = 6;
constexpr int kNameAttempts = 16;

// Up to `size` bytes, fewer where the file ends or a read fails.
void ReadAll(int fd, void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = read(fd, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
}

// A write that takes nothing (a faulty network or FUSE file system) fails
// instead of being tried for ever.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

struct Place {
  std::string folder;  // "" or ending in '/'
  std::string name;
};

const char* FolderPath(const Place& place) {
  return place.folder.empty() ? "." : place.folder.c_str();
}

Place Split(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Follows `path` while it is a symbolic link, each target taken relative to
// its link's own folder, as opening it would. A link to nothing gives the
// path it points at.
bool FollowLinks(std::string path, Place* place) {
  for (int links = 0;; ++links) {
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length < 0) {
      if (errno != EINVAL && errno != ENOENT) return false;
      *place = Split(path);
      return !place->name.empty();
    }
    if (links == kMaxLinks || length == 0 || static_cast<size_t>(length) == sizeof target) {
      return false;
    }
    const std::string next(target, static_cast<size_t>(length));
    path = next.front() == '/' ? next : Split(path).folder + next;
  }
}

bool SameFile(int fd, const std::string& path) {
  struct stat open, named;
  return fstat(fd, &open) == 0 && lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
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

bool IsTemporaryName(const std::string& entry, const std::string& name) {
  const std::string stem = name + kTemporaryMark;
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
int CreateTemporary(const Place& place, std::string* path) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    *path = place.folder + place.name + kTemporaryMark + "-" + UniqueLetters();
    const int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Another game may have taken it for a dead writer's before the lock
    // held: then it is gone, and another name is tried. Where the file
    // system has no locks, nobody removes it.
    const Lock lock = LockFile(fd, true);
    if (lock == Lock::kUnsupported || (lock == Lock::kHeld && SameFile(fd, *path))) return fd;
    close(fd);
  }
  return -1;
}

// Removes what writers killed mid-save left beside the file: a temporary
// nobody holds locked. A live writer's, and anything not a regular file, stay.
void RemoveDeadTemporaries(const Place& place) {
  DIR* folder = opendir(FolderPath(place));
  if (folder == nullptr) return;
  while (const dirent* entry = readdir(folder)) {
    if (!IsTemporaryName(entry->d_name, place.name)) continue;
    const std::string path = place.folder + entry->d_name;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && LockFile(fd, false) == Lock::kHeld &&
        SameFile(fd, path)) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(folder);
}

// The replacement gets the old file's mode, and its owner and group where
// the game may give them (when it runs privileged, or the group is one of
// the player's). Owner first: a change of owner clears the set-id bits.
bool KeepOwnerAndMode(int fd, const struct stat& old) {
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      fchown(fd, old.st_uid, old.st_gid) != 0) {
    static_cast<void>(fchown(fd, static_cast<uid_t>(-1), old.st_gid));
  }
  return fchmod(fd, old.st_mode & 07777) == 0;
}

// For a file mounted on its own (a container's bind mount), which no rename
// can replace: written where it stands, then cut to the record's length.
bool WriteInPlace(const std::string& path, const void* data, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ok = ok && WriteAll(fd, data, size) && ftruncate(fd, static_cast<off_t>(size)) == 0 &&
       fsync(fd) == 0;
  return (close(fd) == 0) && ok;
}

void SyncFolder(const Place& place) {
  const int fd = open(FolderPath(place), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

void ReadFileStart(const char* path, void* data, size_t size) {
  // Non-blocking, so that opening a FIFO or a terminal does not wait for a
  // writer; a regular file reads as usual once that is known.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_SETFL, 0) == 0) {
    ReadAll(fd, data, size);
  }
  close(fd);
}

bool ReplaceFileWhole(const char* path, const void* data, size_t size) {
  Place place;
  if (!FollowLinks(path, &place)) return false;
  const std::string target = place.folder + place.name;
  struct stat old;
  const bool exists = lstat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return false;
  // Only a regular file is the game's to replace: a FIFO, a device or a
  // folder standing there is left as it is.
  if (exists && !S_ISREG(old.st_mode)) return false;
  // A read-only file is kept, as writing it in place would fail.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;

  // The bytes go to a temporary first and replace the file only once they
  // are whole on disk, so that a crash, a full disk or another game saving
  // at the same time never leaves a partial file.
  std::string temporary;
  const int fd = CreateTemporary(place, &temporary);
  if (fd < 0) return false;
  bool ok = (!exists || KeepOwnerAndMode(fd, old)) && WriteAll(fd, data, size) && fsync(fd) == 0;
  const bool renamed = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
  if (ok && !renamed) ok = (errno == EBUSY || errno == EXDEV) && WriteInPlace(target, data, size);
  if (!renamed) unlink(temporary.c_str());
  close(fd);  // only now: the lock covers the temporary's whole named life
  if (!ok) return false;
  SyncFolder(place);  // makes the rename itself durable
  RemoveDeadTemporaries(place);
  return true;
}
