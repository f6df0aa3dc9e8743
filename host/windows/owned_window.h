#pragma once

// Every window of the program is made the same way: its class registered (again is fine), the
// C++ object that owns it kept in the window's user data from its first message on, and each
// message handed to that owner's onMessage(window, message, wParam, lParam). Messages before the
// owner is known (a few come before WM_NCCREATE) go to the default procedure.

#include <windows.h>

#include <stdexcept>
#include <string>

#include "host/windows/system_error.h"

namespace zelk::host::windows {

struct WindowClass {
  const wchar_t* name;
  UINT style = 0;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
};

struct WindowShape {
  DWORD exStyle = 0;
  DWORD style = 0;
  const wchar_t* title = L"";
  int x = 0, y = 0, width = 0, height = 0;
  HWND parent = nullptr;  // HWND_MESSAGE for a message-only window
};

template <class Owner>
LRESULT CALLBACK forwardToOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!owner) return DefWindowProcW(window, message, wParam, lParam);
  return owner->onMessage(window, message, wParam, lParam);
}

// Makes a window of `windowClass` owned by `owner`; throws std::runtime_error naming `what`
// ("the main window") when either step fails.
template <class Owner>
HWND createOwnedWindow(Owner* owner, const WindowClass& windowClass, const WindowShape& shape,
                       const std::string& what) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW registration{};
  registration.cbSize = sizeof(registration);
  registration.style = windowClass.style;
  registration.lpfnWndProc = &forwardToOwner<Owner>;
  registration.hInstance = instance;
  registration.hIcon = windowClass.icon;
  registration.hCursor = windowClass.cursor;
  registration.lpszClassName = windowClass.name;
  if (!RegisterClassExW(&registration) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw std::runtime_error(describeLastError("registering the class of " + what));
  HWND window =
      CreateWindowExW(shape.exStyle, windowClass.name, shape.title, shape.style, shape.x, shape.y,
                      shape.width, shape.height, shape.parent, nullptr, instance, owner);
  if (!window) throw std::runtime_error(describeLastError("creating " + what));
  return window;
}

}  // namespace zelk::host::windows
