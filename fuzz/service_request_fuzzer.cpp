// The local service's request bodies and queries, each through the parser of its route; a
// body is either read or refused with a 400. Input: the parser's name on the first line
// (login, refresh, settings, heartbeat, sync, correction, sessions, form, faults), the body
// after it.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "service/api_error.h"
#include "service/faults.h"
#include "service/validation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelk::service;
  auto [route, body] = zelk::fuzz::splitInput(data, size);
  try {
    if (route == "login") parseLoginRequest(body);
    if (route == "refresh") parseRefreshRequest(body);
    if (route == "settings") parseSettingsPatch(body);
    if (route == "heartbeat") parseHeartbeatRequest(body);
    if (route == "sync") zelk::fuzz::expect(parseSyncRequest(body).events.size() <= maxSyncEvents);
    if (route == "correction")
      zelk::fuzz::expect(parseCorrectionInput(body).breaks.size() <= maxProposedBreaks);
    if (route == "sessions") parseSessionsQuery(body);
    if (route == "form") parseFormPairs(body);
    if (route == "faults") parseFaultScript(body);
  } catch (const ApiFailure& failure) {
    zelk::fuzz::expect(failure.status() == 400);
  }
  return 0;
}
