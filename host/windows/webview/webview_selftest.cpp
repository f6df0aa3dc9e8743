/*
 * Runs the real engine against a hidden window and prints one line per check. The work is a chain
 * of callbacks on one thread: environment, then controller, then view, then `started`, which tests
 * the settings and navigates to a page served from memory. That page and the host then exchange
 * messages, and the last one ends the message loop in runSelftest. The callbacks share a single
 * Run, which collects the failures and holds the COM objects until they are torn down.
 */
#include "host/windows/webview/webview_selftest.h"

#include <objbase.h>
#include <shlwapi.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/windows/system_error.h"
#include "host/windows/webview/com_handler.h"
#include "host/windows/webview/page_view.h"
#include "host/windows/webview/webview_runtime.h"
#include "host/windows/wide_text.h"

namespace zelk::host::windows::webview {
namespace {

// The listener is added before `loaded` is posted, so the host's answer to that message can't
// arrive before the page is listening.
constexpr wchar_t selftestPage[] =
    L"<!doctype html><script>"
    L"chrome.webview.addEventListener('message', e => chrome.webview.postMessage('echo:' + "
    L"e.data));"
    L"chrome.webview.postMessage('loaded');</script>";

// State shared by the callbacks, which capture it by reference; it has to stay alive as long as
// the message loop can still run one of them.
struct Run {
  int failures = 0;
  bool finished = false;
  bool served = false;
  ComRef<Environment> environment;
  ComRef<Controller> controller;
  ComRef<WebView> view;

  // Flushed after each line, so that the results so far are still seen if a call through a wrong
  // slot brings the process down.
  void check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    std::fflush(stdout);
    if (!ok) ++failures;
  }
  // Makes GetMessageW return 0, which ends the loop in runSelftest. The early exits call this only
  // after a failed check, so stopping early is not reported as a pass.
  void finish() {
    finished = true;
    PostQuitMessage(0);
  }
};

// Writes FALSE and then TRUE, reading back after each, so a getter that gives a constant fails one
// half. `value` starts as TRUE, so a getter that writes nothing fails the first half too. On
// success the setting is left TRUE.
void checkFlag(Run& run, Settings* s, HRESULT (*put)(Settings*, BOOL),
               HRESULT (*get)(Settings*, BOOL*), const char* what) {
  BOOL value = TRUE;
  const bool ok = SUCCEEDED(put(s, FALSE)) && SUCCEEDED(get(s, &value)) && value == FALSE &&
                  SUCCEEDED(put(s, TRUE)) && SUCCEEDED(get(s, &value)) && value == TRUE;
  run.check(ok, what);
}

void started(Run& run) {
  Controller* controller = run.controller.get();
  WebView* view = run.view.get();
  RECT bounds{0, 0, 200, 100};
  RECT read{};
  run.check(SUCCEEDED(controller->lpVtbl->put_Bounds(controller, bounds)) &&
                SUCCEEDED(controller->lpVtbl->get_Bounds(controller, &read)) && read.right == 200 &&
                read.bottom == 100,
            "controller bounds put/get (slots 5, 6)");
  BOOL visible = FALSE;
  run.check(SUCCEEDED(controller->lpVtbl->put_IsVisible(controller, TRUE)) &&
                SUCCEEDED(controller->lpVtbl->get_IsVisible(controller, &visible)) && visible,
            "controller visibility put/get (slots 3, 4)");

  ComRef<Settings> settings;
  run.check(SUCCEEDED(view->lpVtbl->get_Settings(view, settings.out())) && settings,
            "settings (slot 3)");
  if (settings) {
    Settings* s = settings.get();
    checkFlag(run, s, s->lpVtbl->put_IsStatusBarEnabled, s->lpVtbl->get_IsStatusBarEnabled,
              "status bar put/get (slots 9, 10)");
    checkFlag(run, s, s->lpVtbl->put_AreDevToolsEnabled, s->lpVtbl->get_AreDevToolsEnabled,
              "dev tools put/get (slots 11, 12)");
    checkFlag(run, s, s->lpVtbl->put_IsZoomControlEnabled, s->lpVtbl->get_IsZoomControlEnabled,
              "zoom put/get (slots 17, 18)");
    ComRef<Settings> later;
    if (SUCCEEDED(
            s->lpVtbl->QueryInterface(s, settings3Iid, reinterpret_cast<void**>(later.out()))) &&
        later) {
      Settings* s3 = later.get();
      checkFlag(run, s3, s3->lpVtbl->put_AreBrowserAcceleratorKeysEnabled,
                s3->lpVtbl->get_AreBrowserAcceleratorKeysEnabled,
                "accelerator keys put/get (slots 23, 24)");
      // The engine allocates the string and the caller frees it, so it is copied before
      // CoTaskMemFree. The pointer is then nulled: if the second get is skipped or fails, the
      // second free gets null, which does nothing, rather than the freed address.
      LPWSTR agent = nullptr;
      const bool read = SUCCEEDED(s3->lpVtbl->get_UserAgent(s3, &agent)) && agent;
      std::wstring original = read ? agent : L"";
      CoTaskMemFree(agent);
      agent = nullptr;
      const bool round = read && SUCCEEDED(s3->lpVtbl->put_UserAgent(s3, L"zelk-selftest")) &&
                         SUCCEEDED(s3->lpVtbl->get_UserAgent(s3, &agent)) && agent &&
                         std::wstring(agent) == L"zelk-selftest";
      CoTaskMemFree(agent);
      // Puts the earlier text back before the page is loaded; the result of the round trip is
      // already in `round`.
      s3->lpVtbl->put_UserAgent(s3, original.c_str());
      run.check(round, "user agent put/get (slots 21, 22)");
    } else {
      run.check(false, "settings version 3 interface");
    }
  }

  EventToken token{};
  const std::wstring filter = std::wstring(builtinOrigin) + L"/*";
  // WebResourceRequested is raised only for addresses that match a filter, so without this one the
  // page request would not reach the handler below.
  view->lpVtbl->AddWebResourceRequestedFilter(view, filter.c_str(), ResourceContext::all);
  auto* resources = ComHandler<WebView*, WebResourceRequestedArgs*>::make(
      webResourceRequestedIid, [&run](WebView*, WebResourceRequestedArgs* args) {
        ComRef<WebResourceRequest> request;
        args->lpVtbl->get_Request(args, request.out());
        LPWSTR uri = nullptr;
        if (request) request->lpVtbl->get_Uri(request.get(), &uri);
        // Remembered here and checked when the page reports `loaded`, which shows that the page
        // came through this handler.
        run.served = uri && isBuiltinUri(uri);
        CoTaskMemFree(uri);
        const std::string body = fromWideLenient(selftestPage);
        // SHCreateMemStream copies the bytes, so `body` may go away when the handler returns while
        // the engine is still reading the stream.
        IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()),
                                            static_cast<UINT>(body.size()));
        ComRef<WebResourceResponse> response;
        const std::wstring headers = builtinResponseHeaders("/selftest.html");
        if (stream &&
            SUCCEEDED(run.environment->lpVtbl->CreateWebResourceResponse(
                run.environment.get(), stream, 200, L"OK", headers.c_str(), response.out())))
          args->lpVtbl->put_Response(args, response.get());
        if (stream) stream->Release();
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
        // The exchange runs `loaded` from the page, `ping` from the host, `echo:ping` from the
        // page, and then the run finishes. Other texts are ignored.
        if (message == L"loaded") {
          run.check(run.served, "resource request answered by the host (slots 55, 57, env 4)");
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

  // Navigation comes last, because both handlers must be registered before the page is requested
  // and its script runs.
  const std::wstring page = std::wstring(builtinOrigin) + L"/selftest.html";
  run.check(SUCCEEDED(view->lpVtbl->Navigate(view, page.c_str())), "navigate (slot 5)");
}

}  // namespace

int runSelftest() {
  // The engine needs a single-threaded apartment with a message loop, as its callbacks are
  // delivered through that loop.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  Run run;
  const std::optional<std::wstring> folder = installedRuntimeFolder();
  std::printf("runtime: %s\n", folder ? fromWideLenient(*folder).c_str() : "(not installed)");
  // Never shown; it only serves as the parent that a controller requires.
  HWND window = CreateWindowExW(0, L"STATIC", L"Zelk self-test", WS_OVERLAPPEDWINDOW, 0, 0, 300,
                                200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring data = std::wstring(temp) + L"zelk-webview-selftest";

  auto failure = createEnvironment(data, [&run, window](HRESULT result, Environment* environment) {
    run.check(SUCCEEDED(result) && environment, "environment created");
    if (!environment) return run.finish();
    // The pointer is only lent for the duration of the callback, and the request handler needs the
    // environment later to create its response.
    run.environment = ComRef<Environment>::share(environment);
    auto* handler = ComHandler<HRESULT, Controller*>::make(
        controllerCompletedIid, [&run](HRESULT done, Controller* controller) {
          run.check(SUCCEEDED(done) && controller, "controller created (env slot 3)");
          if (!controller) {
            run.finish();
            return S_OK;
          }
          run.controller = ComRef<Controller>::share(controller);
          run.check(SUCCEEDED(controller->lpVtbl->get_CoreWebView2(controller, run.view.out())) &&
                        run.view,
                    "view from the controller (slot 25)");
          if (run.view)
            started(run);
          else
            run.finish();
          return S_OK;
        });
    environment->lpVtbl->CreateCoreWebView2Controller(environment, window, handler);
    handler->lpVtbl->Release(handler);
  });
  if (failure) {
    std::printf("FAIL %s\n", failure->c_str());
    return 1;
  }
  // Not forever: a slot that never calls back is a failure too.
  SetTimer(nullptr, 0, 30'000, nullptr);
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && !message.hwnd) {
      run.check(false, "finished within 30 s");
      break;
    }
    DispatchMessageW(&message);
  }
  // The controller is closed while its parent window still exists, then the references are
  // dropped, and the window is destroyed last.
  if (run.controller) run.controller->lpVtbl->Close(run.controller.get());
  run.view.reset();
  run.controller.reset();
  run.environment.reset();
  DestroyWindow(window);
  std::printf("%s\n", run.failures ? "self-test FAILED" : "self-test passed");
  return run.failures ? 1 : 0;
}

}  // namespace zelk::host::windows::webview
