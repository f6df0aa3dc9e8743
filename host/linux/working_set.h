#pragma once

// Gives back what a program waiting in the tray holds of its libraries. A process that has
// shown a web page has touched tens of megabytes of library code and constants (WebKit,
// JavaScriptCore, the GL driver and its compiler) that it will not need until the window
// shows again; they stay in its resident set, and in what a task manager shows, until memory
// runs short. Unmapping them is free of risk for mappings that hold nothing but the file's
// own bytes: the pages stay in the page cache, and the next touch maps them back (a minor
// fault, no disk read while the cache keeps them).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zelk::host {

// One mapping of /proc/<pid>/smaps, with what decides whether its pages may be dropped.
struct Mapping {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  bool writable = false;
  bool fileBacked = false;
  std::size_t residentKb = 0;
  std::size_t anonymousKb = 0;  // copies written to (relocations): only the process has them
  std::size_t lockedKb = 0;
};

std::vector<Mapping> parseSmaps(std::string_view smaps);

// A file's pages may be dropped where the process can write none of them and has written
// none: then each page equals the file, and the loader never makes such a mapping writable
// again (read-only data after relocation always holds written copies).
bool holdsOnlyFileBytes(const Mapping& mapping);

// Unmaps the resident pages of every such mapping of this process; returns the kilobytes
// that were resident in them.
std::size_t releaseFilePages();

// Asks the kernel to read back, in the background, what the last release let go: the page
// cache may have dropped it meanwhile, and a showing that has to fault it in from disk page
// by page takes tens of milliseconds longer. Called as a showing starts, it overlaps with
// the web process's own start.
void recallFilePages();

}  // namespace zelk::host
