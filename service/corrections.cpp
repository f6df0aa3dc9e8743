#include "service/corrections.h"
#include "service/wire.h"

#include "service/api_error.h"
#include "service/auth.h"

#include <boost/json.hpp>

namespace zelk::service {

namespace json = boost::json;

std::string createCorrection(Store& store, const User& user, const std::optional<std::string>& key,
                             const CorrectionInput& input, EpochMs now) {
  Store::Transaction tx(store);
  if (key) {
    if (auto earlier = store.findCorrection(user.id, *key)) {
      if (earlier->fingerprint != input.fingerprint)
        throw ApiFailure(409, "IDEMPOTENCY_KEY_REUSED",
                         "This idempotency-key was already used for a different correction.");
      return earlier->answer;
    }
  }
  std::optional<std::string> sessionId;
  if (input.sessionId) sessionId = lowerCase(*input.sessionId);
  if (sessionId && !store.findSession(user.id, *sessionId))
    throw ApiFailure(404, "SESSION_NOT_FOUND", "No session with this id belongs to you.");

  json::array breaks;
  for (const auto& b : input.breaks)
    breaks.push_back(json::object{{"startedAt", formatInstant(b.startedAt)}, {"endedAt", instantOrNull(b.endedAt)}});
  json::object proposed{{"startedAt", formatInstant(input.startedAt)},
                        {"endedAt", instantOrNull(input.endedAt)},
                        {"breaks", std::move(breaks)}};
  std::string id = newUuid();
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
                         input.reason, input.fingerprint, answerText, now);
  tx.commit();
  return answerText;
}

}  // namespace zelk::service
