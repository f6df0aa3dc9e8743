/*
 * Wraps libsodium for passwords, random values and digests, and runs the life of sign-in tokens on
 * top of those helpers. Tokens reach the store as digests, so each lookup hashes the presented
 * text first. The two tokens of a pair share a grant id, and deleting that grant is how a sign-in
 * ends. initCrypto belongs before the other helpers.
 */
#include "service/auth.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace zelk::service {

void initCrypto() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string hashPassword(const std::string& password, HashLimits limits) {
  unsigned long long ops = limits == HashLimits::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE
                                                             : crypto_pwhash_OPSLIMIT_MIN;
  std::size_t mem = limits == HashLimits::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE
                                                      : crypto_pwhash_MEMLIMIT_MIN;
  // STRBYTES has room for the closing zero. The text carries its algorithm, salt and limits, so
  // verifyPassword needs no HashLimits.
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), ops, mem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out.data();
}

bool verifyPassword(const std::string& hash, const std::string& password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

const std::string& decoyHash() {
  // Computed once, on the first call. Interactive limits match the default of hashPassword, so
  // checking the decoy costs as much as checking such an account.
  static const std::string hash = hashPassword(newRandomToken(), HashLimits::Interactive);
  return hash;
}

std::string newRandomToken() {
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, 64> out{};
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return out.data();
}

// No salt is added: the same text has to give the same digest for token lookups and correction
// fingerprints to match.
std::string tokenHash(const std::string& token) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(token.data()),
                     token.size());
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return hex.data();
}

std::string newUuid() {
  std::array<unsigned char, 16> b{};
  randombytes_buf(b.data(), b.size());
  // The high four bits become the version, and the top two bits of byte 8 the variant: 0x9c turns
  // into 0x4c here, and 0xff into 0xbf below.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  std::array<char, 33> hex{};
  sodium_bin2hex(hex.data(), hex.size(), b.data(), b.size());
  std::string h(hex.data());
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
         "-" + h.substr(20, 12);
}

TokenPair TokenService::issue(const std::string& userId, EpochMs now) {
  return issueIn(userId, newUuid(), now);
}

TokenPair TokenService::issueIn(const std::string& userId, const std::string& grantId,
                                EpochMs now) {
  TokenPair pair{newRandomToken(), newRandomToken(), accessTtl_};
  // Widened before the multiplication: as a 32-bit int, a lifetime above 2,147,483 seconds would
  // overflow once in milliseconds.
  store_.insertToken(tokenHash(pair.accessToken), "access",
                     {userId, grantId, now + static_cast<EpochMs>(accessTtl_) * 1000});
  store_.insertToken(tokenHash(pair.refreshToken), "refresh",
                     {userId, grantId, now + refreshTtlMs});
  return pair;
}

std::optional<TokenPair> TokenService::renew(const std::string& refreshToken, EpochMs now) {
  Store::Transaction tx(store_);
  std::string hash = tokenHash(refreshToken);
  auto found = store_.findToken(hash, "refresh");
  if (!found || found->expiresAt <= now) {
    // A token that merely expired misses this lookup and changes nothing. For a replay the
    // deletion is committed although the caller gets nullopt.
    if (auto replayed = store_.findToken(hash, "used-refresh")) {
      store_.deleteGrant(replayed->grantId);
      tx.commit();
    }
    return std::nullopt;
  }
  // Kept, as used, until it would have expired: long enough to recognise a replay.
  store_.setTokenKind(hash, "used-refresh");
  // Keeping the grant id lets one deletion reach both the used token and its successors. The
  // refresh lifetime starts again from now.
  TokenPair pair = issueIn(found->userId, found->grantId, now);
  tx.commit();
  return pair;
}

void TokenService::revokeAccess(const std::string& accessToken) {
  if (auto found = store_.findToken(tokenHash(accessToken), "access"))
    store_.deleteGrant(found->grantId);
}

void TokenService::revoke(const std::string& userId, const std::string& refreshToken) {
  auto found = store_.findToken(tokenHash(refreshToken), "refresh");
  if (found && found->userId == userId) store_.deleteGrant(found->grantId);
}

std::optional<std::string> TokenService::userOf(const std::string& accessToken, EpochMs now) {
  auto found = store_.findToken(tokenHash(accessToken), "access");
  if (!found || found->expiresAt <= now) return std::nullopt;
  return found->userId;
}

}  // namespace zelk::service
