#pragma once

// The tray menu as every tray draws it (both Linux kinds, the Windows notification area):
// the interface's entries, each with a numeric id of its own. Every rebuild gives the entries fresh
// ids and moves the revision on, so a click that arrives from a menu opened before the rebuild
// matches nothing instead of the entry that now sits in its place.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/tray_items.h"

namespace zelk::host {

struct TrayMenuEntry {
  std::int32_t id = 0;
  bool separator = false;
  std::string label;  // shown as it stands, no mnemonics
  bool enabled = true;
  std::string action;  // the interface's id, reported when the entry is chosen
};

class TrayMenu {
 public:
  // Replaces every entry: "sep" (exactly) is a separator, anything else a text entry,
  // disabled only when `enabled` is false.
  void rebuild(const std::vector<ui::TrayItem>& items);

  // False until the first rebuild: before it there is no menu to open.
  bool isSet() const { return isSet_; }
  const std::vector<TrayMenuEntry>& entries() const { return entries_; }
  std::uint32_t revision() const { return revision_; }
  const TrayMenuEntry* find(std::int32_t id) const;

  // What choosing entry `id` reports: nothing for an unknown id, a separator or a disabled
  // entry, whatever the desktop let through.
  std::optional<std::string> actionFor(std::int32_t id) const;

 private:
  std::vector<TrayMenuEntry> entries_;
  std::uint32_t revision_ = 0;
  std::int32_t lastId_ = 0;  // 0 is the menu's root in dbusmenu
  bool isSet_ = false;
};

// A label for com.canonical.dbusmenu, where "_" marks a mnemonic: doubled to stay literal.
std::string dbusmenuLabel(std::string_view label);

}  // namespace zelk::host
