#pragma once
// Password hashing and opaque bearer tokens. Passwords are kept as Argon2id hashes; tokens
// are 256 random bits handed out once and kept only as their SHA-256.
#include "service/store.h"

#include <optional>
#include <string>

namespace zelk::service {

enum class HashLimits { Interactive, Minimum };  // Minimum keeps test suites quick

// Throws std::runtime_error when libsodium cannot start or is out of memory.
void initCrypto();
std::string hashPassword(const std::string& password, HashLimits limits = HashLimits::Interactive);
bool verifyPassword(const std::string& hash, const std::string& password);
// A hash of a password nobody has, checked when the e-mail is unknown so that a refusal
// takes as long either way.
const std::string& decoyHash();

std::string newRandomToken();  // base64url, 43 characters
std::string tokenHash(const std::string& token);
std::string newUuid();  // random version 4, lower case

struct TokenPair {
  std::string accessToken;
  std::string refreshToken;
  int accessTtlSeconds = 0;
};

class TokenService {
 public:
  TokenService(Store& store, int accessTtlSeconds) : store_(store), accessTtl_(accessTtlSeconds) {}

  TokenPair issue(const std::string& userId, EpochMs now);
  // The refresh token is used up: a new pair in the same grant replaces it. A used one that
  // comes back has been copied (only the first use can be the client's own), so it ends the
  // whole sign-in, the pair that replaced it included.
  std::optional<TokenPair> renew(const std::string& refreshToken, EpochMs now);
  // Ends the sign-in the refresh token belongs to, when it is this user's.
  void revoke(const std::string& userId, const std::string& refreshToken);
  // Ends the sign-in the access token belongs to.
  void revokeAccess(const std::string& accessToken);
  // The account of a live access token.
  std::optional<std::string> userOf(const std::string& accessToken, EpochMs now);

  static constexpr EpochMs refreshTtlMs = 30LL * 24 * 3600 * 1000;

 private:
  TokenPair issueIn(const std::string& userId, const std::string& grantId, EpochMs now);
  Store& store_;
  int accessTtl_;
};

}  // namespace zelk::service
