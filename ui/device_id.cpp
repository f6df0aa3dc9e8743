#include "ui/device_id.h"

#include "engine/note.h"

namespace zelk::ui {

std::string loadDeviceId(tracker::LocalStore& store, const engine::UuidMaker& uuid) {
  // The service refuses a whole sync whose device id is not a UUID, so a kept value of any
  // other shape would hold every punch back for good; such a value is replaced like a missing
  // one (no service ever recorded a session under it).
  if (auto stored = store.load(deviceIdKey); stored && engine::isUuid(*stored)) return *stored;
  std::string fresh = uuid();
  try {
    store.save(deviceIdKey, fresh);
  } catch (const tracker::LocalStoreError& failure) {
    engine::note("keeping the device id", failure.what());
    return fresh;
  }
  // What was kept is the id from now on; a store that cannot read it back still gets this
  // run's id.
  if (auto kept = store.load(deviceIdKey); kept && engine::isUuid(*kept)) return *kept;
  return fresh;
}

}  // namespace zelk::ui
