/*
 * Treats the put-off reminder as pure calculation: a dismissal produces a new record, and the due
 * check reads that record against the clock, the zone and the work days. Nothing here raises the
 * sent count, so the caller must do that and store the record after a reminder, or the same one
 * stays due at the next check.
 */
#include "core/reminders.h"

#include <algorithm>

#include "core/calendar.h"

namespace zelk::core {

ReminderRecord newReminderRecord(const Instant& now, ZoneName zone) {
  return {localDate(now, zone), std::nullopt, 0};
}

ReminderRecord dismissReminder(const std::optional<ReminderRecord>& record, const Instant& now,
                               ZoneName zone) {
  std::optional<EpochMs> ms = now.ms();
  if (!ms) return record.value_or(newReminderRecord(now, zone));
  ReminderRecord next =
      record && record->date == localDate(now, zone) ? *record : newReminderRecord(now, zone);
  next.dismissedAt = *ms;
  return next;
}

bool isReminderDue(const std::optional<ReminderRecord>& record, WorkStatus status,
                   const Instant& now, ZoneName zone, const WorkSettings& settings) {
  std::optional<EpochMs> ms = now.ms();
  if (!ms || !record || !record->dismissedAt || status != WorkStatus::NotStarted) return false;
  if (record->date != localDate(now, zone)) return false;
  // Also guards the sum below, which reads reminderIntervals up to index sent.
  if (record->sent < 0 || record->sent >= static_cast<int>(reminderIntervals.size())) return false;

  std::optional<WeekdayMinute> when = zonedWeekdayMinute(now, zone);
  const auto& days = settings.workDays;
  if (!when || std::find(days.begin(), days.end(), when->weekday) == days.end()) return false;

  // Both thresholds count from the dismissal, not from the previous reminder.
  EpochMs thresholdMinutes = 0;
  // With sent 0 this gives 45 minutes and with sent 1 it gives 45 + 120 = 165, so a 09:00
  // dismissal falls due at 09:45 and 11:45.
  for (int i = 0; i <= record->sent; ++i) thresholdMinutes += reminderIntervals[i];
  return *ms >= *record->dismissedAt + thresholdMinutes * 60'000;
}

}  // namespace zelk::core
