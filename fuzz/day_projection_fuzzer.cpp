// The day as projected from a day snapshot and the stored outbox, both read from outside
// text, and the figures the views compute from it (totals, stretches, timers).
// Input: the snapshot's JSON on the first line, the outbox's stored text after it.
#include <cstdint>
#include <optional>

#include "client/errors.h"
#include "client/records.h"
#include "core/formats.h"
#include "core/session.h"
#include "fuzz/fuzz_input.h"
#include "tracker/day_view.h"
#include "tracker/outbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelk;
  auto [snapshotText, outboxText] = fuzz::splitInput(data, size);
  std::optional<client::DaySnapshot> snapshot;
  try {
    snapshot = client::DaySnapshot::parse(snapshotText);
  } catch (const client::ParseError&) {
  }
  auto outbox = tracker::parseOutbox(outboxText).entries;
  // As of the service's clock, and as of the last punch (a device clock far from it).
  std::vector<core::EpochMs> instants{snapshot ? snapshot->serverNow() : 1709542800000};
  if (!outbox.empty())
    if (auto last = core::parseInstant(outbox.back().occurredAt)) instants.push_back(*last);
  for (core::EpochMs now : instants) {
    auto view = tracker::projectDayView(snapshot ? &*snapshot : nullptr, outbox, now);
    if (view.session) {
      for (const auto& segment : core::sessionSegments(*view.session, now))
        core::formatTimer(static_cast<double>(segment.seconds));
      auto ms = core::sessionMs(*view.session, now);
      fuzz::expect(ms.working >= 0 && ms.breaks >= 0 && ms.total >= 0);
    }
    if (view.totals) core::formatDuration(static_cast<double>(view.totals->workingSeconds));
  }
  return 0;
}
