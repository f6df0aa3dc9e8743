/*
 * Turns a projected day into the tray's menu entries and its tooltip. Both look at the sign-in
 * first and at the status second, and take their times from the day's totals. They are pure
 * functions of their arguments, so an open tray shows a new time only when they are called again.
 */
#include "ui/tray_items.h"

#include "core/formats.h"

namespace zelk::ui {
namespace {

using core::WorkStatus;

TrayItem separator() {
  return {"sep", "", std::nullopt};
}

// Shared by menu and tooltip, so that the two cannot come to differ.
constexpr std::string_view signedOut = "Signed out";

// Where the finished day held more than its last session, that session's figure alone would
// read as the day's: the day's working time follows it.
std::string dayPart(const TrayContext& context) {
  // Empty when there is nothing to add, so the caller can append it unconditionally. The wording
  // is always plural and relies on today being set only for more than one session: 28805 seconds
  // in 2 sessions gives "08:00:05 today in 2 sessions" after the dot.
  if (!context.today) return {};
  return " \u00b7 " + core::formatTimer(context.today->workingSeconds) + " today in " +
         std::to_string(context.today->sessions) + " sessions";
}

std::string statusLine(const tracker::DayView& view, const Zone& zone, const TrayContext& context) {
  // Without totals this stays empty rather than 00:00:00, and the status word keeps its two
  // spaces.
  std::string worked = view.totals ? core::formatTimer(view.totals->workingSeconds) : std::string{};
  switch (view.status) {
    case WorkStatus::NotStarted:
      return "Not started";
    case WorkStatus::Working: {
      // The one place where the zone matters; the other figures are durations.
      std::string since =
          view.session
              ? " \u00b7 since " + core::formatClockTime(view.session->startedAt, zoneName(zone))
              : std::string{};
      return "Working  " + worked + since;
    }
    case WorkStatus::OnBreak:
      return "On break  " + worked;
    case WorkStatus::Finished:
      return "Finished  " + worked + dayPart(context);
  }
  // Reached only by a value outside the enumerators, as each of them returns above.
  return "Not started";
}

}  // namespace

std::vector<TrayItem> buildTrayItems(const tracker::DayView& view, const Zone& zone,
                                     const TrayContext& context) {
  // Returns before the view is read, so no projected day can bring a punch into the menu.
  if (!context.signedIn)
    return {{"open", "Open Work Tracker", std::nullopt},
            {"status", std::string(signedOut), false},
            separator(),
            {"dashboard", "Open Web Dashboard", std::nullopt},
            separator(),
            {"quit", "Quit", std::nullopt}};
  std::vector<TrayItem> items{{"open", "Open Work Tracker", std::nullopt},
                              {"status", statusLine(view, zone, context), false},
                              separator()};
  switch (view.status) {
    case WorkStatus::NotStarted:
      items.push_back({"start", "Start Work", std::nullopt});
      break;
    case WorkStatus::Working:
      items.push_back({"break", "Take Break", std::nullopt});
      items.push_back({"end", "End Work", std::nullopt});
      break;
    case WorkStatus::OnBreak:
      items.push_back({"resume", "Resume Work", std::nullopt});
      items.push_back({"end", "End Work", std::nullopt});
      break;
    case WorkStatus::Finished:
      break;  // a finished day offers no new start from the tray
  }
  // A finished day added no punches, and a second separator would directly follow the one above.
  if (view.status != WorkStatus::Finished) items.push_back(separator());
  items.push_back({"dashboard", "Open Web Dashboard", std::nullopt});
  items.push_back(separator());
  items.push_back({"quit", "Quit", std::nullopt});
  return items;
}

std::string buildTrayTooltip(const tracker::DayView& view, const TrayContext& context) {
  if (!context.signedIn) return std::string(signedOut);
  switch (view.status) {
    case WorkStatus::Working:
      // Missing totals count as zero here, unlike in the status line.
      return "Working \u00b7 " + core::formatTimer(view.totals ? view.totals->workingSeconds : 0);
    case WorkStatus::OnBreak:
      return "On break";
    case WorkStatus::Finished:
      return "Done for today";
    case WorkStatus::NotStarted:
      break;
  }
  return "Not started";
}

}  // namespace zelk::ui
