#pragma once
// The JSON shapes the service answers with.
#include "service/day.h"
#include "service/store.h"

#include <boost/json/fwd.hpp>

#include <optional>

namespace zelk::service {

// An instant as the service writes it, or null for one that is still open.
boost::json::value instantOrNull(const std::optional<EpochMs>& ms);
boost::json::object profileJson(const User& user);
boost::json::object sessionJson(const SessionRecord& session);
// status, session, serverNow
boost::json::object snapshotJson(const DayState& day, EpochMs serverNow);
boost::json::object errorJson(const std::string& code, const std::string& message);

}  // namespace zelk::service
