/*
 * Keeps users, tokens, work sessions, breaks, sync verdicts and corrections in a SQLite database.
 * A Store owns one connection, sets it up in its constructor and does its reading and writing
 * through Statement, which borrows a prepared statement from the store's cache and gives it back
 * when it goes out of scope. Rows are copied into plain records, so results stay valid after the
 * statement is reused. A write commits on its own unless a Store::Transaction is open around it.
 * Statements and transactions use the store's connection, so they must end before the store does.
 */
#include "service/store.h"

#include "service/private_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <sstream>

namespace zelk::service {

namespace {

// Copies the message at once, because SQLite may overwrite it at the next call on the same
// connection.
class SqlError : public std::runtime_error {
 public:
  explicit SqlError(sqlite3* db)
      : std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db)) {}
};

std::string joinDays(const std::vector<int>& days) {
  std::string out;
  for (int d : days) {
    if (!out.empty()) out += ',';
    out += std::to_string(d);
  }
  return out;
}

// Undoes joinDays: "1,2,5" gives {1, 2, 5}, and an empty text gives no days. A part that does not
// start with a number makes stoi throw.
std::vector<int> splitDays(const std::string& text) {
  std::vector<int> days;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ','))
    if (!part.empty()) days.push_back(std::stoi(part));
  return days;
}

}  // namespace

// A prepared statement; values are always bound, never spliced into the SQL text. Statements
// are prepared once and kept by the store: preparing costs more than running most of them.
class Statement {
 public:
  // The cache is keyed by the exact SQL text. A null entry means that the statement is on loan to
  // another Statement. If preparing fails, the exception leaves the cache as it was, since the
  // destructor does not run for an object whose constructor threw.
  Statement(Store& store, const char* sql) : store_(store), db_(store.db_), sql_(sql) {
    auto it = store.statements_.find(sql_);
    if (it != store.statements_.end() && it->second != nullptr) {
      stmt_ = it->second;
      it->second = nullptr;  // borrowed; a nested use of the same text prepares its own
    } else if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      throw SqlError(db_);
    }
  }
  // The pointer is needed only during construction, as sql_ keeps its own copy, so a temporary
  // string may be passed.
  Statement(Store& store, const std::string& sql) : Statement(store, sql.c_str()) {}
  ~Statement() {
    // The reset ends a read that stopped before its last row, which would otherwise keep its read
    // lock. A reset leaves the bound values in place, so they are cleared separately, or the next
    // borrower could inherit them.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    // The first borrower to finish fills the slot. A nested one that finds it filled finalizes its
    // own copy, so the cache keeps at most one statement for each text.
    auto& slot = store_.statements_[sql_];
    if (slot == nullptr)
      slot = stmt_;
    else
      sqlite3_finalize(stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1, while result columns count from 0. SQLITE_TRANSIENT makes SQLite copy
  // the text, so a temporary such as the result of joinDays may be gone by the time the statement
  // runs.
  Statement& bind(int i, const std::string& v) {
    check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(int i, const char* v) { return bind(i, std::string(v)); }
  Statement& bind(int i, std::int64_t v) {
    check(sqlite3_bind_int64(stmt_, i, v));
    return *this;
  }
  Statement& bind(int i, int v) { return bind(i, static_cast<std::int64_t>(v)); }
  // An empty optional is stored as SQL NULL; a filled one goes to the overload for its type.
  template <typename T>
  Statement& bind(int i, const std::optional<T>& v) {
    if (v) return bind(i, *v);
    check(sqlite3_bind_null(stmt_, i));
    return *this;
  }

  // true while a row is available
  bool step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // SQLite leaves extended result codes off by default, so a unique, foreign key or NOT NULL
    // violation arrives as this one code. It has its own exception type so that insertUser can
    // tell it from other errors.
    if (rc == SQLITE_CONSTRAINT) throw ConstraintError(sqlite3_errmsg(db_));
    throw SqlError(db_);
  }
  void run() {
    while (step()) {
    }
  }

  std::string text(int col) const {
    // The text is fetched before its length, because fetching may convert the value and change the
    // byte count. Using the length keeps text that contains a zero byte whole. SQL NULL comes back
    // as an empty string; optText tells the two apart.
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string();
  }
  std::optional<std::string> optText(int col) const {
    // The type is asked before the value is read, since SQLite no longer defines the reported type
    // after a conversion.
    if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::nullopt;
    return text(col);
  }
  std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::optional<std::int64_t> optInteger(int col) const {
    if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::nullopt;
    return integer(col);
  }

  class ConstraintError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) throw SqlError(db_);
  }
  Store& store_;
  sqlite3* db_;
  std::string sql_;
  sqlite3_stmt* stmt_ = nullptr;
};

namespace {

// Run on every opening, so each statement must be harmless when repeated. IF NOT EXISTS leaves an
// existing table as it is: changing a column here does not change a database that already has the
// table.
constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  name TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  role TEXT NOT NULL,
  timezone TEXT NOT NULL,
  workday_start TEXT NOT NULL,
  workday_end TEXT NOT NULL,
  work_days TEXT NOT NULL,
  daily_target_min INTEGER NOT NULL,
  weekly_target_min INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS tokens (
  hash TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES users(id),
  grant_id TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS tokens_grant ON tokens(grant_id);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  device_id TEXT,
  work_date TEXT NOT NULL,
  started_at INTEGER NOT NULL,
  ended_at INTEGER
);
CREATE INDEX IF NOT EXISTS sessions_user_date ON sessions(user_id, work_date, started_at);
CREATE INDEX IF NOT EXISTS sessions_open ON sessions(user_id) WHERE ended_at IS NULL;
CREATE INDEX IF NOT EXISTS sessions_user_end ON sessions(user_id, ended_at);
CREATE TABLE IF NOT EXISTS breaks (
  id INTEGER PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id),
  started_at INTEGER NOT NULL,
  ended_at INTEGER
);
-- Breaks are read in start order and the open one is looked up on every resume and end.
DROP INDEX IF EXISTS breaks_session;
CREATE INDEX IF NOT EXISTS breaks_session_start ON breaks(session_id, started_at, id);
CREATE INDEX IF NOT EXISTS breaks_open ON breaks(session_id) WHERE ended_at IS NULL;
CREATE TABLE IF NOT EXISTS verdicts (
  user_id TEXT NOT NULL REFERENCES users(id),
  client_event_id TEXT NOT NULL,
  result TEXT NOT NULL,
  code TEXT,
  recorded_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, client_event_id)
);
CREATE TABLE IF NOT EXISTS corrections (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  idempotency_key TEXT,
  session_id TEXT,
  work_date TEXT NOT NULL,
  proposed TEXT NOT NULL,
  reason TEXT NOT NULL,
  status TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  answer TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  UNIQUE (user_id, idempotency_key)
);
CREATE INDEX IF NOT EXISTS corrections_pending ON corrections(user_id, status, session_id);
)sql";

// readUser relies on this order, reading positions 0 to 9. password_hash stands last, at position
// 10, so that only findUserByEmail picks it up and a User never carries it. Add or move a column
// in both places together.
constexpr const char* userColumns =
    "id, email, name, role, timezone, workday_start, workday_end, work_days, daily_target_min, "
    "weekly_target_min, password_hash";

User readUser(const Statement& s) {
  User u;
  u.id = s.text(0);
  u.email = s.text(1);
  u.name = s.text(2);
  u.role = s.text(3);
  u.timezone = s.text(4);
  u.settings.workdayStart = s.text(5);
  u.settings.workdayEnd = s.text(6);
  u.settings.workDays = splitDays(s.text(7));
  u.settings.dailyTargetMin = static_cast<int>(s.integer(8));
  u.settings.weeklyTargetMin = static_cast<int>(s.integer(9));
  return u;
}

}  // namespace

Store::Store(const std::string& path) {
  makeDatabasePrivate(path);
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails. It supplies the message and
    // must then be closed here, because the destructor does not run after a constructor throws.
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open database " + path + ": " + message);
  }
  // Waits up to 5 s for a lock held by another process, such as add-user run beside a serving
  // process, before reporting an error.
  sqlite3_busy_timeout(db_, 5000);
  // WAL with NORMAL sync: a commit survives a crash of the service; only a power cut can
  // take the last commits with it.
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  // SQLite does not enforce REFERENCES by default, and the setting belongs to the connection, so
  // it is made on every opening.
  exec("PRAGMA foreign_keys=ON");
  exec(schema);
}

Store::~Store() {
  // Statements go first, because sqlite3_close refuses to close a connection that still has some.
  // Finalizing a null entry does nothing.
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

void Store::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // The error text is allocated by SQLite and must be freed by the caller, so it is copied
    // before it is released.
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + message);
  }
}

// IMMEDIATE takes the write lock at the start, so what is read inside cannot be changed by another
// connection before the writes that depend on it. SQLite does not nest BEGIN: a second Transaction
// on the same store throws while the first is open.
Store::Transaction::Transaction(Store& store) : store_(store) {
  store_.exec("BEGIN IMMEDIATE");
}

Store::Transaction::~Transaction() {
  // Calls SQLite directly and ignores the result, because exec throws and a destructor that may
  // run during another exception must not.
  if (!done_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Store::Transaction::commit() {
  store_.exec("COMMIT");
  // Set only once COMMIT has succeeded, so a commit that throws is still rolled back by the
  // destructor.
  done_ = true;
}

void Store::insertUser(const User& u, const std::string& passwordHash) {
  Statement s(*this,
              "INSERT INTO users (id, email, name, password_hash, role, timezone, workday_start, "
              "workday_end, work_days, daily_target_min, weekly_target_min) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  s.bind(1, u.id).bind(2, u.email).bind(3, u.name).bind(4, passwordHash).bind(5, u.role);
  s.bind(6, u.timezone).bind(7, u.settings.workdayStart).bind(8, u.settings.workdayEnd);
  s.bind(9, joinDays(u.settings.workDays)).bind(10, u.settings.dailyTargetMin);
  s.bind(11, u.settings.weeklyTargetMin);
  try {
    s.run();
  } catch (const Statement::ConstraintError&) {
    // The bound strings are never NULL, so what can fail here is uniqueness, of the e-mail or of
    // the id; both are reported as a duplicate e-mail.
    throw DuplicateEmail();
  }
}

// The comparison uses the column's NOCASE rule, so the ASCII case of the given address does not
// matter.
std::optional<std::pair<User, std::string>> Store::findUserByEmail(const std::string& email) {
  Statement s(*this, std::string("SELECT ") + userColumns + " FROM users WHERE email = ?1");
  s.bind(1, email);
  if (!s.step()) return std::nullopt;
  return std::make_pair(readUser(s), s.text(10));
}

std::optional<User> Store::findUser(const std::string& id) {
  Statement s(*this, std::string("SELECT ") + userColumns + " FROM users WHERE id = ?1");
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return readUser(s);
}

std::vector<User> Store::allUsers() {
  Statement s(*this, std::string("SELECT ") + userColumns + " FROM users ORDER BY email");
  std::vector<User> users;
  while (s.step()) users.push_back(readUser(s));
  return users;
}

// Writes the name, time zone and settings only: changes to the e-mail or role in the given User
// are not saved. An unknown id updates no row and raises no error.
void Store::updateUser(const User& u) {
  Statement s(*this,
              "UPDATE users SET name = ?2, timezone = ?3, workday_start = ?4, workday_end = ?5, "
              "work_days = ?6, daily_target_min = ?7, weekly_target_min = ?8 WHERE id = ?1");
  s.bind(1, u.id).bind(2, u.name).bind(3, u.timezone).bind(4, u.settings.workdayStart);
  s.bind(5, u.settings.workdayEnd).bind(6, joinDays(u.settings.workDays));
  s.bind(7, u.settings.dailyTargetMin).bind(8, u.settings.weeklyTargetMin);
  s.run();
}

void Store::insertToken(const std::string& hash, const std::string& kind, const TokenRecord& t) {
  Statement s(*this,
              "INSERT INTO tokens (hash, kind, user_id, grant_id, expires_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5)");
  s.bind(1, hash).bind(2, kind).bind(3, t.userId).bind(4, t.grantId).bind(5, t.expiresAt);
  s.run();
}

// Both hash and kind must match. Expiry is not checked here: an expired token is found until
// deleteExpiredTokens removes it, so the caller has to compare expiresAt.
std::optional<TokenRecord> Store::findToken(const std::string& hash, const std::string& kind) {
  Statement s(*this,
              "SELECT user_id, grant_id, expires_at FROM tokens WHERE hash = ?1 AND kind = ?2");
  s.bind(1, hash).bind(2, kind);
  if (!s.step()) return std::nullopt;
  return TokenRecord{s.text(0), s.text(1), s.integer(2)};
}

// The row stays under its grant, so deleteGrant still removes it, but findToken no longer finds it
// under the former kind. The unnamed Statement lives until the end of the full expression, after
// run has finished.
void Store::setTokenKind(const std::string& hash, const std::string& kind) {
  Statement(*this, "UPDATE tokens SET kind = ?2 WHERE hash = ?1").bind(1, hash).bind(2, kind).run();
}

void Store::deleteGrant(const std::string& grantId) {
  Statement(*this, "DELETE FROM tokens WHERE grant_id = ?1").bind(1, grantId).run();
}

// A token that expires exactly at now goes too: with now at 1000, the rows with 1000 and 999 are
// deleted and 1001 stays.
void Store::deleteExpiredTokens(EpochMs now) {
  Statement(*this, "DELETE FROM tokens WHERE expires_at <= ?1").bind(1, now).run();
}

constexpr const char* sessionColumns =
    "SELECT id, user_id, device_id, work_date, started_at, ended_at FROM sessions ";

// where is SQL text and must come from constants in the code; values belong in args, bound as ?1,
// ?2 and so on in order. A limit takes the next number, which is ?4 after the three arguments of
// sessionsBetween.
std::vector<SessionRecord> Store::sessionsWhere(const char* where,
                                                const std::vector<std::string>& args,
                                                std::optional<int> limit) {
  Statement s(*this, (std::string(sessionColumns) + where).c_str());
  int i = 1;
  for (const auto& a : args) s.bind(i++, a);
  if (limit) s.bind(i, *limit);
  std::vector<SessionRecord> out;
  while (s.step()) {
    SessionRecord r;
    r.id = s.text(0);
    r.userId = s.text(1);
    r.deviceId = s.optText(2);
    r.workDate = s.text(3);
    r.startedAt = s.integer(4);
    r.endedAt = s.optInteger(5);
    out.push_back(std::move(r));
  }
  // Loads the breaks with one more query per session, so 50 sessions take 51 queries; the cache
  // lets them share one prepared statement.
  for (auto& r : out) loadBreaks(r);
  return out;
}

void Store::loadBreaks(SessionRecord& session) {
  Statement s(
      *this,
      "SELECT started_at, ended_at FROM breaks WHERE session_id = ?1 ORDER BY started_at, id");
  s.bind(1, session.id);
  session.breaks.clear();
  while (s.step()) session.breaks.push_back(BreakRecord{s.integer(0), s.optInteger(1)});
}

// Nothing in the schema prevents a second open session for a user; if there are several, the one
// that started last is returned.
std::optional<SessionRecord> Store::openSession(const std::string& userId) {
  auto found =
      sessionsWhere("WHERE user_id = ?1 AND ended_at IS NULL ORDER BY started_at DESC LIMIT 1",
                    {userId}, std::nullopt);
  if (found.empty()) return std::nullopt;
  return found.front();
}

// rowid settles a tie between sessions that started in the same millisecond; without it, either
// could be returned.
std::optional<SessionRecord> Store::latestSessionOn(const std::string& userId,
                                                    const std::string& workDate) {
  auto found = sessionsWhere(
      "WHERE user_id = ?1 AND work_date = ?2 ORDER BY started_at DESC, rowid DESC LIMIT 1",
      {userId, workDate}, std::nullopt);
  if (found.empty()) return std::nullopt;
  return found.front();
}

// The user id is part of the condition, so another user's session looks the same as one that does
// not exist.
std::optional<SessionRecord> Store::findSession(const std::string& userId,
                                                const std::string& sessionId) {
  auto found = sessionsWhere("WHERE user_id = ?1 AND id = ?2", {userId, sessionId}, std::nullopt);
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::vector<SessionRecord> Store::sessionsBetween(const std::string& userId,
                                                  const std::string& from, const std::string& to,
                                                  int limit) {
  // Sorted newest first so that the limit drops the oldest sessions, then reversed for the caller.
  // With sessions on days 1 to 5 and a limit of 3, the query gives 5, 4, 3 and the result is 3, 4,
  // 5.
  auto found = sessionsWhere(
      "WHERE user_id = ?1 AND (?2 = '' OR work_date >= ?2) AND (?3 = '' OR work_date <= ?3) "
      "ORDER BY started_at DESC, rowid DESC LIMIT ?4",
      {userId, from, to}, limit);
  std::reverse(found.begin(), found.end());
  return found;
}

std::optional<OpenSessionHead> Store::openSessionHead(const std::string& userId) {
  // Gathers the facts about the breaks in one query instead of loading each of them. The inner max
  // compares the two times of one break, the outer one runs over all of them; coalesce is needed
  // because the inner max gives NULL if either value is NULL. Breaks from 100 to 200 and from 300
  // onwards give 200 and 300, so 300.
  Statement s(*this,
              "SELECT s.id, s.device_id, s.started_at, "
              "(SELECT count(*) FROM breaks b WHERE b.session_id = s.id), "
              "(SELECT max(max(b.started_at, coalesce(b.ended_at, b.started_at))) FROM breaks b "
              " WHERE b.session_id = s.id), "
              "EXISTS (SELECT 1 FROM breaks b WHERE b.session_id = s.id AND b.ended_at IS NULL) "
              "FROM sessions s WHERE s.user_id = ?1 AND s.ended_at IS NULL "
              "ORDER BY s.started_at DESC LIMIT 1");
  s.bind(1, userId);
  if (!s.step()) return std::nullopt;
  OpenSessionHead head{s.text(0), s.optText(1), s.integer(2), static_cast<int>(s.integer(3)),
                       s.integer(5) != 0};
  // Without breaks the column is NULL and lastMark keeps its value; otherwise it moves forward to
  // the latest break time, never back.
  head.lastMark = std::max(head.lastMark, s.optInteger(4).value_or(head.lastMark));
  return head;
}

std::optional<EpochMs> Store::latestEnd(const std::string& userId) {
  Statement s(*this, "SELECT max(ended_at) FROM sessions WHERE user_id = ?1");
  s.bind(1, userId);
  // max without GROUP BY gives exactly one row, so the result of step needs no check. With no
  // ended session the value in it is NULL, which becomes nullopt.
  s.step();
  return s.optInteger(0);
}

bool Store::hasSessionOn(const std::string& userId, const std::string& workDate) {
  Statement s(*this, "SELECT 1 FROM sessions WHERE user_id = ?1 AND work_date = ?2 LIMIT 1");
  s.bind(1, userId).bind(2, workDate);
  return s.step();
}

// An empty endedAt is stored as NULL, which marks the session as open. The breaks in the record
// are not written; they go in through startBreak.
void Store::insertSession(const SessionRecord& r) {
  Statement s(*this,
              "INSERT INTO sessions (id, user_id, device_id, work_date, started_at, ended_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  s.bind(1, r.id).bind(2, r.userId).bind(3, r.deviceId).bind(4, r.workDate).bind(5, r.startedAt);
  s.bind(6, r.endedAt).run();
}

void Store::startBreak(const std::string& sessionId, EpochMs at) {
  Statement(*this, "INSERT INTO breaks (session_id, started_at) VALUES (?1, ?2)")
      .bind(1, sessionId)
      .bind(2, at)
      .run();
}

// Closes every open break of the session at the same moment; with none open it changes nothing.
void Store::endOpenBreaks(const std::string& sessionId, EpochMs at) {
  Statement(*this, "UPDATE breaks SET ended_at = ?2 WHERE session_id = ?1 AND ended_at IS NULL")
      .bind(1, sessionId)
      .bind(2, at)
      .run();
}

// Leaves open breaks open, so endOpenBreaks has to be called for them as well. A session that has
// already ended gets the new end time.
void Store::endSession(const std::string& sessionId, EpochMs at) {
  Statement(*this, "UPDATE sessions SET ended_at = ?2 WHERE id = ?1")
      .bind(1, sessionId)
      .bind(2, at)
      .run();
}

std::optional<Verdict> Store::findVerdict(const std::string& userId,
                                          const std::string& clientEventId) {
  Statement s(*this,
              "SELECT result, code FROM verdicts WHERE user_id = ?1 AND client_event_id = ?2");
  s.bind(1, userId).bind(2, clientEventId);
  if (!s.step()) return std::nullopt;
  return Verdict{s.text(0), s.optText(1)};
}

// The primary key allows one verdict per user and event id, so recording a second one throws.
// findVerdict tells beforehand whether there is one; two users may use the same event id.
void Store::recordVerdict(const std::string& userId, const std::string& clientEventId,
                          const Verdict& v, EpochMs at) {
  Statement s(*this,
              "INSERT INTO verdicts (user_id, client_event_id, result, code, recorded_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5)");
  s.bind(1, userId).bind(2, clientEventId).bind(3, v.result).bind(4, v.code).bind(5, at).run();
}

// Corrections stored without a key have NULL there, which equals nothing, so they are never found
// this way.
std::optional<StoredCorrection> Store::findCorrection(const std::string& userId,
                                                      const std::string& idempotencyKey) {
  Statement s(*this,
              "SELECT id, fingerprint, answer FROM corrections WHERE user_id = ?1 AND "
              "idempotency_key = ?2");
  s.bind(1, userId).bind(2, idempotencyKey);
  if (!s.step()) return std::nullopt;
  return StoredCorrection{s.text(0), s.text(1), s.text(2)};
}

// Every correction starts as 'pending'. SQLite treats NULL keys as distinct in a UNIQUE
// constraint, so a user may have many corrections without a key, but a repeated key throws.
void Store::insertCorrection(const std::string& id, const std::string& userId,
                             const std::optional<std::string>& idempotencyKey,
                             const std::optional<std::string>& sessionId,
                             const std::string& workDate, const std::string& proposed,
                             const std::string& reason, const std::string& fingerprint,
                             const std::string& answer, EpochMs at) {
  Statement s(
      *this,
      "INSERT INTO corrections (id, user_id, idempotency_key, session_id, work_date, proposed, "
      "reason, status, fingerprint, answer, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'pending', ?8, ?9, ?10)");
  s.bind(1, id).bind(2, userId).bind(3, idempotencyKey).bind(4, sessionId).bind(5, workDate);
  s.bind(6, proposed).bind(7, reason).bind(8, fingerprint).bind(9, answer).bind(10, at).run();
}

std::vector<PendingCorrection> Store::pendingCorrections() {
  Statement s(
      *this,
      "SELECT c.id, u.email, u.name, u.timezone, c.work_date, c.reason, c.proposed, c.created_at "
      "FROM corrections c JOIN users u ON u.id = c.user_id "
      "WHERE c.status = 'pending' ORDER BY c.created_at");
  std::vector<PendingCorrection> out;
  // The values fill PendingCorrection by position. The first seven are all text, so swapping two
  // columns in the query would still compile and put them in the wrong fields.
  while (s.step())
    out.push_back({s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.text(6),
                   s.integer(7)});
  return out;
}

int Store::pendingCorrectionsOf(const std::string& userId) {
  Statement s(*this, "SELECT count(*) FROM corrections WHERE user_id = ?1 AND status = 'pending'");
  s.bind(1, userId).step();
  return static_cast<int>(s.integer(0));
}

int Store::pendingCorrectionsOf(const std::string& userId,
                                const std::optional<std::string>& sessionId,
                                const std::string& workDate) {
  // With a session id, the first condition decides and the work date plays no part. Without one,
  // comparing with NULL is never true, so the second condition counts the corrections for that
  // date that name no session either.
  Statement s(*this,
              "SELECT count(*) FROM corrections WHERE user_id = ?1 AND status = 'pending' AND "
              "(session_id = ?2 OR (?2 IS NULL AND session_id IS NULL AND work_date = ?3))");
  s.bind(1, userId).bind(2, sessionId).bind(3, workDate).step();
  return static_cast<int>(s.integer(0));
}

}  // namespace zelk::service
