#pragma once

#include <filesystem>
#include <memory>

#include "tracker/local_store.h"

namespace zelk::tracker {

// Where this OS user's store lives: `$ZELK_DATA_DIR/local.db` when that is set, else
// `$XDG_DATA_HOME/zelk/local.db` (an absolute XDG_DATA_HOME only), else
// `~/.local/share/zelk/local.db`; on Windows `%LOCALAPPDATA%\com.ovk.zelk\local.db`.
// Empty when no home folder can be found.
std::filesystem::path defaultLocalStorePath();

// The LocalStore in one SQLite file. The folder is created when missing; it and the files are
// kept to their owner (0700 and 0600, tightened when found wider), and a folder another user
// owns or shares on purpose is refused, so the tokens it may hold stay this user's.
//
// The file runs in WAL mode with synchronous=FULL: every save is one transaction whose log
// is flushed to disk before save returns, so neither a killed process nor a power cut loses
// it, and readers on other connections never wait for a writer. Other connections to the
// same file (a second process, a test) see each save as soon as it has returned; a writer
// that finds the file locked waits up to two seconds before it gives up.
//
// A file that cannot be opened does not stop construction: loads then answer absent, and
// every save or remove tries to open it again and throws when that still fails.
// Use from one thread at a time.
class SqliteLocalStore final : public LocalStore {
 public:
  explicit SqliteLocalStore(std::filesystem::path file);
  ~SqliteLocalStore() override;
  SqliteLocalStore(const SqliteLocalStore&) = delete;
  SqliteLocalStore& operator=(const SqliteLocalStore&) = delete;

  std::optional<std::string> load(std::string_view key) override;
  void save(std::string_view key, std::string_view value) override;
  void remove(std::string_view key) override;

  // Why the file cannot be used now (opening it once more when it is not open), or nothing
  // when it can; for a program that would rather not start than run without its store.
  std::optional<std::string> whyUnusable();

  const std::filesystem::path& file() const { return file_; }

 private:
  class Connection;
  // The open connection, opening it first when needed; null with `whyNot` filled in when
  // the file cannot be opened.
  Connection* connection(std::string& whyNot);

  std::filesystem::path file_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace zelk::tracker
