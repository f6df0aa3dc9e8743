/*
 * Turns the interface's items into numbered menu entries and resolves a chosen entry's id back to
 * its action, with rebuild filling the list that find searches for actionFor.
 */
#include "host/common/tray_menu.h"

#include "host/common/utf16_text.h"

namespace zelk::host {

void TrayMenu::rebuild(const std::vector<ui::TrayItem>& items) {
  entries_.clear();
  for (const auto& item : items) {
    TrayMenuEntry entry;
    // Counting goes on across rebuilds and the first id is 1, so 0 stays free for the root.
    entry.id = ++lastId_;
    entry.separator = item.id == "sep";
    if (!entry.separator) {
      // D-Bus and GTK take only valid UTF-8; anything else would be dropped with a warning.
      entry.label = sanitizedUtf8(item.label);
      entry.enabled = item.enabled.value_or(true);
      entry.action = item.id;
    }
    entries_.push_back(std::move(entry));
  }
  ++revision_;
  isSet_ = true;
}

const TrayMenuEntry* TrayMenu::find(std::int32_t id) const {
  for (const auto& entry : entries_) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

std::optional<std::string> TrayMenu::actionFor(std::int32_t id) const {
  const TrayMenuEntry* entry = find(id);
  if (entry == nullptr || entry->separator || !entry->enabled) return std::nullopt;
  return entry->action;
}

std::string dbusmenuLabel(std::string_view label) {
  std::string out;
  // Going byte by byte is enough: in UTF-8 no multi-byte character contains the underscore's byte.
  for (const char c : label) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

}  // namespace zelk::host
