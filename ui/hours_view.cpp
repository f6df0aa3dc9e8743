/*
 * Builds the element tree of the weekly hours screen and works out the progress percentage and the
 * effect of a click on a day. render puts the result of content into a sheet. content stops at a
 * single line while loading or after a failure; otherwise it groups the sessions into days, sums
 * them and adds the week block followed by the day cards. Nothing is kept between calls: zone,
 * clock, sessions and expansion all come from the view. Drawing and toggleDay both ask isExpanded,
 * with today read in the same zone, so a click collapses the day that was drawn open.
 */
#include "ui/hours_view.h"

#include "core/calendar.h"
#include "core/day_summary.h"
#include "core/formats.h"
#include "ui/blocks.h"

namespace zelk::ui {
namespace {

std::string zoneOf(const HoursView& view) {
  return view.tz ? *view.tz : std::string("UTC");
}

// The date depends on the zone as well as the clock: 23:30 UTC is already tomorrow in a zone two
// hours ahead.
std::string todayOf(const HoursView& view) {
  return core::localDate(view.nowMs, core::ZoneName(zoneOf(view)));
}

bool isExpanded(const HoursExpansion& expanded, const std::string& date, const std::string& today) {
  switch (expanded.mode) {
    case HoursExpansion::Mode::Today:
      return date == today;
    case HoursExpansion::Mode::Day:
      return date == expanded.date;
    case HoursExpansion::Mode::None:
      return false;
  }
  // Reached only by a mode outside the three enumerators, which opens nothing.
  return false;
}

// Whole hours get the short form, so 2400 minutes reads "40h"; 2250 minutes goes to formatDuration
// as 135000 seconds.
std::string targetText(int weeklyTargetMin) {
  if (weeklyTargetMin % 60 == 0) return std::to_string(weeklyTargetMin / 60) + "h";
  return core::formatDuration(static_cast<double>(weeklyTargetMin) * 60);
}

std::string dayName(const std::string& date, const std::string& today) {
  if (date == today) return "Today";
  // The calendar date itself, whatever the zone: noon UTC of that date, read in UTC.
  return core::formatShortDate(date + "T12:00:00Z", core::ZoneName("UTC"));
}

Element stretchRow(const core::TimeSegment& segment, core::ZoneName zone, core::EpochMs nowMs) {
  bool work = segment.kind == core::workSegment;
  bool running = !segment.end.has_value();
  std::string range = core::formatClockTime(segment.start, zone) + " \u2013 " +
                      (running ? std::string("now") : core::formatClockTime(*segment.end, zone));
  double seconds = static_cast<double>(segment.seconds);
  // A stretch without an end is still running, so its stored seconds are replaced by the time from
  // its start to the view's clock. A start that cannot be parsed counts as zero.
  if (running) {
    auto start = core::parseInstant(segment.start);
    seconds = start ? static_cast<double>((nowMs - *start) / 1000) : 0;
  }
  return el("li", "stretch")
      .add(el("span", work ? "stretch__dot stretch__dot--work" : "stretch__dot stretch__dot--break")
               .attr("aria-hidden", "true"),
           span("stretch__name", work ? "Worked" : "Break"), span("stretch__range", range),
           span("stretch__length", core::formatDuration(seconds)));
}

Element dayCard(const core::DaySummary& day, const HoursView& view, const std::string& today,
                core::ZoneName zone) {
  bool expanded = isExpanded(view.expanded, day.date, today);
  // Reaching the target exactly counts as met: with 480 minutes, 28800 seconds is enough and 28799
  // is not. The target is widened before the multiplication so that it cannot overflow an int.
  bool met = day.workingSeconds >= static_cast<std::int64_t>(view.dailyTargetMin) * 60;

  Element name = div("day-card__name").add(span("day-card__day", dayName(day.date, today)));
  if (day.sessions > 1) {
    name.add(span("day-card__small", std::to_string(day.sessions) + " sessions"));
  }
  Element total =
      div("day-card__figures")
          .add(span(met ? "day-card__total day-card__total--met" : "day-card__total",
                    core::formatDuration(static_cast<double>(day.workingSeconds))),
               span("day-card__small",
                    "break " + core::formatDuration(static_cast<double>(day.breakSeconds))));

  Element header = button("day-card__header", "onToggleDay")
                       .attr("value", day.date)
                       .attr("aria-expanded", expanded ? "true" : "false")
                       .add(std::move(name), std::move(total));

  // Keyed by date rather than position, so a card keeps its key when days are added around it.
  Element card = div("day-card").setKey(day.date).add(std::move(header));
  // Only the open card carries its stretches; a collapsed one consists of its header alone.
  if (expanded) {
    Element list = el("ul", "stretches");
    for (const auto& segment : day.segments) list.add(stretchRow(segment, zone, view.nowMs));
    card.add(std::move(list));
  }
  return card;
}

Element weekBlock(std::int64_t worked, std::int64_t breaks, int weeklyTargetMin) {
  // The bar takes the capped percentage while the text shows the real total: 45 hours against a
  // target of 40 fills the bar at 100 and still reads as 45 hours.
  int progress = weekProgress(worked, weeklyTargetMin);
  return div("week").add(
      div("week__top")
          .add(span("week__label", "This week"),
               span("week__total", core::formatDuration(static_cast<double>(worked)))),
      el("progress", "week__bar")
          .attr("max", "100")
          .attr("value", std::to_string(progress))
          .attr("aria-valuemin", "0")
          .attr("aria-valuemax", "100")
          .attr("aria-valuenow", std::to_string(progress))
          .label("Progress to weekly target"),
      para("week__sub", "Target " + targetText(weeklyTargetMin) + " · Breaks " +
                            core::formatDuration(static_cast<double>(breaks))));
}

Element content(const HoursView& view) {
  Element column = div("hours-scroll");
  // Both early returns come before the sessions are read, since the list has meaning only once the
  // load has succeeded.
  switch (view.load.state) {
    case HoursLoad::State::Failed:
      return std::move(column).add(errorLine(hoursLoadFailedText));
    case HoursLoad::State::Loading:
      return std::move(column).add(subText("Loading\u2026"));
    case HoursLoad::State::Loaded:
      break;
  }
  // Kept in a variable of its own so the text lives as long as the zone built from it, which the
  // calls below go on using.
  std::string zoneText = zoneOf(view);
  core::ZoneName zone(zoneText);
  std::string today = core::localDate(view.nowMs, zone);
  std::vector<core::DaySummary> days = core::groupByWorkDate(view.load.sessions, zone, view.nowMs);

  std::int64_t worked = 0;
  std::int64_t breaks = 0;
  // The week's totals are summed from the same summaries the cards show, so the two cannot come
  // from different groupings.
  for (const auto& day : days) {
    worked += day.workingSeconds;
    breaks += day.breakSeconds;
  }
  column.add(weekBlock(worked, breaks, view.weeklyTargetMin));
  if (days.empty()) column.add(para("subtext hours__empty", "No work logged this week yet."));
  for (const auto& day : days) column.add(dayCard(day, view, today, zone));
  return column;
}

}  // namespace

int weekProgress(std::int64_t workedSeconds, int weeklyTargetMin) {
  // Besides avoiding a division by zero, this leaves only positive operands below, where integer
  // division rounds down as the formula needs.
  if (weeklyTargetMin <= 0 || workedSeconds <= 0) return 0;
  // Whole percent, halves up, in integers: (worked / (60 * target)) * 100 + 0.5.
  std::int64_t target = static_cast<std::int64_t>(weeklyTargetMin) * 60;
  // Both sides are doubled so that the half can be added without fractions. With a target of
  // 144000 seconds, 720 worked gives 288000 / 288000 = 1, while 719 gives 287800 / 288000 = 0.
  std::int64_t percent = (workedSeconds * 200 + target) / (2 * target);
  return percent > 100 ? 100 : static_cast<int>(percent);
}

HoursExpansion toggleDay(const HoursView& view, const std::string& date) {
  // Collapsing yields None rather than Today, because Today would open today's card again. A day
  // opened by a click is pinned by its date, even when it is today, and so does not move on at
  // midnight as Today does.
  if (isExpanded(view.expanded, date, todayOf(view))) return {HoursExpansion::Mode::None, {}};
  return {HoursExpansion::Mode::Day, date};
}

Element render(const HoursView& view) {
  constexpr bool compact = false;
  Element panel = sheet().add(content(view));
  panel.attr("class", "sheet sheet--fixed");
  return scene(Theme::Blue, compact, "hours")
      .add(topBarWithBack("onBack", compact), title("My hours"), std::move(panel));
}

}  // namespace zelk::ui
