#include "host/linux/working_set.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace zelk::host {
namespace {

std::uintptr_t hex(std::string_view text) {
  std::uintptr_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return value;
}

// "Name:   123 kB" → 123, for the named field only.
bool field(std::string_view line, std::string_view name, std::size_t& kb) {
  if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':')
    return false;
  auto digits = line.substr(name.size() + 1);
  digits.remove_prefix(std::min(digits.find_first_not_of(' '), digits.size()));
  std::from_chars(digits.data(), digits.data() + digits.size(), kb);
  return true;
}

// A mapping's header: "start-end perms offset dev inode [path]".
bool header(std::string_view line, Mapping& mapping) {
  const auto dash = line.find('-');
  const auto space = line.find(' ');
  if (dash == std::string_view::npos || space == std::string_view::npos || dash > space)
    return false;
  if (line.substr(0, dash).find_first_not_of("0123456789abcdef") != std::string_view::npos)
    return false;
  std::istringstream fields{std::string(line.substr(space + 1))};
  std::string perms, offset, device, inode;
  if (!(fields >> perms >> offset >> device >> inode) || perms.size() < 4) return false;
  mapping = Mapping{.start = hex(line.substr(0, dash)),
                    .end = hex(line.substr(dash + 1, space - dash - 1)),
                    .writable = perms[1] == 'w',
                    .fileBacked = inode != "0"};
  return true;
}

}  // namespace

std::vector<Mapping> parseSmaps(std::string_view smaps) {
  std::vector<Mapping> mappings;
  while (!smaps.empty()) {
    const auto newline = smaps.find('\n');
    const auto line = smaps.substr(0, newline);
    smaps.remove_prefix(newline == std::string_view::npos ? smaps.size() : newline + 1);
    Mapping next;
    if (header(line, next)) {
      mappings.push_back(next);
    } else if (!mappings.empty()) {
      auto& mapping = mappings.back();
      field(line, "Rss", mapping.residentKb) || field(line, "Anonymous", mapping.anonymousKb) ||
          field(line, "Locked", mapping.lockedKb);
    }
  }
  return mappings;
}

bool holdsOnlyFileBytes(const Mapping& mapping) {
  return mapping.fileBacked && !mapping.writable && mapping.anonymousKb == 0 &&
         mapping.lockedKb == 0 && mapping.residentKb > 0;
}

namespace {

// The stretches of pages the last release let go that were in the page cache then (in use
// by this process or by the page's processes that just ended), read back by the next recall;
// main thread only. Reading back whole mappings would read hundreds of megabytes of code
// that nothing runs.
struct Stretch {
  std::uintptr_t start;
  std::size_t length;
};

std::vector<Stretch>& released() {
  static std::vector<Stretch> stretches;
  return stretches;
}

void rememberCached(const Mapping& mapping) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages = (mapping.end - mapping.start) / page;
  std::vector<unsigned char> cached(pages);
  if (mincore(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start, cached.data()) !=
      0)
    return;
  for (std::size_t first = 0; first < pages;) {
    if (!(cached[first] & 1)) {
      ++first;
      continue;
    }
    std::size_t last = first;
    while (last < pages && (cached[last] & 1)) ++last;
    released().push_back({mapping.start + first * page, (last - first) * page});
    first = last;
  }
}

}  // namespace

std::size_t releaseFilePages() {
  std::ifstream file("/proc/self/smaps");
  const std::string smaps{std::istreambuf_iterator<char>(file), {}};
  std::size_t releasedKb = 0;
  released().clear();
  for (const auto& mapping : parseSmaps(smaps)) {
    if (!holdsOnlyFileBytes(mapping)) continue;
    rememberCached(mapping);
    if (madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start,
                MADV_DONTNEED) == 0)
      releasedKb += mapping.residentKb;
  }
  return releasedKb;
}

void recallFilePages() {
  // A mapping unmapped since (a library unloaded) makes madvise fail, and nothing else.
  for (const auto& stretch : released())
    madvise(reinterpret_cast<void*>(stretch.start), stretch.length, MADV_WILLNEED);
  released().clear();
}

}  // namespace zelk::host
