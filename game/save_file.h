// The save file on disk: read only when it is a regular file, and replaced
// only whole, however games, links, mounts and crashes meet it.
#pragma once

#include <cstddef>

enum class FileRead {
  kRead,        // a regular file, read to its end or to `size` bytes
  kAbsent,      // nothing there, a link to nothing, or no regular file at all
  kUnreadable,  // a file is there, but it could not be opened or read
};

// Reads the first `size` bytes of the file at `path` (following links) into
// `data`, or as many as it has. Anything but a regular file (a FIFO, a
// terminal, a folder) is read as absent, without waiting on it; a regular
// file that another program holds under a lease is waited for.
FileRead ReadFileStart(const char* path, void* data, size_t size);

// Replaces the file at `path` with exactly `size` bytes; false, with the old
// file as it was, when that cannot be done. A link is followed and its target
// replaced, but only where the system itself would follow it for this user.
// The file keeps its owner, group, mode, extended attributes (its ACL among
// them), flags and other names: where a new file cannot be given all of
// them, or its folder lets no name go (append-only), the old one is written
// where it stands.
bool ReplaceFileWhole(const char* path, const void* data, size_t size);
