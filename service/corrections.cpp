/*
 * Records a request to correct a session and answers with its JSON. The request is reduced to a
 * fingerprint, and one transaction then covers the key lookup, the ownership and limit checks and
 * the insert. The answer is stored as text with the row, so a repeat returns that text rather than
 * building it again.
 */
#include "service/corrections.h"

#include "service/api_error.h"
#include "service/auth.h"
#include "service/wire.h"

#include <boost/json.hpp>

namespace zelk::service {

namespace json = boost::json;

namespace {

// Used for the fingerprint, the stored proposal and the answer. A change of its shape also changes
// the fingerprint, and a key stored before would then refuse its own repeat with 409.
json::object proposedJson(const CorrectionInput& input) {
  json::array breaks;
  for (const auto& b : input.breaks)
    breaks.push_back(json::object{{"startedAt", formatInstant(b.startedAt)},
                                  {"endedAt", instantOrNull(b.endedAt)}});
  return json::object{{"startedAt", formatInstant(input.startedAt)},
                      {"endedAt", instantOrNull(input.endedAt)},
                      {"breaks", std::move(breaks)}};
}

// What the request asks for, written one way: members in a fixed order, instants in the
// service's own form, the session id in lower case. A repeat whose client wrote its JSON
// differently is still the same request.
std::string fingerprintOf(const CorrectionInput& input,
                          const std::optional<std::string>& sessionId) {
  json::value session = nullptr;
  if (sessionId) session = json::string(*sessionId);
  json::object canonical{{"sessionId", std::move(session)},
                         {"workDate", input.workDate},
                         {"proposed", proposedJson(input)},
                         {"reason", input.reason}};
  return tokenHash(json::serialize(canonical));
}

}  // namespace

std::string createCorrection(Store& store, const User& user, const std::optional<std::string>& key,
                             const CorrectionInput& input, EpochMs now) {
  std::optional<std::string> sessionId;
  if (input.sessionId) sessionId = lowerCase(*input.sessionId);
  const std::string fingerprint = fingerprintOf(input, sessionId);
  Store::Transaction tx(store);
  // The key is looked up before the checks below: when the fifth pending correction was just
  // accepted, its repeat gets the stored answer instead of a limit error.
  if (key) {
    if (auto earlier = store.findCorrection(user.id, *key)) {
      if (earlier->fingerprint != fingerprint)
        throw ApiFailure(409, "IDEMPOTENCY_KEY_REUSED",
                         "This idempotency-key was already used for a different correction.");
      return earlier->answer;
    }
  }
  if (sessionId && !store.findSession(user.id, *sessionId))
    throw ApiFailure(404, "SESSION_NOT_FOUND", "No session with this id belongs to you.");
  // Counted before the insert, hence >=: with four waiting the fifth is accepted, with five the
  // next is refused.
  if (store.pendingCorrectionsOf(user.id, sessionId, input.workDate) >=
          maxPendingCorrectionsPerSession ||
      store.pendingCorrectionsOf(user.id) >= maxPendingCorrectionsPerAccount)
    throw ApiFailure(409, "TOO_MANY_PENDING_CORRECTIONS",
                     "Enough corrections of this session already wait for a manager's review.");

  json::object proposed = proposedJson(input);
  std::string id = newUuid();
  // The answer repeats the id in the client's own spelling, while the row and the fingerprint hold
  // the lower-case one.
  json::value sentSessionId = nullptr;
  if (input.sessionId) sentSessionId = json::string(*input.sessionId);
  json::object answer{{"id", id},
                      {"status", "pending"},
                      {"sessionId", sentSessionId},
                      {"workDate", input.workDate},
                      {"proposed", proposed},
                      {"reason", input.reason},
                      {"createdAt", formatInstant(now)}};
  std::string answerText = json::serialize(answer);
  store.insertCorrection(id, user.id, key, sessionId, input.workDate, json::serialize(proposed),
                         input.reason, fingerprint, answerText, now);
  tx.commit();
  return answerText;
}

}  // namespace zelk::service
