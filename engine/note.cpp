/*
 * Builds each note as one string and writes it under a lock, with noteCurrent turning the
 * exception being handled into text for note.
 */
#include "engine/note.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace zelk::engine {

bool notesEnabled() {
  static const bool enabled = [] {
    const char* value = std::getenv("ZELK_DEBUG");
    return value && std::strcmp(value, "1") == 0;
  }();
  return enabled;
}

void note(std::string_view what, std::string_view why) {
  if (!notesEnabled()) return;
  // One write per line, so notes from the engine and the main thread never interleave.
  std::string line = "zelk: ";
  line.append(what).append(": ").append(why).push_back('\n');
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void noteCurrent(std::string_view what) {
  if (!notesEnabled()) return;
  try {
    // Rethrows the exception being handled so the clauses below can sort it by type; with none
    // being handled this would end the program through std::terminate.
    throw;
  } catch (const std::exception& failure) {
    note(what, failure.what());
  } catch (...) {
    note(what, "unknown failure");
  }
}

}  // namespace zelk::engine
