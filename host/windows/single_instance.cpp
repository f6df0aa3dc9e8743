#include "host/windows/single_instance.h"

#include <shellapi.h>

#include <stdexcept>

#include "host/windows/owned_window.h"
#include "host/windows/system_error.h"
#include "host/windows/wide_text.h"

namespace zelk::host::windows {

SingleInstance::~SingleInstance() {
  if (window_) DestroyWindow(window_);
  // Set only when this copy created the mutex and so owns it. ReleaseMutex works only on the
  // owning thread, so the object has to be destroyed on the thread that called claim().
  if (mutex_) {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
}

SingleInstance::Role SingleInstance::claim(const HandOver& self, HandOverHandler handler) {
  handler_ = std::move(handler);
  mutex_ = CreateMutexW(nullptr, TRUE, instanceMutexName);
  if (!mutex_) throw std::runtime_error(describeLastError("creating the single-instance mutex"));
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    // Not ours: the first copy owns it.
    CloseHandle(mutex_);
    mutex_ = nullptr;
    if (HWND first = FindWindowW(handOverClassName, handOverWindowName)) {
      DWORD process = 0;
      GetWindowThreadProcessId(first, &process);
      if (process) AllowSetForegroundWindow(process);
      // Delivered or not within the limit, this copy is done.
      sendHandOver(first, handOverMessageId, encodeHandOver(self));
      return Role::handedOver;
    }
  }

  // Zero size, never activated, clicks pass through, layered without content, a tool
  // window: nothing of it is ever seen or listed.
  window_ = createOwnedWindow(
      this, {.name = handOverClassName},
      {.exStyle = WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_TOOLWINDOW,
       .style = WS_POPUP,
       .title = handOverWindowName},
      "the hand-over window");
  return Role::first;
}

LRESULT SingleInstance::onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data) return FALSE;
    const std::string_view bytes(static_cast<const char*>(data->lpData), data->cbData);
    std::optional<HandOver> handOver =
        decodeHandOver(static_cast<std::uint32_t>(data->dwData), bytes);
    if (!handOver) return FALSE;
    if (handler_) handler_(std::move(*handOver));
    return TRUE;
  } else if (message == WM_CLOSE) {
    // The installer asks the running copy to quit before it replaces or removes it: the
    // program's own quit, never the window alone going away.
    if (quitRequested_)
      quitRequested_();
    else
      PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool sendHandOver(HWND target, std::uint32_t messageId, const std::string& bytes) {
  COPYDATASTRUCT data{};
  data.dwData = messageId;
  data.cbData = static_cast<DWORD>(bytes.size());
  data.lpData = const_cast<char*>(bytes.data());
  DWORD_PTR result = 0;
  // Nonzero means that the message was processed in time. The receiver's own TRUE or FALSE goes
  // into result and is not passed on. SMTO_ABORTIFHUNG gives up early on a window that no longer
  // responds.
  return SendMessageTimeoutW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                             SMTO_ABORTIFHUNG | SMTO_BLOCK, handOverTimeoutMs, &result) != 0;
}

HandOver currentHandOver() {
  HandOver handOver;
  std::wstring directory(MAX_PATH, L'\0');
  DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data());
  // On success the length leaves out the terminating zero; when the buffer is too small it is the
  // size needed with it. A path of 300 characters first gives 301, and the second call gives 300.
  if (length > directory.size()) {
    directory.resize(length);
    length = GetCurrentDirectoryW(length, directory.data());
  }
  // A failed call gives 0, which leaves the directory empty.
  directory.resize(length);
  handOver.workingDirectory = fromWideLenient(directory);
  int count = 0;
  if (LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) handOver.arguments.push_back(fromWideLenient(arguments[i]));
    // The array and its strings are one block, so a single LocalFree releases both.
    LocalFree(arguments);
  }
  return handOver;
}

}  // namespace zelk::host::windows
