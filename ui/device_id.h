#pragma once

// This PC's identifier, sent with every sync so the service can tell devices apart: a random
// UUID kept as bare text under "zelk.deviceId". A store that cannot keep it gives a fresh id
// for this run only.

#include <string>
#include <string_view>

#include "engine/uuid.h"
#include "tracker/local_store.h"

namespace zelk::ui {

inline constexpr std::string_view deviceIdKey = "zelk.deviceId";

std::string loadDeviceId(tracker::LocalStore& store,
                         const engine::UuidMaker& uuid = engine::randomUuidMaker());

}  // namespace zelk::ui
