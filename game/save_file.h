// The save file on disk: read only when it is a regular file, and replaced
// only whole, however games, links, mounts and crashes meet it.
#pragma once

#include <cstddef>

// Reads the first `size` bytes of the file at `path` (following links) into
// `data`, or as many as it has. Anything but a regular file (a FIFO, a
// terminal, a folder) is read as absent, without waiting on it.
void ReadFileStart(const char* path, void* data, size_t size);

// Replaces the file at `path` with exactly `size` bytes; false, with the old
// file as it was, when that cannot be done. A link is followed and its target
// replaced; the file keeps its mode, and its owner when the game may give it.
bool ReplaceFileWhole(const char* path, const void* data, size_t size);
