#pragma once
// Start-of-work reminders: after the user puts off the not-started view ("Not now"), a
// desktop notification follows 45 and then 165 minutes after that dismissal, at most twice
// per calendar date, on work days only, and only while the day is still not started.
//
// All times are device-clock epoch milliseconds.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/instant.h"
#include "core/work_settings.h"
#include "core/work_status.h"
#include "core/zone.h"

namespace zelk::core {

// The one record the PC keeps; each store replaces it whole.
struct ReminderRecord {
  std::string date;                    // YYYY-MM-DD in the user's zone
  std::optional<EpochMs> dismissedAt;  // last dismissal on that date
  int sent = 0;                        // reminders sent for this record
  bool operator==(const ReminderRecord&) const = default;
};

inline constexpr std::string_view reminderStorageKey = "zelk.reminders.v1";

// Minutes after the dismissal, summed: the first reminder at 45, the second at 45 + 120.
// Their count is the most reminders per record.
inline constexpr std::array<int, 2> reminderIntervals{45, 120};

inline constexpr std::string_view reminderTitle = "Ready to start work?";
inline constexpr std::string_view reminderBody =
    "Click the Zelk icon in the tray to start your timer.";

// A record for today's date with nothing dismissed and nothing sent.
ReminderRecord newReminderRecord(const Instant& now, ZoneName zone);

// The record to store after a dismissal: today's record keeps its count and takes the new
// dismissal time; a record of another date (or none) starts afresh. An unreadable now
// changes nothing about a given record.
ReminderRecord dismissReminder(const std::optional<ReminderRecord>& record, const Instant& now,
                               ZoneName zone);

// Whether the next reminder is due now. Work hours are not consulted, only work days.
bool isReminderDue(const std::optional<ReminderRecord>& record, WorkStatus status,
                   const Instant& now, ZoneName zone, const WorkSettings& settings);

// Stored form: {"date":"2024-03-04","dismissedAt":1709542800000,"sent":1}.
std::string toJson(const ReminderRecord& record);
// No record for text that is not such an object (a missing or damaged record counts as
// none, so no reminder follows until the next dismissal stores a fresh one).
std::optional<ReminderRecord> parseReminderRecord(std::string_view json);

}  // namespace zelk::core
