#pragma once
// The service's SQLite file: accounts, tokens, work sessions, punch verdicts, corrections.
// One connection, used from the server's one event thread; every statement binds its values.
#include "service/time_text.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zelk::service {

struct WorkSettings {
  std::string workdayStart = "09:00";
  std::string workdayEnd = "17:00";
  std::vector<int> workDays{1, 2, 3, 4, 5};
  int dailyTargetMin = 480;
  int weeklyTargetMin = 2400;
};

struct User {
  std::string id;
  std::string email;
  std::string name;
  std::string role = "employee";  // "employee", "manager" or "admin"
  std::string timezone = "UTC";
  WorkSettings settings;
};

struct BreakRecord {
  EpochMs startedAt = 0;
  std::optional<EpochMs> endedAt;
};

struct SessionRecord {
  std::string id;
  std::string userId;
  std::optional<std::string> deviceId;
  std::string workDate;
  EpochMs startedAt = 0;
  std::optional<EpochMs> endedAt;
  std::vector<BreakRecord> breaks;  // in start order
};

// What applying punches needs of an open session, read without loading its breaks.
struct OpenSessionHead {
  std::string id;
  std::optional<std::string> deviceId;
  EpochMs lastMark = 0;  // its start or the latest instant of its breaks
  int breakCount = 0;
  bool onBreak = false;
};

struct Verdict {
  std::string result;
  std::optional<std::string> code;
};

struct TokenRecord {
  std::string userId;
  std::string grantId;
  EpochMs expiresAt = 0;
};

struct StoredCorrection {
  std::string id;
  std::string fingerprint;  // hash of the request written canonically: a reused key or a repeat
  std::string answer;       // the JSON answered the first time
};

struct PendingCorrection {
  std::string id;
  std::string userEmail;
  std::string userName;
  std::string userTimezone;
  std::string workDate;
  std::string reason;
  std::string proposed;  // JSON text
  EpochMs createdAt = 0;
};

class DuplicateEmail : public std::runtime_error {
 public:
  DuplicateEmail() : std::runtime_error("an account with this e-mail already exists") {}
};

class Store {
 public:
  explicit Store(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // BEGIN IMMEDIATE on construction; rolled back unless commit() was called.
  class Transaction {
   public:
    explicit Transaction(Store& store);
    ~Transaction();
    void commit();

   private:
    Store& store_;
    bool done_ = false;
  };

  // Accounts. insertUser throws DuplicateEmail; e-mails compare without case.
  void insertUser(const User& user, const std::string& passwordHash);
  std::optional<std::pair<User, std::string>> findUserByEmail(const std::string& email);
  std::optional<User> findUser(const std::string& id);
  void updateUser(const User& user);
  std::vector<User> allUsers();

  // Tokens, kept only as hashes. A grant groups the tokens of one sign-in.
  void insertToken(const std::string& hash, const std::string& kind, const TokenRecord& token);
  std::optional<TokenRecord> findToken(const std::string& hash, const std::string& kind);
  void setTokenKind(const std::string& hash, const std::string& kind);
  void deleteGrant(const std::string& grantId);
  void deleteExpiredTokens(EpochMs now);

  // Work sessions.
  std::optional<SessionRecord> openSession(const std::string& userId);
  std::optional<SessionRecord> latestSessionOn(const std::string& userId,
                                               const std::string& workDate);
  std::optional<SessionRecord> findSession(const std::string& userId, const std::string& sessionId);
  // Work dates from..to inclusive (either may be empty), the latest `limit` in start order.
  std::vector<SessionRecord> sessionsBetween(const std::string& userId, const std::string& from,
                                             const std::string& to, int limit);
  std::optional<OpenSessionHead> openSessionHead(const std::string& userId);
  // The latest end of the account's ended sessions.
  std::optional<EpochMs> latestEnd(const std::string& userId);
  bool hasSessionOn(const std::string& userId, const std::string& workDate);
  void insertSession(const SessionRecord& session);
  void startBreak(const std::string& sessionId, EpochMs at);
  void endOpenBreaks(const std::string& sessionId, EpochMs at);
  void endSession(const std::string& sessionId, EpochMs at);

  // Punch verdicts by clientEventId, per account.
  std::optional<Verdict> findVerdict(const std::string& userId, const std::string& clientEventId);
  void recordVerdict(const std::string& userId, const std::string& clientEventId, const Verdict& v,
                     EpochMs at);

  // Corrections.
  std::optional<StoredCorrection> findCorrection(const std::string& userId,
                                                 const std::string& idempotencyKey);
  void insertCorrection(const std::string& id, const std::string& userId,
                        const std::optional<std::string>& idempotencyKey,
                        const std::optional<std::string>& sessionId, const std::string& workDate,
                        const std::string& proposed, const std::string& reason,
                        const std::string& fingerprint, const std::string& answer, EpochMs at);
  std::vector<PendingCorrection> pendingCorrections();
  // Pending corrections of the account: all of them, and those naming `sessionId` (or, for
  // none, those of `workDate` without a session).
  int pendingCorrectionsOf(const std::string& userId);
  int pendingCorrectionsOf(const std::string& userId, const std::optional<std::string>& sessionId,
                           const std::string& workDate);

 private:
  friend class Statement;
  void exec(const char* sql);
  std::vector<SessionRecord> sessionsWhere(const char* sql, const std::vector<std::string>& args,
                                           std::optional<int> limit);
  void loadBreaks(SessionRecord& session);
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace zelk::service
