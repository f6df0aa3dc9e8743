#pragma once
// JSON mapping of the service's records: what goes into request bodies and how answers are
// read. Internal to client/; pulls in Boost.JSON.

#include <boost/json.hpp>

#include <vector>

#include "client/records.h"

namespace zelk::client::wire {

// Readers throw ParseError naming the member that is missing or of the wrong kind.
Profile readProfile(const boost::json::value& json);
core::WorkSettings readWorkSettings(const boost::json::value& json);
core::Session readSession(const boost::json::value& json);
std::vector<core::Session> readSessionList(const boost::json::value& json);  // {"sessions":[...]}
SyncResponse readSyncResponse(const boost::json::value& json);
HeartbeatResponse readHeartbeatResponse(const boost::json::value& json);

boost::json::object writeSyncEvent(const SyncEvent& event);
boost::json::object writeCorrection(const CorrectionRequest& request);

}  // namespace zelk::client::wire
