#pragma once

// A menu as the tests read it back once it is drawn: each entry's caption with " (greyed)"
// after a disabled one, "---" for a separator and "?" for an entry that cannot be read.

#include <windows.h>

#include <string>
#include <vector>

namespace zelk::host::windows::test_support {

inline std::vector<std::wstring> drawnMenu(HMENU menu) {
  std::vector<std::wstring> entries;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t caption[256] = {};
    MENUITEMINFOW item{};
    item.cbSize = sizeof(item);
    item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
    item.dwTypeData = caption;
    item.cch = 255;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item))
      entries.push_back(L"?");
    else if (item.fType & MFT_SEPARATOR)
      entries.push_back(L"---");
    else
      entries.push_back(std::wstring(caption) + (item.fState & MFS_GRAYED ? L" (greyed)" : L""));
  }
  return entries;
}

}  // namespace zelk::host::windows::test_support
