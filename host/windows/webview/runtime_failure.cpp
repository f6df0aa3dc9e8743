/*
 * Builds complete messages for a person by joining fixed text with the caller's detail or an error
 * code put into words, and only returns them, so showing them is the caller's part.
 */
#include "host/windows/webview/runtime_failure.h"

#include "host/windows/system_error.h"

namespace zelk::host::windows::webview {

std::string runtimeMissing() {
  return "Zelk shows its window with the Microsoft Edge WebView2 Runtime, which is not installed "
         "on this computer. Install the \"Evergreen\" WebView2 Runtime, the edition that keeps "
         "itself up to date, from " +
         std::string(runtimeDownloadAddress) +
         " (choose \"Evergreen Bootstrapper\"), then start Zelk again.";
}

std::string runtimeUnusable(std::string_view detail) {
  return "The Microsoft Edge WebView2 Runtime on this computer cannot be used (" +
         std::string(detail) +
         "). Repair it under Settings, Apps, or install the \"Evergreen\" WebView2 Runtime again "
         "from " +
         std::string(runtimeDownloadAddress) + ".";
}

// `step` is spliced in after "it would not ", so it has to be a bare verb phrase: "start" gives
// "it would not start: " and then the described result.
std::string runtimeRefused(std::string_view step, HRESULT result, int attempts) {
  std::string text = "The Microsoft Edge WebView2 Runtime is installed, but it would not " +
                     std::string(step) + ": " + describeResult(result);
  // A single attempt goes unmentioned; 3 attempts add " It was asked 3 times."
  if (attempts > 1) text += " It was asked " + std::to_string(attempts) + " times.";
  return text +
         " Restarting the computer often helps; if it does not, your administrator may have "
         "blocked the runtime for Zelk.";
}

}  // namespace zelk::host::windows::webview
