#pragma once

// One copy of the program per user session. The first copy owns the mutex
// "com.ovk.zelk-sim" and an invisible hand-over window (class "com.ovk.zelk-sic", name
// "com.ovk.zelk-siw"); a later copy that finds both lets the first come to the foreground,
// sends it its working directory and arguments (WM_COPYDATA, hand_over.h) and exits 0.
// WM_CLOSE sent to the hand-over window (as the installer does before an upgrade or an
// uninstall) asks the program to quit.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "host/common/hand_over.h"

namespace zelk::host::windows {

inline constexpr wchar_t instanceMutexName[] = L"com.ovk.zelk-sim";
inline constexpr wchar_t handOverClassName[] = L"com.ovk.zelk-sic";
inline constexpr wchar_t handOverWindowName[] = L"com.ovk.zelk-siw";
inline constexpr DWORD handOverTimeoutMs = 10'000;

class SingleInstance {
 public:
  using HandOverHandler = std::function<void(HandOver)>;

  enum class Role {
    first,       // this copy runs the program
    handedOver,  // the running copy was told; end with status 0
  };

  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the mutex or hands over. A copy that finds the mutex but not yet the window (the
  // first copy still starting) carries on as "first". `handler` runs on this thread's
  // message loop for every hand-over received. Throws std::runtime_error when the names
  // cannot be created.
  Role claim(const HandOver& self, HandOverHandler handler);

  HWND window() const { return window_; }

  // What a quit asked for from outside does; by default the message loop ends with 0.
  void onQuitRequested(std::function<void()> quit) { quitRequested_ = std::move(quit); }

 private:
  template <class Owner>
  friend LRESULT CALLBACK forwardToOwner(HWND, UINT, WPARAM, LPARAM);
  LRESULT onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HANDLE mutex_ = nullptr;
  HWND window_ = nullptr;
  HandOverHandler handler_;
  std::function<void()> quitRequested_;
};

// Sends `handOver` to `target` as one copy-data message with `messageId`, waiting at most
// handOverTimeoutMs; whether it was delivered.
bool sendHandOver(HWND target, std::uint32_t messageId, const std::string& bytes);

// This process's working directory and arguments (the program path first), as UTF-8; an
// argument that is not valid UTF-16 comes out repaired.
HandOver currentHandOver();

}  // namespace zelk::host::windows
