/*
 * Takes the installed runtime through a set of the hand-declared slots and reports each check as
 * ok or FAIL. The work is a chain of callbacks on one thread: environment, controller, settings
 * and handlers, a page served from memory, then a message from the page and one to it and back. A
 * single Run, passed by reference, carries the report, the failure count and the COM references
 * along the chain. A step that cannot go on has to end the message loop itself; a callback that
 * never comes is left to the timer.
 */
#include "host/windows/webview/webview_selftest.h"

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/common/app_identity.h"
#include "host/windows/console_output.h"
#include "host/windows/system_error.h"
#include "host/windows/webview/com_handler.h"
#include "host/windows/webview/page_view.h"
#include "host/windows/webview/webview_runtime.h"
#include "host/windows/wide_text.h"
#include "host/windows/windows_platform.h"

namespace zelk::host::windows::webview {
namespace {

// The page and its script, served from the host like the program's own files and under the
// same policy: a script inline in the page would be refused by it.
constexpr char selftestPage[] =
    "<!doctype html><title>Zelk self-test</title><script src=\"/selftest.js\"></script>";
// The listener is in place before "loaded" is posted, because the host answers that message with
// "ping", which would be lost if nothing listened yet.
constexpr char selftestScript[] =
    "chrome.webview.addEventListener('message', (e) => "
    "chrome.webview.postMessage('echo:' + e.data));\n"
    "chrome.webview.postMessage('loaded');\n";

// The failure text in the loop spells out 30 s separately, so a change here has to be made there
// as well.
constexpr UINT timeoutMs = 30'000;

// Has to outlive the message loop, since the callbacks hold a reference to it. Its three COM
// references are let go at the end of check(), before CoUninitialize, and not left to the
// destructor.
struct Run {
  int failures = 0;
  std::string report;
  std::wstring requested;  // the paths the page asked for, in order
  ComRef<Environment> environment;
  ComRef<Controller> controller;
  ComRef<WebView> view;

  void line(const std::string& text) { report += text + "\n"; }
  void check(bool ok, const std::string& what) {
    line((ok ? "ok   " : "FAIL ") + what);
    if (!ok) ++failures;
  }
  // Ends the loop in check(): the quit message makes GetMessageW return 0.
  void finish() { PostQuitMessage(0); }
};

// Text over 255 characters does not fit the 512-byte buffer; like a missing value or one of
// another type, it comes back as "?".
std::string registryText(const wchar_t* key, const wchar_t* value) {
  wchar_t text[256] = {};
  DWORD size = sizeof(text);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS)
    return "?";
  return fromWideLenient(text);
}

// The plain function pointers accept the table's STDMETHODCALLTYPE members because x64 Windows
// uses one calling convention for both.
void checkFlag(Run& run, Settings* s, HRESULT (*put)(Settings*, BOOL),
               HRESULT (*get)(Settings*, BOOL*), const char* what) {
  // Starts as TRUE so that a getter that writes nothing cannot pass for the FALSE just set. Both
  // values are tried, so a setter without effect fails whatever the flag was before. A passing
  // check leaves the flag TRUE.
  BOOL value = TRUE;
  const bool ok = SUCCEEDED(put(s, FALSE)) && SUCCEEDED(get(s, &value)) && value == FALSE &&
                  SUCCEEDED(put(s, TRUE)) && SUCCEEDED(get(s, &value)) && value == TRUE;
  run.check(ok, what);
}

void checkSettings(Run& run, Settings* s) {
  checkFlag(run, s, s->lpVtbl->put_IsStatusBarEnabled, s->lpVtbl->get_IsStatusBarEnabled,
            "status bar put/get (slots 9, 10)");
  checkFlag(run, s, s->lpVtbl->put_AreDevToolsEnabled, s->lpVtbl->get_AreDevToolsEnabled,
            "dev tools put/get (slots 11, 12)");
  checkFlag(run, s, s->lpVtbl->put_IsZoomControlEnabled, s->lpVtbl->get_IsZoomControlEnabled,
            "zoom put/get (slots 17, 18)");
  // The slots from 21 up lie beyond the first settings interface, so they are called only through
  // a pointer granted for version 3.
  ComRef<Settings> later;
  if (FAILED(s->lpVtbl->QueryInterface(s, settings3Iid, reinterpret_cast<void**>(later.out()))) ||
      !later)
    return run.check(false, "settings version 3 interface");
  Settings* s3 = later.get();
  checkFlag(run, s3, s3->lpVtbl->put_AreBrowserAcceleratorKeysEnabled,
            s3->lpVtbl->get_AreBrowserAcceleratorKeysEnabled,
            "accelerator keys put/get (slots 23, 24)");
  LPWSTR agent = nullptr;
  const bool read = SUCCEEDED(s3->lpVtbl->get_UserAgent(s3, &agent)) && agent;
  const std::wstring original = read ? agent : L"";
  CoTaskMemFree(agent);
  // Cleared after the free, so that a failed second read leaves null for the CoTaskMemFree below
  // and not the old address.
  agent = nullptr;
  const bool round = read && SUCCEEDED(s3->lpVtbl->put_UserAgent(s3, L"zelk-selftest")) &&
                     SUCCEEDED(s3->lpVtbl->get_UserAgent(s3, &agent)) && agent &&
                     std::wstring(agent) == L"zelk-selftest";
  CoTaskMemFree(agent);
  s3->lpVtbl->put_UserAgent(s3, original.c_str());
  run.check(round, "user agent put/get (slots 21, 22)");
}

// Answers one request from memory. It takes no deferral, so the response has to be set before the
// event handler returns.
void serve(Run& run, WebResourceRequestedArgs* args) {
  ComRef<WebResourceRequest> request;
  args->lpVtbl->get_Request(args, request.out());
  LPWSTR uri = nullptr;
  if (request) request->lpVtbl->get_Uri(request.get(), &uri);
  const std::wstring asked = uri ? uri : L"";
  CoTaskMemFree(uri);
  if (!isBuiltinUri(asked)) return;
  // Relies on the test above, since substr throws when the address is shorter than the origin. The
  // rest keeps its slash, as in "/selftest.js".
  const std::wstring path = asked.substr(builtinOrigin.size());
  // The space separates the entries. The message handler compares the whole text, so order and
  // repeats count too.
  run.requested += path + L" ";
  const bool isScript = path == L"/selftest.js";
  const std::string body = isScript ? selftestScript : selftestPage;
  // The stream takes a copy of the bytes, so it does not depend on `body`, which ends with this
  // call.
  IStream* stream =
      SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size()));
  if (!stream) return;
  ComRef<WebResourceResponse> response;
  const std::wstring headers = builtinResponseHeaders(isScript ? "/selftest.js" : "/selftest.html");
  if (SUCCEEDED(run.environment->lpVtbl->CreateWebResourceResponse(
          run.environment.get(), stream, 200, L"OK", headers.c_str(), response.out())) &&
      response)
    args->lpVtbl->put_Response(args, response.get());
  stream->Release();
}

// Runs the checks that answer at once, then registers the filter and both handlers, and navigates
// last: a page loaded before they were in place would go unanswered.
void started(Run& run, HWND window) {
  Controller* controller = run.controller.get();
  WebView* view = run.view.get();
  RECT bounds{0, 0, 200, 100};
  // Zeroed, so that a getter that writes nothing fails the comparison with 200 and 100.
  RECT read{};
  run.check(SUCCEEDED(controller->lpVtbl->put_Bounds(controller, bounds)) &&
                SUCCEEDED(controller->lpVtbl->get_Bounds(controller, &read)) && read.right == 200 &&
                read.bottom == 100,
            "controller bounds put/get (slots 5, 6)");
  BOOL visible = FALSE;
  run.check(SUCCEEDED(controller->lpVtbl->put_IsVisible(controller, TRUE)) &&
                SUCCEEDED(controller->lpVtbl->get_IsVisible(controller, &visible)) && visible,
            "controller visibility put/get (slots 3, 4)");
  SetWindowPos(window, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  run.check(SUCCEEDED(controller->lpVtbl->NotifyParentWindowPositionChanged(controller)),
            "window move told (slot 23)");

  ComRef<Settings> settings;
  run.check(SUCCEEDED(view->lpVtbl->get_Settings(view, settings.out())) && settings,
            "settings (slot 3)");
  if (settings) checkSettings(run, settings.get());

  // One token serves both registrations, the second overwriting the first, because no handler is
  // removed here.
  EventToken token{};
  const std::wstring filter = std::wstring(builtinOrigin) + L"/*";
  view->lpVtbl->AddWebResourceRequestedFilter(view, filter.c_str(), ResourceContext::all);
  auto* resources = ComHandler<WebView*, WebResourceRequestedArgs*>::make(
      webResourceRequestedIid, [&run](WebView*, WebResourceRequestedArgs* args) {
        serve(run, args);
        return S_OK;
      });
  view->lpVtbl->add_WebResourceRequested(view, resources, &token);
  resources->lpVtbl->Release(resources);

  auto* messages = ComHandler<WebView*, WebMessageReceivedArgs*>::make(
      webMessageReceivedIid, [&run](WebView* sender, WebMessageReceivedArgs* args) {
        LPWSTR text = nullptr;
        args->lpVtbl->TryGetWebMessageAsString(args, &text);
        const std::wstring message = text ? text : L"";
        CoTaskMemFree(text);
        // Two messages drive the rest: "loaded" is answered with "ping", and "echo:ping" ends the
        // run. Other text is ignored, so a wrong echo shows up as the time-out.
        if (message == L"loaded") {
          run.check(run.requested == L"/selftest.html /selftest.js ",
                    "page and script answered by the host under the policy (slots 55, 57, env 4)");
          run.check(true, "message from the page (slot 34)");
          sender->lpVtbl->PostWebMessageAsString(sender, L"ping");
        } else if (message == L"echo:ping") {
          run.check(true, "message to the page and back (slot 33)");
          run.finish();
        }
        return S_OK;
      });
  view->lpVtbl->add_WebMessageReceived(view, messages, &token);
  messages->lpVtbl->Release(messages);

  const std::wstring page = std::wstring(builtinOrigin) + L"/selftest.html";
  run.check(SUCCEEDED(view->lpVtbl->Navigate(view, page.c_str())), "navigate (slot 5)");
}

void controllerReady(Run& run, HWND window, HRESULT result, Controller* controller) {
  run.check(SUCCEEDED(result) && controller,
            "controller created (env slot 3)" +
                (FAILED(result) ? std::string(": ") + describeResult(result) : std::string()));
  if (!controller) return run.finish();
  // A pointer passed to a callback is lent for that call only, so keeping it needs a reference of
  // the run's own.
  run.controller = ComRef<Controller>::share(controller);
  run.check(SUCCEEDED(controller->lpVtbl->get_CoreWebView2(controller, run.view.out())) && run.view,
            "view from the controller (slot 25)");
  if (!run.view) return run.finish();
  started(run, window);
}

void environmentReady(Run& run, HWND window, HRESULT result, Environment* environment) {
  run.check(SUCCEEDED(result) && environment,
            "environment created" +
                (FAILED(result) ? std::string(": ") + describeResult(result) : std::string()));
  if (!environment) return run.finish();
  run.environment = ComRef<Environment>::share(environment);
  auto* handler = ComHandler<HRESULT, Controller*>::make(
      controllerCompletedIid, [&run, window](HRESULT done, Controller* controller) {
        controllerReady(run, window, done, controller);
        return S_OK;
      });
  const HRESULT asked =
      environment->lpVtbl->CreateCoreWebView2Controller(environment, window, handler);
  handler->lpVtbl->Release(handler);
  // A refused request brings no callback, so the loop has to be ended here.
  if (FAILED(asked)) {
    run.check(false, "controller asked for: " + describeResult(asked));
    run.finish();
  }
}

// Drives the checks on this thread's message loop, not forever: a slot that never calls
// back is a failure too.
void check(Run& run) {
  // For the report only; createEnvironment looks the folder up again for itself.
  const std::optional<std::wstring> folder = installedRuntimeFolder();
  run.line("runtime: " + (folder ? fromWideLenient(*folder) : std::string("(not installed)")));
  // Created without WS_VISIBLE and not shown later. The system registers the STATIC class, so the
  // controller gets a parent without a window class of our own.
  HWND window = CreateWindowExW(0, L"STATIC", L"Zelk self-test", WS_OVERLAPPEDWINDOW, 0, 0, 300,
                                200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring data = std::wstring(temp) + L"zelk-webview-selftest";
  const EnvironmentRequest request =
      createEnvironment(data, [&run, window](HRESULT result, Environment* environment) {
        environmentReady(run, window, result, environment);
      });
  // With no request under way there is no callback to wait for, so the loop is not entered.
  if (request.unavailable || FAILED(request.result)) {
    run.check(false, request.unavailable
                         ? *request.unavailable
                         : "starting the runtime: " + describeResult(request.result));
  } else {
    // Only this timer's tick is the time-out: the runtime's own messages may be timers too.
    const UINT_PTR timeout = SetTimer(nullptr, 0, timeoutMs, nullptr);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      // A timer set without a window posts WM_TIMER with a null window and the id that SetTimer
      // returned.
      if (message.message == WM_TIMER && !message.hwnd && message.wParam == timeout) {
        run.check(false, "finished within 30 s");
        break;
      }
      DispatchMessageW(&message);
    }
    KillTimer(nullptr, timeout);
  }
  // The controller is closed while its reference is still held, then the references go, and the
  // parent window last. A run that failed early has no controller to close.
  if (run.controller) run.controller->lpVtbl->Close(run.controller.get());
  run.view.reset();
  run.controller.reset();
  run.environment.reset();
  DestroyWindow(window);
}

// The file named after the flag, else one on the desktop where a person finds it.
std::wstring reportPath() {
  const std::vector<std::string> arguments = processArguments();
  // Stops one short of the end because the file name is the argument after the flag; a flag in
  // last place falls through to the desktop.
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
    if (arguments[i] == selftestFlag) return toWideLenient(arguments[i + 1]);
  PWSTR desktop = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &desktop)) && desktop)
    folder = desktop;
  // Freed after a failure too, as SHGetKnownFolderPath requires; null is allowed.
  CoTaskMemFree(desktop);
  if (folder.empty()) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder = temp;
  }
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder + L"Zelk web view self-test.txt";
}

}  // namespace

int runSelftest() {
  // The web view needs a single-threaded apartment with a message loop. A failure here returns 1
  // without a report or a message box.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  Run run;
  run.line(std::string(appIdentity.productName) + " " + std::string(appIdentity.version) +
           " web view self-test");
  const wchar_t* windowsKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  run.line("windows: " + registryText(windowsKey, L"ProductName") + " " +
           registryText(windowsKey, L"DisplayVersion") + " build " +
           registryText(windowsKey, L"CurrentBuild"));
  check(run);
  const bool passed = run.failures == 0;
  run.line(passed ? "self-test passed"
                  : "self-test FAILED (" + std::to_string(run.failures) + " checks)");

  const std::wstring path = reportPath();
  std::ofstream file(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  file << run.report;
  // Closed before the state is read, so an error in writing out the last bytes counts as well as a
  // failed open.
  file.close();
  const bool written = static_cast<bool>(file);
  writeToConsole(run.report);

  std::wstring text =
      passed ? L"The Zelk web view self-test passed." : L"The Zelk web view self-test FAILED.";
  // When the file could not be written, the box carries the whole report, so that the person still
  // has it to read.
  text += written ? L"\n\nThe full report is in\n" + path +
                        L"\n\nPlease send that file to the people who asked you to run this test."
                  : L"\n\nThe report could not be written to " + path + L".\n\n" +
                        toWideLenient(run.report);
  MessageBoxW(nullptr, text.c_str(), L"Zelk",
              MB_OK | MB_SETFOREGROUND | (passed ? MB_ICONINFORMATION : MB_ICONERROR));
  CoUninitialize();
  // Reflects the checks alone: a report that could not be written does not change the exit code.
  return passed ? 0 : 1;
}

}  // namespace zelk::host::windows::webview
