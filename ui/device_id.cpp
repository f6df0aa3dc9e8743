#include "ui/device_id.h"

namespace zelk::ui {

std::string loadDeviceId(tracker::LocalStore& store, const engine::UuidMaker& uuid) {
  if (auto stored = store.load(deviceIdKey); stored && !stored->empty()) return *stored;
  std::string fresh = uuid();
  try {
    store.save(deviceIdKey, fresh);
  } catch (const tracker::LocalStoreError&) {
    return fresh;
  }
  // What was kept is the id from now on; a store that cannot read it back still gets this
  // run's id.
  if (auto kept = store.load(deviceIdKey); kept && !kept->empty()) return *kept;
  return fresh;
}

}  // namespace zelk::ui
