#include "host/windows/webview/page_view.h"

#include <objbase.h>
#include <shlwapi.h>

#include "host/common/builtin_files.h"
#include "host/common/content_security_policy.h"
#include "host/common/content_type.h"
#include "host/common/openable_address.h"
#include "host/common/page_bootstrap.h"
#include "host/windows/system_error.h"
#include "host/windows/webview/runtime_failure.h"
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
  // Does not free a text already held, so each instance takes the result of one call.
  LPWSTR* out() { return &text_; }
  // Valid only while this object lives. A null text reads as empty, which isBuiltinUri refuses.
  std::wstring_view view() const { return text_ ? std::wstring_view(text_) : std::wstring_view(); }

 private:
  LPWSTR text_ = nullptr;
};

std::wstring entryUri() {
  return std::wstring(builtinOrigin) + L"/index.html";
}

}  // namespace

// The origin has 20 units, so uri[20] must be the slash. A longer host name that merely begins
// with the same text has another character there and is refused, as is the origin without a slash.
// The size test comes first to keep the index in range.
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
    : parent_(parent),
      callbacks_(std::move(callbacks)),
      tasks_(createOwnedWindow(this, {.name = L"com.ovk.zelk-webview-tasks"},
                               {.parent = HWND_MESSAGE}, "the web view's task window")) {}

PageView::~PageView() {
  release();
  current_.reset();
  DestroyWindow(tasks_);
}

void PageView::post(std::function<void()> task, UINT delayMs) {
  const UINT_PTR id = ++lastTask_;
  posted_[id] = std::move(task);
  // Never inside the caller: posted to the loop, or on a timer of the tasks' own window.
  if (!(delayMs ? SetTimer(tasks_, id, delayMs, nullptr) != 0
                : PostMessageW(tasks_, WM_APP, id, 0) != 0))
    posted_.erase(id);
}

LRESULT PageView::onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_APP && message != WM_TIMER)
    return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_TIMER) KillTimer(window, wParam);
  auto found = posted_.find(static_cast<UINT_PTR>(wParam));
  if (found == posted_.end()) return 0;
  std::function<void()> task = std::move(found->second);
  posted_.erase(found);
  task();
  return 0;
}

std::optional<std::string> PageView::start(const std::wstring& userDataFolder) {
  userDataFolder_ = userDataFolder;
  attempts_ = 0;
  return attempt();
}

std::optional<std::string> PageView::attempt() {
  release();
  ++attempts_;
  const int number = *current_;
  std::weak_ptr<int> current = current_;
  EnvironmentRequest request = createEnvironment(
      userDataFolder_, [this, current, number](HRESULT result, Environment* environment) {
        if (auto now = current.lock(); now && *now == number) environmentReady(result, environment);
      });
  if (request.unavailable) return request.unavailable;
  if (FAILED(request.result)) creationFailed("start", request.result);
  return std::nullopt;
}

void PageView::release() {
  ++*current_;
  if (controller_) controller_->lpVtbl->Close(controller_.get());
  view_.reset();
  controller_.reset();
  environment_.reset();
}

void PageView::creationFailed(std::string_view step, HRESULT result) {
  // A runtime already running with other options for this data folder answers
  // ERROR_INVALID_STATE: a new environment would meet the same.
  if (result != HRESULT_FROM_WIN32(ERROR_INVALID_STATE) && attempts_ < creationAttempts) {
    post(
        [this] {
          if (auto unavailable = attempt()) fail(*unavailable);
        },
        250 * attempts_);
    return;
  }
  fail(runtimeRefused(step, result, attempts_));
}

void PageView::environmentReady(HRESULT result, Environment* environment) {
  if (FAILED(result) || !environment)
    return creationFailed("start", FAILED(result) ? result : E_POINTER);
  environment_ = ComRef<Environment>::share(environment);
  const int number = *current_;
  std::weak_ptr<int> current = current_;
  auto* handler = ComHandler<HRESULT, Controller*>::make(
      controllerCompletedIid, [this, current, number](HRESULT done, Controller* controller) {
        if (auto now = current.lock(); now && *now == number) controllerReady(done, controller);
        return S_OK;
      });
  if (!handler) return creationFailed("open Zelk's window", E_OUTOFMEMORY);
  const HRESULT asked =
      environment->lpVtbl->CreateCoreWebView2Controller(environment, parent_, handler);
  handler->lpVtbl->Release(handler);
  if (FAILED(asked)) creationFailed("open Zelk's window", asked);
}

void PageView::fail(std::string description) {
  if (callbacks_.failed) callbacks_.failed(std::move(description));
}

void PageView::controllerReady(HRESULT result, Controller* controller) {
  if (FAILED(result) || !controller)
    return creationFailed("open Zelk's window", FAILED(result) ? result : E_POINTER);
  controller_ = ComRef<Controller>::share(controller);
  if (FAILED(controller->lpVtbl->get_CoreWebView2(controller, view_.out())) || !view_)
    return creationFailed("open Zelk's window", E_NOINTERFACE);
  configure();
  fitToParent();
  viewMade();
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
        if (SUCCEEDED(args->lpVtbl->get_ProcessFailedKind(args, &kind))) processFailed(kind);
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

void PageView::processFailed(ProcessFailedKind kind) {
  switch (kind) {
    case ProcessFailedKind::browserExited:
      // The environment went with it. A new one once this event is over: releasing the view
      // inside its own event handler is not the runtime's to survive.
      post([this] {
        if (auto unavailable = start(userDataFolder_)) fail(*unavailable);
      });
      break;
    case ProcessFailedKind::renderExited:
    case ProcessFailedKind::renderUnresponsive:
      // The page holds nothing of its own: a fresh one says hello and is drawn again.
      load();
      break;
    default:
      // Frames, GPU, utility and helper processes: the runtime starts them again itself.
      break;
  }
}

void PageView::load() {
  if (view_) view_->lpVtbl->Navigate(view_.get(), entryUri().c_str());
}

// Returning without a response leaves the request to the runtime.
void PageView::serve(WebResourceRequestedArgs* args) {
  ComRef<WebResourceRequest> request;
  if (FAILED(args->lpVtbl->get_Request(args, request.out())) || !request) return;
  TaskText uri;
  TaskText method;
  request->lpVtbl->get_Uri(request.get(), uri.out());
  request->lpVtbl->get_Method(request.get(), method.out());
  if (!isBuiltinUri(uri.view())) return;  // the runtime's own handling

  // Keeps the leading slash: the origin followed by /index.html gives "/index.html".
  const std::string target = fromWideLenient(uri.view().substr(builtinOrigin.size()));
  const std::string_view path = builtinPathFor(target);
  int status = 200;
  std::string body;
  // Decides the content type. Each error switches it to a .txt name, so a missing script is
  // answered as plain text, not under the script's type.
  std::string_view typePath = path;
  // Tested before the lookup, so a POST to an unknown path gets 405, not 404.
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

  // The stream takes a copy of the bytes, so body may go out of scope while the response is still
  // being read.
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
  // Gives up our reference whether or not a response was made; a response holds its own.
  raw->Release();
}

void PageView::send(const std::string& text) {
  if (!view_) return;
  const std::wstring wide = toWideLenient(text);
  // Arrives in the page as a message event, which the bootstrap hands to __zelkReceive if the page
  // has defined it.
  view_->lpVtbl->PostWebMessageAsString(view_.get(), wide.c_str());
}

void PageView::fitToParent() {
  if (!controller_) return;
  RECT bounds{};
  GetClientRect(parent_, &bounds);
  controller_->lpVtbl->put_Bounds(controller_.get(), bounds);
  // Pop-ups the page opens and the screen reader's idea of where the page is follow the
  // window only when told.
  controller_->lpVtbl->NotifyParentWindowPositionChanged(controller_.get());
}

void PageView::focus() {
  if (controller_) controller_->lpVtbl->MoveFocus(controller_.get(), MoveFocusReason::programmatic);
}

}  // namespace zelk::host::windows::webview
