#pragma once
// Correction requests, kept for a manager's review. An "idempotency-key" makes a request safe
// to send again: the same key gives the first answer and stores nothing more.
#include "service/store.h"
#include "service/validation.h"

#include <optional>
#include <string>

namespace zelk::service {

// Enough for every real clash of one session; a reviewer cannot weigh more.
constexpr int maxPendingCorrectionsPerSession = 5;
constexpr int maxPendingCorrectionsPerAccount = 100;

// The JSON text of the stored correction (status "pending", with its `id`). Throws ApiFailure:
// 404 for a session that is not the user's, 409 for a key reused with another body or for one
// correction too many waiting for review.
std::string createCorrection(Store& store, const User& user,
                             const std::optional<std::string>& idempotencyKey,
                             const CorrectionInput& input, EpochMs now);

}  // namespace zelk::service
