#include "host/windows/webview/page_view.h"

#include <objbase.h>
#include <shlwapi.h>

#include "host/common/builtin_files.h"
#include "host/common/content_security_policy.h"
#include "host/common/content_type.h"
#include "host/common/openable_address.h"
#include "host/common/page_bootstrap.h"
#include "host/windows/system_error.h"
#include "host/windows/webview/webview_runtime.h"
#include "host/windows/wide_text.h"

namespace zelk::host::windows::webview {
namespace {

// The line's marker, in place before the page's first script and only on the built-in
// origin.
const std::wstring& bootstrap() {
  static const std::wstring script =
      toWideLenient(pageBootstrapScript({.hostObject = "window.chrome && window.chrome.webview",
                                         .origin = "https://zelk.invalid",
                                         .hostSendsEvents = true}));
  return script;
}

// A text the runtime allocated, released with the task allocator.
class TaskText {
 public:
  ~TaskText() { CoTaskMemFree(text_); }
  LPWSTR* out() { return &text_; }
  std::wstring_view view() const { return text_ ? std::wstring_view(text_) : std::wstring_view(); }

 private:
  LPWSTR text_ = nullptr;
};

std::wstring entryUri() {
  return std::wstring(builtinOrigin) + L"/index.html";
}

}  // namespace

bool isBuiltinUri(std::wstring_view uri) {
  return uri.size() > builtinOrigin.size() && uri.starts_with(builtinOrigin) &&
         uri[builtinOrigin.size()] == L'/';
}

std::wstring builtinResponseHeaders(std::string_view path) {
  static const std::string policy = contentSecurityPolicy({fromWideLenient(builtinOrigin)});
  std::wstring headers;
  for (const auto& [name, value] : host::builtinResponseHeaders(contentTypeFor(path), policy)) {
    if (!headers.empty()) headers += L"\r\n";
    headers += toWideLenient(name) + L": " + toWideLenient(value);
  }
  return headers;
}

PageView::PageView(HWND parent, Callbacks callbacks)
    : parent_(parent), callbacks_(std::move(callbacks)) {}

PageView::~PageView() {
  if (controller_) controller_->lpVtbl->Close(controller_.get());
}

std::optional<std::string> PageView::start(const std::wstring& userDataFolder) {
  userDataFolder_ = userDataFolder;
  return createEnvironment(userDataFolder, [this](HRESULT result, Environment* environment) {
    if (FAILED(result) || !environment) {
      fail("creating the web view environment: " + describeError(static_cast<DWORD>(result)));
      return;
    }
    environment_ = ComRef<Environment>::share(environment);
    auto* handler = ComHandler<HRESULT, Controller*>::make(
        controllerCompletedIid,
        [this](HRESULT done, Controller* controller) { return controllerReady(done, controller); });
    const HRESULT asked =
        environment->lpVtbl->CreateCoreWebView2Controller(environment, parent_, handler);
    handler->lpVtbl->Release(handler);
    if (FAILED(asked)) fail("creating the web view: " + describeError(static_cast<DWORD>(asked)));
  });
}

void PageView::fail(std::string description) {
  if (callbacks_.failed) callbacks_.failed(std::move(description));
}

HRESULT PageView::controllerReady(HRESULT result, Controller* controller) {
  if (FAILED(result) || !controller) {
    fail("creating the web view: " + describeError(static_cast<DWORD>(result)));
    return S_OK;
  }
  controller_ = ComRef<Controller>::share(controller);
  if (FAILED(controller->lpVtbl->get_CoreWebView2(controller, view_.out())) || !view_) {
    fail("creating the web view: no view in its controller");
    return S_OK;
  }
  configure();
  fitToParent();
  controller->lpVtbl->put_IsVisible(controller, TRUE);
  return S_OK;
}

void PageView::configure() {
  WebView* view = view_.get();
  ComRef<Settings> settings;
  if (SUCCEEDED(view->lpVtbl->get_Settings(view, settings.out())) && settings) {
    Settings* s = settings.get();
    s->lpVtbl->put_IsScriptEnabled(s, TRUE);
    s->lpVtbl->put_IsWebMessageEnabled(s, TRUE);
    s->lpVtbl->put_AreDefaultContextMenusEnabled(s, FALSE);
    s->lpVtbl->put_AreDevToolsEnabled(s, FALSE);
    s->lpVtbl->put_IsZoomControlEnabled(s, FALSE);
    s->lpVtbl->put_IsStatusBarEnabled(s, FALSE);
    s->lpVtbl->put_AreHostObjectsAllowed(s, FALSE);
    // Browser keys (reload, find, print) only through the later settings interface.
    ComRef<Settings> later;
    if (SUCCEEDED(
            s->lpVtbl->QueryInterface(s, settings3Iid, reinterpret_cast<void**>(later.out()))) &&
        later)
      later->lpVtbl->put_AreBrowserAcceleratorKeysEnabled(later.get(), FALSE);
  }

  EventToken token{};
  const std::wstring filter = std::wstring(builtinOrigin) + L"/*";
  view->lpVtbl->AddWebResourceRequestedFilter(view, filter.c_str(), ResourceContext::all);
  auto* resources = ComHandler<WebView*, WebResourceRequestedArgs*>::make(
      webResourceRequestedIid, [this](WebView*, WebResourceRequestedArgs* args) {
        serve(args);
        return S_OK;
      });
  view->lpVtbl->add_WebResourceRequested(view, resources, &token);
  resources->lpVtbl->Release(resources);

  auto* messages = ComHandler<WebView*, WebMessageReceivedArgs*>::make(
      webMessageReceivedIid, [this](WebView*, WebMessageReceivedArgs* args) {
        // Only the built-in page speaks for the interface.
        TaskText source;
        if (FAILED(args->lpVtbl->get_Source(args, source.out())) || !isBuiltinUri(source.view()))
          return S_OK;
        TaskText text;
        if (FAILED(args->lpVtbl->TryGetWebMessageAsString(args, text.out()))) return S_OK;
        if (auto message = fromWide(text.view()); message && callbacks_.message)
          callbacks_.message(std::move(*message));
        return S_OK;
      });
  view->lpVtbl->add_WebMessageReceived(view, messages, &token);
  messages->lpVtbl->Release(messages);

  auto* newWindows = ComHandler<WebView*, NewWindowRequestedArgs*>::make(
      newWindowRequestedIid, [this](WebView*, NewWindowRequestedArgs* args) {
        // Never a second window: a link meant for one opens outside, by the scheme rule.
        args->lpVtbl->put_Handled(args, TRUE);
        TaskText uri;
        if (FAILED(args->lpVtbl->get_Uri(args, uri.out()))) return S_OK;
        const std::string url = fromWideLenient(uri.view());
        if (isOpenableAddress(url) && callbacks_.openOutside) callbacks_.openOutside(url);
        return S_OK;
      });
  view->lpVtbl->add_NewWindowRequested(view, newWindows, &token);
  newWindows->lpVtbl->Release(newWindows);

  auto* navigations = ComHandler<WebView*, NavigationStartingArgs*>::make(
      navigationStartingIid, [](WebView*, NavigationStartingArgs* args) {
        TaskText uri;
        if (FAILED(args->lpVtbl->get_Uri(args, uri.out())) || !isBuiltinUri(uri.view()))
          args->lpVtbl->put_Cancel(args, TRUE);
        return S_OK;
      });
  view->lpVtbl->add_NavigationStarting(view, navigations, &token);
  navigations->lpVtbl->Release(navigations);

  auto* crashes = ComHandler<WebView*, ProcessFailedArgs*>::make(
      processFailedIid, [this](WebView*, ProcessFailedArgs* args) {
        ProcessFailedKind kind = ProcessFailedKind::renderExited;
        args->lpVtbl->get_ProcessFailedKind(args, &kind);
        if (kind == ProcessFailedKind::browserExited) {
          // The whole runtime went away with this view: start it again.
          controller_.reset();
          view_.reset();
          environment_.reset();
          if (auto failure = start(userDataFolder_)) fail(*failure);
        } else {
          // The page holds nothing of its own: a fresh one says hello and is drawn again.
          load();
        }
        return S_OK;
      });
  view->lpVtbl->add_ProcessFailed(view, crashes, &token);
  crashes->lpVtbl->Release(crashes);

  // The page loads once the bootstrap is in place, so it sees the marker from its start.
  auto* added = ComHandler<HRESULT, LPCWSTR>::make(scriptAddedIid, [this](HRESULT, LPCWSTR) {
    load();
    return S_OK;
  });
  view->lpVtbl->AddScriptToExecuteOnDocumentCreated(view, bootstrap().c_str(), added);
  added->lpVtbl->Release(added);
}

void PageView::load() {
  if (view_) view_->lpVtbl->Navigate(view_.get(), entryUri().c_str());
}

void PageView::serve(WebResourceRequestedArgs* args) {
  ComRef<WebResourceRequest> request;
  if (FAILED(args->lpVtbl->get_Request(args, request.out())) || !request) return;
  TaskText uri;
  TaskText method;
  request->lpVtbl->get_Uri(request.get(), uri.out());
  request->lpVtbl->get_Method(request.get(), method.out());
  if (!isBuiltinUri(uri.view())) return;  // the runtime's own handling

  const std::string target = fromWideLenient(uri.view().substr(builtinOrigin.size()));
  const std::string_view path = builtinPathFor(target);
  int status = 200;
  std::string body;
  std::string_view typePath = path;
  if (method.view() != L"GET" && method.view() != L"HEAD") {
    status = 405;
    body = "method not allowed\n";
    typePath = "/error.txt";
  } else if (const BuiltinFile* file = findBuiltinFile(builtinFiles(), path); !file) {
    status = 404;
    body = "not found\n";
    typePath = "/error.txt";
  } else if (auto bytes = decodeBuiltinFile(*file)) {
    body = std::move(*bytes);
  } else {
    status = 500;
    body = "damaged built-in file\n";
    typePath = "/error.txt";
  }

  IStream* raw =
      SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size()));
  if (!raw) return;
  const std::wstring headers = builtinResponseHeaders(typePath);
  const wchar_t* reason = status == 200   ? L"OK"
                          : status == 404 ? L"Not Found"
                          : status == 405 ? L"Method Not Allowed"
                                          : L"Internal Server Error";
  ComRef<WebResourceResponse> response;
  if (SUCCEEDED(environment_->lpVtbl->CreateWebResourceResponse(
          environment_.get(), raw, status, reason, headers.c_str(), response.out())) &&
      response)
    args->lpVtbl->put_Response(args, response.get());
  raw->Release();
}

void PageView::send(const std::string& text) {
  if (!view_) return;
  const std::wstring wide = toWideLenient(text);
  view_->lpVtbl->PostWebMessageAsString(view_.get(), wide.c_str());
}

void PageView::fitToParent() {
  if (!controller_) return;
  RECT bounds{};
  GetClientRect(parent_, &bounds);
  controller_->lpVtbl->put_Bounds(controller_.get(), bounds);
}

void PageView::focus() {
  if (controller_) controller_->lpVtbl->MoveFocus(controller_.get(), MoveFocusReason::programmatic);
}

}  // namespace zelk::host::windows::webview
