/*
 * Keeps keyed texts in one SQLite table, behind a connection that is opened on demand and then
 * reused. Each public call first asks connection() for the open database; when there is none, that
 * call prepares the folder, restricts the files to their owner and only then lets SQLite open
 * them. A failure on the way travels back as text in whyNot, which save and remove turn into an
 * exception and load drops. The work itself runs on three statements prepared once, each wrapped
 * in a guard that resets it after every use.
 */
#include "tracker/sqlite_local_store.h"

#include "tracker/owner_only.h"

#include <sqlite3.h>

#include <cstdlib>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace zelk::tracker {
namespace {

constexpr int busyTimeoutMs = 2000;

// Run at each open, and without effect once the table exists. WITHOUT ROWID stores the rows in the
// primary key's own tree, so finding a key takes one search.
constexpr const char* schema =
    "CREATE TABLE IF NOT EXISTS local_values ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " value TEXT NOT NULL"
    ") WITHOUT ROWID";

std::string failure(std::string_view what) {
  return "Could not save on this PC: " + std::string(what);
}

#ifndef _WIN32
std::optional<std::filesystem::path> environmentPath(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset, so the caller goes on to its next candidate
  // instead of building a path from nothing.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}
#else
std::optional<std::filesystem::path> environmentPath(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  if (value == nullptr || *value == L'\0') return std::nullopt;
  return std::filesystem::path(value);
}
#endif

}  // namespace

std::filesystem::path defaultLocalStorePath() {
#ifdef _WIN32
  if (auto dir = environmentPath(L"ZELK_DATA_DIR")) return *dir / "local.db";
  if (auto dir = environmentPath(L"LOCALAPPDATA")) return *dir / "com.ovk.zelk" / "local.db";
  if (auto home = environmentPath(L"USERPROFILE"))
    return *home / "AppData" / "Local" / "com.ovk.zelk" / "local.db";
  return {};
#else
  if (auto dir = environmentPath("ZELK_DATA_DIR")) return *dir / "local.db";
  // The XDG rules say a relative XDG_DATA_HOME is to be ignored.
  if (auto dir = environmentPath("XDG_DATA_HOME"); dir && dir->is_absolute())
    return *dir / "zelk" / "local.db";
  std::optional<std::filesystem::path> home = environmentPath("HOME");
  if (!home) {
    // Without HOME the user database is asked. getpwuid returns storage that a later call may
    // overwrite, so the folder is copied into home at once.
    if (const passwd* user = getpwuid(getuid());
        user != nullptr && user->pw_dir != nullptr && *user->pw_dir != '\0')
      home = std::filesystem::path(user->pw_dir);
  }
  if (!home) return {};
  return *home / ".local" / "share" / "zelk" / "local.db";
#endif
}

// One open database with its three prepared statements.
class SqliteLocalStore::Connection {
 public:
  // Opens and prepares; returns null with `whyNot` set when any step fails.
  static std::unique_ptr<Connection> open(const std::filesystem::path& file, std::string& whyNot) {
    auto connection = std::unique_ptr<Connection>(new Connection);
    // When start fails halfway, the unique_ptr runs the destructor, which releases whatever had
    // been opened or prepared by then.
    if (!connection->start(file, whyNot)) return nullptr;
    return connection;
  }

  ~Connection() {
    // Statements go before the database they belong to. Finalizing or closing a null pointer does
    // nothing, so this also suits a connection that never got fully started.
    for (sqlite3_stmt* statement : {select_, upsert_, erase_}) sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::optional<std::string> load(std::string_view key) {
    // The guard resets the statement on every way out. A select left standing on its row would
    // hold its read transaction open and keep the WAL from being fully checkpointed.
    Statement run(select_);
    if (!run.bind(1, key)) return std::nullopt;
    if (sqlite3_step(select_) != SQLITE_ROW) return std::nullopt;
    const auto* text = static_cast<const char*>(sqlite3_column_blob(select_, 0));
    const int size = sqlite3_column_bytes(select_, 0);
    // SQLite gives a null pointer for an empty value, hence the "" with size 0. The bytes are
    // copied before run is destroyed, because the reset makes the pointer invalid.
    return std::string(text == nullptr ? "" : text, static_cast<std::size_t>(size));
  }

  void save(std::string_view key, std::string_view value) {
    Statement run(upsert_);
    if (!run.bind(1, key) || !run.bind(2, value) || sqlite3_step(upsert_) != SQLITE_DONE)
      throw LocalStoreError(failure(sqlite3_errmsg(db_)));
  }

  void remove(std::string_view key) {
    Statement run(erase_);
    if (!run.bind(1, key) || sqlite3_step(erase_) != SQLITE_DONE)
      throw LocalStoreError(failure(sqlite3_errmsg(db_)));
  }

 private:
  // Binds texts for one run of a prepared statement and leaves it reset for the next run.
  class Statement {
   public:
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
    ~Statement() {
      sqlite3_reset(statement_);
      // A reset keeps the bound texts. Clearing them frees SQLite's copies and keeps an old value
      // from leaking into a later run.
      sqlite3_clear_bindings(statement_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool bind(int index, std::string_view text) {
      // Texts are bound with their length, so a value may hold any bytes, NUL included.
      // An empty view may have no data at all, which SQLite would bind as NULL.
      const char* bytes = text.data() != nullptr ? text.data() : "";
      // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's view need
      // not live until the step. Parameter indexes start at 1.
      return sqlite3_bind_text64(statement_, index, bytes, text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8) == SQLITE_OK;
    }

   private:
    sqlite3_stmt* statement_;
  };

  Connection() = default;

  bool start(const std::filesystem::path& file, std::string& whyNot) {
    // SQLite takes file names as UTF-8 on every platform, while a Windows path holds UTF-16, so
    // the name is converted first.
    const std::u8string name = file.u8string();
    const int opened = sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
      // The handle is null only when SQLite had no memory for it; the text then comes from the
      // error code. Otherwise a failed open still leaves a handle, which the destructor closes.
      whyNot = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(opened);
      return false;
    }
    // Set before the first statement, since switching to WAL and creating the table can already
    // meet another process's lock.
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    // A file system without shared memory keeps the rollback journal; synchronous=FULL
    // makes that durable too.
    if (!exec("PRAGMA journal_mode=WAL", whyNot) || !exec("PRAGMA synchronous=FULL", whyNot) ||
        !exec(schema, whyNot))
      return false;
    // The table must exist by now, because preparing compiles against it. The chain stops at the
    // first failure, so whyNot keeps that cause.
    return prepare("SELECT value FROM local_values WHERE key = ?1", select_, whyNot) &&
           prepare(
               "INSERT INTO local_values (key, value) VALUES (?1, ?2)"
               " ON CONFLICT (key) DO UPDATE SET value = excluded.value",
               upsert_, whyNot) &&
           prepare("DELETE FROM local_values WHERE key = ?1", erase_, whyNot);
  }

  bool exec(const char* sql, std::string& whyNot) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    whyNot = sqlite3_errmsg(db_);
    return false;
  }

  bool prepare(const char* sql, sqlite3_stmt*& statement, std::string& whyNot) {
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) ==
        SQLITE_OK)
      return true;
    whyNot = sqlite3_errmsg(db_);
    return false;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* erase_ = nullptr;
};

SqliteLocalStore::SqliteLocalStore(std::filesystem::path file) : file_(std::move(file)) {
  std::string ignored;
  // A first attempt whose reason is dropped: connection_ stays null on failure, and the next call
  // finds the reason afresh.
  connection(ignored);
}

// Defined here because the unique_ptr can only delete Connection where its full definition is
// visible.
SqliteLocalStore::~SqliteLocalStore() = default;

SqliteLocalStore::Connection* SqliteLocalStore::connection(std::string& whyNot) {
  if (connection_) return connection_.get();
  if (file_.empty()) {
    whyNot = "no folder for this user's data was found";
    return nullptr;
  }
  const std::filesystem::path folder = file_.parent_path();
  // A bare name such as "local.db" has no parent part, so no folder is created or tightened for
  // it.
  if (!folder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      whyNot = "cannot create " + folder.string() + ": " + error.message();
      return nullptr;
    }
    if (auto why = keepFolderToOwner(folder)) {
      whyNot = std::move(*why);
      return nullptr;
    }
  }
  // The database first: SQLite gives the log files it makes later the database's own mode.
  // Log files an earlier run left with a wider mode are tightened as well.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::path part = file_;
    // Appends without a separator, so local.db gives local.db-wal, local.db-shm and
    // local.db-journal. The flag below is true for the empty suffix alone, the database itself.
    part += suffix;
    if (auto why = keepFileToOwner(part, *suffix == '\0')) {
      whyNot = std::move(*why);
      return nullptr;
    }
  }
  connection_ = Connection::open(file_, whyNot);
  return connection_.get();
}

std::optional<std::string> SqliteLocalStore::whyUnusable() {
  std::string whyNot;
  if (connection(whyNot) != nullptr) return std::nullopt;
  return whyNot;
}

std::optional<std::string> SqliteLocalStore::load(std::string_view key) {
  std::string whyNot;
  Connection* db = connection(whyNot);
  return db != nullptr ? db->load(key) : std::nullopt;
}

void SqliteLocalStore::save(std::string_view key, std::string_view value) {
  std::string whyNot;
  Connection* db = connection(whyNot);
  if (db == nullptr) throw LocalStoreError(failure(whyNot));
  db->save(key, value);
}

void SqliteLocalStore::remove(std::string_view key) {
  std::string whyNot;
  Connection* db = connection(whyNot);
  if (db == nullptr) throw LocalStoreError(failure(whyNot));
  db->remove(key);
}

}  // namespace zelk::tracker
