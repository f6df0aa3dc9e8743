// A stand-in for the web view runtime's engine library, built from our own declarations, so
// that the program's web view layer runs under Wine, where the real runtime cannot. It
// renders nothing: it keeps what the host sets, answers as the runtime would, and lets a
// test play the page (requests, messages, new windows, navigations, a crash) through its
// exports. Every slot called is written to its log as "Interface.Method".
//
// It is as strict as the real runtime where a lenient stand-in would hide a fault:
// - QueryInterface answers only the ids the real object has;
// - reference counts are kept: a release once too often, a call on an object after its last
//   release, and an object still held when the check runs are faults ("StandIn.Fault ..."
//   in the log; StandInFaults; "StandIn.Check clean" or the faults when the process ends);
// - completions and events arrive posted on the message loop of the thread that asked,
//   never inside the call that started them.
//
// ZELK_STANDIN_MODE makes it refuse, late, as a real runtime can: "refuse" (every
// environment fails with E_ACCESSDENIED), "refuse:N" (the first N do), "controller-refuse"
// and "controller-refuse:N" (the controller instead), "controller-invalid-state" (the
// controller fails with ERROR_INVALID_STATE, which no new environment mends).
//
// Run inside the real program it can also play a page by itself: ZELK_STANDIN_LOG names a
// file that receives the log as well, and ZELK_STANDIN_SCRIPT a file of steps run once the
// entry page has been served: "send TEXT" (a message from the page), "wait TEXT" (until a
// message to the page has held TEXT), "file PATH" (until the test has made that file),
// "tray TEXT" (the program's tray read, its menu opened and closed again, until the reading
// holds TEXT; logged as "Page.Tray tooltip=... menu=a|b (greyed)|---|..."), "shown" (until
// the program's window is on screen; logged as "Page.Shown LEFT TOP WIDTH HEIGHT") and
// "tray-last" (the program's tray menu opened and its last entry chosen), "close" (the
// window manager's close posted to the program's window), "quiet SECONDS" (logged as
// "Page.Quiet SECONDS sent=N", the messages posted to the page meanwhile), "open" (a left
// click on the program's icon) and "post CLASS MESSAGE WPARAM LPARAM" (a message posted to the
// program's window of that class, numbers in decimal or 0x hex, as the system would send it).
// In a "send" step, "{value}" stands for the last value attribute the page was sent before
// what the last "wait" found (the element that binds the handler waited for). Any other page it
// loads as a browser would its scripts: an inline script is refused under the policy, a
// script file is asked for; the one script it can run is the web view self-test's
// ("/selftest.js": says "loaded", then echoes every message as "echo:" and the message).

#include <objidl.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "host/windows/tests/drawn_menu.h"
#include "host/windows/webview/suspend_interfaces.h"
#include "host/windows/webview/webview_interfaces.h"

using namespace zelk::host::windows::webview;

namespace {

// Lines are appended by note() and read by StandInLog, both under logMutex. Nothing clears it, so
// a test can remember the log's length and search from there for what came later.
std::wstring logText;
std::mutex logMutex;

// Converts in two passes: the first call, without a buffer, returns the size in bytes and the
// second fills the string. The length is passed explicitly, so no terminator is counted. For empty
// text both calls return 0 and the result stays empty.
std::string narrow(const std::wstring& text) {
  std::string out;
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// The reverse of narrow(), with the same two passes; the size counts wchar_t units here.
std::wstring widen(const std::string& text) {
  std::wstring out;
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  out.resize(static_cast<std::size_t>(size));
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// The lock is held over the file write too, so that lines keep the same order in memory and in the
// file. The file is opened for appending and closed again on each call, which lets a test read
// finished lines while the program still runs.
void note(const std::wstring& line) {
  std::lock_guard lock(logMutex);
  logText += line + L"\n";
  if (const char* file = std::getenv("ZELK_STANDIN_LOG")) {
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << narrow(line) << "\n";
  }
}

std::wstring faults;  // one per line

void fault(const std::wstring& what) {
  note(L"StandIn.Fault " + what);
  faults += what + L"\n";
}

// Kept apart from the log because the log cuts a message at 120 characters, while a wait step has
// to search the whole text.
std::wstring toPage;  // every message posted to the page, one per line

// COM hands strings out as task memory that the receiver frees with CoTaskMemFree, so getters
// return a fresh copy and not a pointer into their own state. The result is null when the
// allocation fails.
LPWSTR taskCopy(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy) wcscpy(copy, text.c_str());
  return copy;
}

std::wstring environmentText(const wchar_t* name) {
  wchar_t value[256] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, 256);
  return length > 0 && length < 256 ? value : L"";
}

// ---- Counted objects ----

// What every object of the stand-in carries after its interface pointer. Objects are never
// freed, so that a call after the last release is told, not a crash somewhere else.
struct Counted {
  const wchar_t* name = L"";
  std::vector<GUID> iids;  // besides IUnknown's
  LONG references = 1;     // the stand-in's own, given up with letGo
  std::function<void()> lastReleased;
};
std::vector<Counted*> everything;

template <class Face>
struct Object {
  Face face;
  Counted counted;
};

template <class T>
T* make(const wchar_t* name, std::vector<GUID> iids) {
  T* made = new T{};
  made->counted.name = name;
  made->counted.iids = std::move(iids);
  everything.push_back(&made->counted);
  return made;
}

// The object behind an interface pointer.
template <class T, class Face>
T* of(Face* face) {
  return reinterpret_cast<T*>(face);
}

ULONG addRefCounted(Counted& counted) {
  if (counted.references <= 0)
    fault(std::wstring(counted.name) + L" AddRef after its last Release");
  return static_cast<ULONG>(++counted.references);
}

ULONG releaseCounted(Counted& counted) {
  if (counted.references <= 0) {
    fault(std::wstring(counted.name) + L" released once too often");
    return 0;
  }
  if (--counted.references == 0 && counted.lastReleased) {
    auto dropped = std::move(counted.lastReleased);
    counted.lastReleased = nullptr;
    dropped();
  }
  return static_cast<ULONG>(counted.references);
}

// A call on the object, logged; a fault when nobody holds it any more.
void use(const Counted& counted, const std::wstring& call) {
  note(call);
  if (counted.references <= 0) fault(call + L" on a released " + counted.name);
}

template <class T>
void letGo(T* object) {
  if (object) releaseCounted(object->counted);
}

template <class T, class Face>
HRESULT STDMETHODCALLTYPE queryInterface(Face* self, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  Counted& counted = of<T>(self)->counted;
  bool known = IsEqualIID(iid, IID_IUnknown);
  for (const GUID& own : counted.iids) known = known || IsEqualIID(iid, own);
  if (!known) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  addRefCounted(counted);
  *object = self;
  return S_OK;
}
template <class T, class Face>
ULONG STDMETHODCALLTYPE addRef(Face* self) {
  return addRefCounted(of<T>(self)->counted);
}
template <class T, class Face>
ULONG STDMETHODCALLTYPE release(Face* self) {
  return releaseCounted(of<T>(self)->counted);
}
#define UNKNOWN(T)                                                      \
  &queryInterface<T, decltype(T::face)>, &addRef<T, decltype(T::face)>, \
      &release<T, decltype(T::face)>

// Handlers of the host, held the way the runtime holds them.
template <class Handler>
Handler* hold(Handler* handler) {
  if (handler) handler->lpVtbl->AddRef(handler);
  return handler;
}
template <class Handler>
void drop(Handler*& handler) {
  if (handler) handler->lpVtbl->Release(handler);
  handler = nullptr;
}

// Calls a handler the COM way, through its table and with itself as the first argument. A null
// handler is skipped, so an event the host has not subscribed to is dropped silently.
template <class Handler, class... Args>
void invoke(Handler* handler, Args... args) {
  if (handler) handler->lpVtbl->Invoke(handler, args...);
}

// ---- Posted to the loop of the thread that asked ----

std::deque<std::function<void()>> pending;
HWND taskWindow = nullptr;
std::map<UINT_PTR, std::function<void()>> timers;

LRESULT CALLBACK taskProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) {
    while (!pending.empty()) {
      auto task = std::move(pending.front());
      pending.pop_front();
      task();
    }
    return 0;
  }
  if (message == WM_TIMER) {
    auto found = timers.find(wParam);
    if (found != timers.end()) {
      auto tick = found->second;  // a tick may stop its own timer
      tick();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND tasks() {
  if (!taskWindow) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &taskProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"zelk-standin-tasks";
    RegisterClassW(&windowClass);
    taskWindow = CreateWindowW(windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               windowClass.hInstance, nullptr);
  }
  return taskWindow;
}

void later(std::function<void()> task) {
  pending.push_back(std::move(task));
  PostMessageW(tasks(), WM_APP, 0, 0);
}

// Runs `tick` every `ms` until stopTimer(id).
UINT_PTR everyMs(UINT ms, std::function<void()> tick) {
  static UINT_PTR lastId = 0;
  const UINT_PTR id = ++lastId;
  timers[id] = std::move(tick);
  SetTimer(tasks(), id, ms, nullptr);
  return id;
}
void stopTimer(UINT_PTR id) {
  KillTimer(tasks(), id);
  timers.erase(id);
}
void afterMs(UINT ms, std::function<void()> task) {
  auto id = std::make_shared<UINT_PTR>();
  *id = everyMs(ms, [id, task = std::move(task)] {
    stopTimer(*id);
    task();
  });
}

// ---- How it refuses ----

struct Refusal {
  int count = 0;  // how many requests are refused; -1: all
  HRESULT result = S_OK;
};
// `name` is "refuse" for the environment, "controller-refuse" for the controller.
Refusal refusal(const std::wstring& name) {
  const std::wstring mode = environmentText(L"ZELK_STANDIN_MODE");
  if (name == L"controller-refuse" && mode == L"controller-invalid-state")
    return {-1, HRESULT_FROM_WIN32(ERROR_INVALID_STATE)};
  if (mode == name) return {-1, E_ACCESSDENIED};
  if (mode.starts_with(name + L":")) return {_wtoi(mode.c_str() + name.size() + 1), E_ACCESSDENIED};
  return {};
}
int environmentsAsked = 0;
int controllersAsked = 0;

// Counts from the first request under a new mode.
void countFromModeChange() {
  static std::wstring lastMode;
  const std::wstring mode = environmentText(L"ZELK_STANDIN_MODE");
  if (mode == lastMode) return;
  lastMode = mode;
  environmentsAsked = 0;
  controllersAsked = 0;
}

// The answer to the `asked`th request of its kind since the mode was set.
HRESULT refused(const std::wstring& name, int asked) {
  const Refusal mode = refusal(name);
  return mode.count < 0 || asked <= mode.count ? mode.result : S_OK;
}

// ---- Settings ----

struct SettingsObject : Object<Settings> {
  std::map<std::wstring, BOOL> flags;
  std::wstring userAgent = L"StandIn/1.0";
};

#define FLAG(name)                                                                    \
  HRESULT STDMETHODCALLTYPE get_##name(Settings* self, BOOL* value) {                 \
    auto* settings = of<SettingsObject>(self);                                        \
    use(settings->counted, L"Settings.get_" L## #name);                               \
    *value = settings->flags.count(L## #name) ? settings->flags[L## #name] : TRUE;    \
    return S_OK;                                                                      \
  }                                                                                   \
  HRESULT STDMETHODCALLTYPE put_##name(Settings* self, BOOL value) {                  \
    auto* settings = of<SettingsObject>(self);                                        \
    use(settings->counted, L"Settings.put_" L## #name L"=" + std::to_wstring(value)); \
    settings->flags[L## #name] = value;                                               \
    return S_OK;                                                                      \
  }
// Each FLAG line defines a getter and a setter for the table below. FLAG(IsScriptEnabled) makes
// get_IsScriptEnabled and put_IsScriptEnabled; putting FALSE logs "Settings.put_IsScriptEnabled=0"
// and stores 0 under "IsScriptEnabled".
FLAG(IsScriptEnabled)
FLAG(IsWebMessageEnabled)
FLAG(AreDefaultScriptDialogsEnabled)
FLAG(IsStatusBarEnabled)
FLAG(AreDevToolsEnabled)
FLAG(AreDefaultContextMenusEnabled)
FLAG(AreHostObjectsAllowed)
FLAG(IsZoomControlEnabled)
FLAG(IsBuiltInErrorPageEnabled)
FLAG(AreBrowserAcceleratorKeysEnabled)
#undef FLAG

HRESULT STDMETHODCALLTYPE getUserAgent(Settings* self, LPWSTR* value) {
  auto* settings = of<SettingsObject>(self);
  use(settings->counted, L"Settings.get_UserAgent");
  *value = taskCopy(settings->userAgent);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putUserAgent(Settings* self, LPCWSTR value) {
  auto* settings = of<SettingsObject>(self);
  use(settings->counted, L"Settings.put_UserAgent");
  settings->userAgent = value;
  return S_OK;
}

const SettingsVtbl settingsVtbl{UNKNOWN(SettingsObject),
                                &get_IsScriptEnabled,
                                &put_IsScriptEnabled,
                                &get_IsWebMessageEnabled,
                                &put_IsWebMessageEnabled,
                                &get_AreDefaultScriptDialogsEnabled,
                                &put_AreDefaultScriptDialogsEnabled,
                                &get_IsStatusBarEnabled,
                                &put_IsStatusBarEnabled,
                                &get_AreDevToolsEnabled,
                                &put_AreDevToolsEnabled,
                                &get_AreDefaultContextMenusEnabled,
                                &put_AreDefaultContextMenusEnabled,
                                &get_AreHostObjectsAllowed,
                                &put_AreHostObjectsAllowed,
                                &get_IsZoomControlEnabled,
                                &put_IsZoomControlEnabled,
                                &get_IsBuiltInErrorPageEnabled,
                                &put_IsBuiltInErrorPageEnabled,
                                &getUserAgent,
                                &putUserAgent,
                                &get_AreBrowserAcceleratorKeysEnabled,
                                &put_AreBrowserAcceleratorKeysEnabled};

// ---- Event arguments, made for one event and let go after it ----

struct NavigationArgs : Object<NavigationStartingArgs> {
  std::wstring uri;
  // Written by the host through put_Cancel while its handler runs, and read by navigate() once the
  // handler has returned.
  BOOL cancel = FALSE;
};
HRESULT STDMETHODCALLTYPE navUri(NavigationStartingArgs* self, LPWSTR* uri) {
  use(of<NavigationArgs>(self)->counted, L"NavigationStartingArgs.get_Uri");
  *uri = taskCopy(of<NavigationArgs>(self)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE navUser(NavigationStartingArgs* self, BOOL* user) {
  use(of<NavigationArgs>(self)->counted, L"NavigationStartingArgs.get_IsUserInitiated");
  *user = FALSE;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE navGetCancel(NavigationStartingArgs* self, BOOL* cancel) {
  use(of<NavigationArgs>(self)->counted, L"NavigationStartingArgs.get_Cancel");
  *cancel = of<NavigationArgs>(self)->cancel;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE navPutCancel(NavigationStartingArgs* self, BOOL cancel) {
  use(of<NavigationArgs>(self)->counted, L"NavigationStartingArgs.put_Cancel");
  of<NavigationArgs>(self)->cancel = cancel;
  return S_OK;
}
const NavigationStartingArgsVtbl navigationVtbl{
    UNKNOWN(NavigationArgs), &navUri, &navUser, nullptr, nullptr, &navGetCancel, &navPutCancel};

struct NewWindowArgs : Object<NewWindowRequestedArgs> {
  std::wstring uri;
  BOOL handled = FALSE;
};
HRESULT STDMETHODCALLTYPE newUri(NewWindowRequestedArgs* self, LPWSTR* uri) {
  use(of<NewWindowArgs>(self)->counted, L"NewWindowRequestedArgs.get_Uri");
  *uri = taskCopy(of<NewWindowArgs>(self)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE newPutHandled(NewWindowRequestedArgs* self, BOOL handled) {
  use(of<NewWindowArgs>(self)->counted, L"NewWindowRequestedArgs.put_Handled");
  of<NewWindowArgs>(self)->handled = handled;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE newGetHandled(NewWindowRequestedArgs* self, BOOL* handled) {
  use(of<NewWindowArgs>(self)->counted, L"NewWindowRequestedArgs.get_Handled");
  *handled = of<NewWindowArgs>(self)->handled;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE newUser(NewWindowRequestedArgs* self, BOOL* user) {
  use(of<NewWindowArgs>(self)->counted, L"NewWindowRequestedArgs.get_IsUserInitiated");
  *user = TRUE;
  return S_OK;
}
const NewWindowRequestedArgsVtbl newWindowVtbl{
    UNKNOWN(NewWindowArgs), &newUri, nullptr, nullptr, &newPutHandled, &newGetHandled, &newUser};

struct MessageArgs : Object<WebMessageReceivedArgs> {
  // The address the host can judge the sender by. Scripted steps give the current page's address;
  // StandInPageMessage lets a test name another one.
  std::wstring source;
  std::wstring text;
};
HRESULT STDMETHODCALLTYPE messageSource(WebMessageReceivedArgs* self, LPWSTR* source) {
  use(of<MessageArgs>(self)->counted, L"WebMessageReceivedArgs.get_Source");
  *source = taskCopy(of<MessageArgs>(self)->source);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE messageJson(WebMessageReceivedArgs* self, LPWSTR* json) {
  use(of<MessageArgs>(self)->counted, L"WebMessageReceivedArgs.get_WebMessageAsJson");
  *json = nullptr;
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE messageText(WebMessageReceivedArgs* self, LPWSTR* text) {
  use(of<MessageArgs>(self)->counted, L"WebMessageReceivedArgs.TryGetWebMessageAsString");
  *text = taskCopy(of<MessageArgs>(self)->text);
  return S_OK;
}
const WebMessageReceivedArgsVtbl messageVtbl{UNKNOWN(MessageArgs), &messageSource, &messageJson,
                                             &messageText};

struct FailedArgs : Object<ProcessFailedArgs> {
  ProcessFailedKind kind;
};
HRESULT STDMETHODCALLTYPE failedKind(ProcessFailedArgs* self, ProcessFailedKind* kind) {
  use(of<FailedArgs>(self)->counted, L"ProcessFailedArgs.get_ProcessFailedKind");
  *kind = of<FailedArgs>(self)->kind;
  return S_OK;
}
const ProcessFailedArgsVtbl failedVtbl{UNKNOWN(FailedArgs), &failedKind};

struct Response : Object<WebResourceResponse> {
  // Holds a reference taken in environmentCreateResponse; null for an answer without a body.
  IStream* content = nullptr;
  int status = 0;
  std::wstring reason;
  std::wstring headers;
};
const WebResourceResponseVtbl responseVtbl{UNKNOWN(Response)};

struct Request : Object<WebResourceRequest> {
  std::wstring uri;
  std::wstring method;
};
HRESULT STDMETHODCALLTYPE requestUri(WebResourceRequest* self, LPWSTR* uri) {
  use(of<Request>(self)->counted, L"WebResourceRequest.get_Uri");
  *uri = taskCopy(of<Request>(self)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE requestMethod(WebResourceRequest* self, LPWSTR* method) {
  use(of<Request>(self)->counted, L"WebResourceRequest.get_Method");
  *method = taskCopy(of<Request>(self)->method);
  return S_OK;
}
const WebResourceRequestVtbl requestVtbl{UNKNOWN(Request), &requestUri, nullptr, &requestMethod};

struct ResourceArgs : Object<WebResourceRequestedArgs> {
  Request* request = nullptr;
  // Stays null when the handler gives no answer, which serve() and StandInRequest report as status
  // 0.
  Response* response = nullptr;
};
HRESULT STDMETHODCALLTYPE argsRequest(WebResourceRequestedArgs* self,
                                      WebResourceRequest** request) {
  auto* args = of<ResourceArgs>(self);
  use(args->counted, L"WebResourceRequestedArgs.get_Request");
  addRefCounted(args->request->counted);
  *request = &args->request->face;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE argsGetResponse(WebResourceRequestedArgs* self,
                                          WebResourceResponse** response) {
  auto* args = of<ResourceArgs>(self);
  use(args->counted, L"WebResourceRequestedArgs.get_Response");
  if (args->response) addRefCounted(args->response->counted);
  *response = args->response ? &args->response->face : nullptr;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE argsPutResponse(WebResourceRequestedArgs* self,
                                          WebResourceResponse* response) {
  auto* args = of<ResourceArgs>(self);
  use(args->counted, L"WebResourceRequestedArgs.put_Response");
  if (response) addRefCounted(of<Response>(response)->counted);
  letGo(args->response);
  args->response = response ? of<Response>(response) : nullptr;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE argsContext(WebResourceRequestedArgs* self, ResourceContext* context) {
  use(of<ResourceArgs>(self)->counted, L"WebResourceRequestedArgs.get_ResourceContext");
  *context = ResourceContext::all;
  return S_OK;
}
const WebResourceRequestedArgsVtbl resourceArgsVtbl{
    UNKNOWN(ResourceArgs), &argsRequest, &argsGetResponse, &argsPutResponse, nullptr, &argsContext};

// ---- The view ----

struct ViewObject : Object<WebView> {
  SettingsObject* settings = nullptr;
  std::vector<std::wstring> filters;
  std::vector<std::wstring> scripts;
  std::wstring source;
  bool echoes = false;          // runs the self-test's script
  const BOOL* shown = nullptr;  // its controller's IsVisible
  BOOL suspended = FALSE;
  MemoryUsageTargetLevel memoryLevel = MemoryUsageTargetLevel::normal;
  NavigationStartingHandler* navigationStarting = nullptr;
  ProcessFailedHandler* processFailed = nullptr;
  WebMessageReceivedHandler* webMessageReceived = nullptr;
  NewWindowRequestedHandler* newWindowRequested = nullptr;
  WebResourceRequestedHandler* webResourceRequested = nullptr;

  void dropHandlers() {
    drop(navigationStarting);
    drop(processFailed);
    drop(webMessageReceived);
    drop(newWindowRequested);
    drop(webResourceRequested);
  }
};
ViewObject* currentView = nullptr;  // the last one made: the one the exports play

void navigate(ViewObject* view, const std::wstring& uri, bool* went);
void sendFromPage(ViewObject* view, const std::wstring& text);

HRESULT STDMETHODCALLTYPE viewSettings(WebView* self, Settings** result) {
  auto* view = of<ViewObject>(self);
  use(view->counted, L"WebView.get_Settings");
  addRefCounted(view->settings->counted);
  *result = &view->settings->face;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewSource(WebView* self, LPWSTR* uri) {
  auto* view = of<ViewObject>(self);
  use(view->counted, L"WebView.get_Source");
  *uri = taskCopy(view->source);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewNavigate(WebView* self, LPCWSTR uri) {
  auto* view = of<ViewObject>(self);
  use(view->counted, std::wstring(L"WebView.Navigate ") + uri + L" scripts=" +
                         std::to_wstring(view->scripts.size()));
  std::wstring target = uri;
  later([view, target] { navigate(view, target, nullptr); });
  return S_OK;
}
template <class Handler>
HRESULT keep(ViewObject* view, Handler*& slot, Handler* handler, EventToken* token,
             const wchar_t* name) {
  use(view->counted, std::wstring(L"WebView.add_") + name);
  drop(slot);
  slot = hold(handler);
  token->value = 1;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewAddNavigationStarting(WebView* self,
                                                    NavigationStartingHandler* handler,
                                                    EventToken* token) {
  auto* view = of<ViewObject>(self);
  return keep(view, view->navigationStarting, handler, token, L"NavigationStarting");
}
HRESULT STDMETHODCALLTYPE viewAddProcessFailed(WebView* self, ProcessFailedHandler* handler,
                                               EventToken* token) {
  auto* view = of<ViewObject>(self);
  return keep(view, view->processFailed, handler, token, L"ProcessFailed");
}
HRESULT STDMETHODCALLTYPE viewAddScript(WebView* self, LPCWSTR script,
                                        ScriptAddedHandler* handler) {
  auto* view = of<ViewObject>(self);
  use(view->counted, L"WebView.AddScriptToExecuteOnDocumentCreated");
  view->scripts.push_back(script);
  hold(handler);
  later([handler]() mutable {
    invoke(handler, S_OK, static_cast<LPCWSTR>(L"script-1"));
    drop(handler);
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewPostString(WebView* self, LPCWSTR message) {
  auto* view = of<ViewObject>(self);
  use(view->counted,
      std::wstring(L"WebView.PostWebMessageAsString ") + std::wstring(message).substr(0, 120));
  toPage += std::wstring(message) + L"\n";
  if (view->echoes) {
    std::wstring echo = L"echo:" + std::wstring(message);
    later([view, echo] { sendFromPage(view, echo); });
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewAddMessage(WebView* self, WebMessageReceivedHandler* handler,
                                         EventToken* token) {
  auto* view = of<ViewObject>(self);
  return keep(view, view->webMessageReceived, handler, token, L"WebMessageReceived");
}
HRESULT STDMETHODCALLTYPE viewAddNewWindow(WebView* self, NewWindowRequestedHandler* handler,
                                           EventToken* token) {
  auto* view = of<ViewObject>(self);
  return keep(view, view->newWindowRequested, handler, token, L"NewWindowRequested");
}
HRESULT STDMETHODCALLTYPE viewAddResource(WebView* self, WebResourceRequestedHandler* handler,
                                          EventToken* token) {
  auto* view = of<ViewObject>(self);
  return keep(view, view->webResourceRequested, handler, token, L"WebResourceRequested");
}
HRESULT STDMETHODCALLTYPE viewAddFilter(WebView* self, LPCWSTR uri, ResourceContext) {
  auto* view = of<ViewObject>(self);
  use(view->counted, std::wstring(L"WebView.AddWebResourceRequestedFilter ") + uri);
  view->filters.push_back(uri);
  return S_OK;
}

WebViewVtbl makeViewVtbl() {
  WebViewVtbl vtbl{};
  vtbl.QueryInterface = &queryInterface<ViewObject, WebView>;
  vtbl.AddRef = &addRef<ViewObject, WebView>;
  vtbl.Release = &release<ViewObject, WebView>;
  vtbl.get_Settings = &viewSettings;
  vtbl.get_Source = &viewSource;
  vtbl.Navigate = &viewNavigate;
  vtbl.add_NavigationStarting = &viewAddNavigationStarting;
  vtbl.add_ProcessFailed = &viewAddProcessFailed;
  vtbl.AddScriptToExecuteOnDocumentCreated = &viewAddScript;
  vtbl.PostWebMessageAsString = &viewPostString;
  vtbl.add_WebMessageReceived = &viewAddMessage;
  vtbl.add_NewWindowRequested = &viewAddNewWindow;
  vtbl.add_WebResourceRequested = &viewAddResource;
  vtbl.AddWebResourceRequestedFilter = &viewAddFilter;
  return vtbl;
}
// The later view interfaces, on the same object as the runtime has them: suspending, which
// the runtime refuses while the view is visible, and the memory usage target level.
HRESULT STDMETHODCALLTYPE viewTrySuspend(WebView3* self, SuspendCompletedHandler* handler) {
  auto* view = of<ViewObject>(self);
  if (view->shown && *view->shown) {
    use(view->counted, L"WebView3.TrySuspend refused: the view is visible");
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  use(view->counted, L"WebView3.TrySuspend");
  view->suspended = TRUE;
  later([handler = hold(handler)]() mutable {
    invoke(handler, S_OK, TRUE);
    drop(handler);
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewResume(WebView3* self) {
  use(of<ViewObject>(self)->counted, L"WebView3.Resume");
  of<ViewObject>(self)->suspended = FALSE;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewIsSuspended(WebView3* self, BOOL* suspended) {
  use(of<ViewObject>(self)->counted, L"WebView3.get_IsSuspended");
  *suspended = of<ViewObject>(self)->suspended;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewGetMemoryLevel(WebView19* self, MemoryUsageTargetLevel* level) {
  use(of<ViewObject>(self)->counted, L"WebView19.get_MemoryUsageTargetLevel");
  *level = of<ViewObject>(self)->memoryLevel;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewPutMemoryLevel(WebView19* self, MemoryUsageTargetLevel level) {
  use(of<ViewObject>(self)->counted,
      L"WebView19.put_MemoryUsageTargetLevel=" + std::to_wstring(static_cast<int>(level)));
  of<ViewObject>(self)->memoryLevel = level;
  return S_OK;
}

// One vtable for the whole chain of view interfaces, each a prefix of the next.
struct ViewChainVtbl {
  WebViewVtbl view;
  void* between[68 - sizeof(WebViewVtbl) / sizeof(void*)];
  decltype(WebView3Vtbl::TrySuspend) TrySuspend;
  decltype(WebView3Vtbl::Resume) Resume;
  decltype(WebView3Vtbl::get_IsSuspended) get_IsSuspended;
  void* between2[119 - 71];
  decltype(WebView19Vtbl::get_MemoryUsageTargetLevel) get_MemoryUsageTargetLevel;
  decltype(WebView19Vtbl::put_MemoryUsageTargetLevel) put_MemoryUsageTargetLevel;
};
static_assert(offsetof(ViewChainVtbl, TrySuspend) == offsetof(WebView3Vtbl, TrySuspend));
static_assert(offsetof(ViewChainVtbl, get_IsSuspended) == offsetof(WebView3Vtbl, get_IsSuspended));
static_assert(offsetof(ViewChainVtbl, put_MemoryUsageTargetLevel) ==
              offsetof(WebView19Vtbl, put_MemoryUsageTargetLevel));

ViewChainVtbl makeViewChainVtbl() {
  ViewChainVtbl vtbl{};
  vtbl.view = makeViewVtbl();
  vtbl.TrySuspend = &viewTrySuspend;
  vtbl.Resume = &viewResume;
  vtbl.get_IsSuspended = &viewIsSuspended;
  vtbl.get_MemoryUsageTargetLevel = &viewGetMemoryLevel;
  vtbl.put_MemoryUsageTargetLevel = &viewPutMemoryLevel;
  return vtbl;
}
const ViewChainVtbl viewVtbl = makeViewChainVtbl();

ViewObject* makeView() {
  auto* view = make<ViewObject>(L"WebView", {webViewIid, webView3Iid, webView19Iid});
  view->face.lpVtbl = &viewVtbl.view;
  view->settings = make<SettingsObject>(L"Settings", {settingsIid, settings2Iid, settings3Iid});
  view->settings->face.lpVtbl = &settingsVtbl;
  view->counted.lastReleased = [view] {
    view->dropHandlers();
    letGo(view->settings);
  };
  return view;
}

// ---- Events of the page ----

// Makes the arguments, hands them to `handler` and lets go of them: the host keeps none.
template <class Args, class Handler>
void fire(ViewObject* view, Handler* handler, Args* args) {
  if (handler) {
    Handler* held = hold(handler);  // a handler that removes itself stays valid while it runs
    held->lpVtbl->Invoke(held, &view->face, &args->face);
    drop(held);
  }
  letGo(args);
}

void sendFromPage(ViewObject* view, const std::wstring& text) {
  auto* args = make<MessageArgs>(L"WebMessageReceivedArgs", {webMessageReceivedArgsIid});
  args->face.lpVtbl = &messageVtbl;
  args->source = view->source;
  args->text = text;
  fire(view, view->webMessageReceived, args);
}

struct Served {
  int status = 0;
  std::wstring headers;
  std::string body;
};

Served request(ViewObject* view, const std::wstring& uri, const std::wstring& method) {
  auto* req = make<Request>(L"WebResourceRequest", {webResourceRequestIid});
  req->face.lpVtbl = &requestVtbl;
  req->uri = uri;
  req->method = method;
  auto* args = make<ResourceArgs>(L"WebResourceRequestedArgs", {webResourceRequestedArgsIid});
  args->face.lpVtbl = &resourceArgsVtbl;
  args->request = req;
  args->counted.lastReleased = [args] {
    letGo(args->request);
    letGo(args->response);
  };
  addRefCounted(args->counted);  // kept while the answer is read
  fire(view, view->webResourceRequested, args);
  Served served;
  if (Response* response = args->response) {
    served.status = response->status;
    served.headers = response->headers;
    if (response->content) {
      LARGE_INTEGER start{};
      response->content->Seek(start, STREAM_SEEK_SET, nullptr);
      char chunk[4096];
      ULONG read = 0;
      while (SUCCEEDED(response->content->Read(chunk, sizeof(chunk), &read)) && read > 0)
        served.body.append(chunk, read);
    }
  }
  letGo(args);
  return served;
}

void playPage(ViewObject* view);
void playDocument(ViewObject* view);

void navigate(ViewObject* view, const std::wstring& uri, bool* went) {
  auto* args = make<NavigationArgs>(L"NavigationStartingArgs", {navigationStartingArgsIid});
  args->face.lpVtbl = &navigationVtbl;
  args->uri = uri;
  addRefCounted(args->counted);
  fire(view, view->navigationStarting, args);
  const bool cancelled = args->cancel;
  letGo(args);
  if (went) *went = !cancelled;
  if (cancelled) return;
  view->source = uri;
  view->echoes = false;
  if (uri.ends_with(L"/index.html"))
    playPage(view);
  else
    playDocument(view);
}

// ---- The controller and the environment ----

struct ControllerObject : Object<Controller> {
  ViewObject* view = nullptr;
  RECT bounds{};
  BOOL visible = FALSE;
};

HRESULT STDMETHODCALLTYPE controllerGetVisible(Controller* self, BOOL* visible) {
  use(of<ControllerObject>(self)->counted, L"Controller.get_IsVisible");
  *visible = of<ControllerObject>(self)->visible;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controllerPutVisible(Controller* self, BOOL visible) {
  use(of<ControllerObject>(self)->counted, L"Controller.put_IsVisible=" + std::to_wstring(visible));
  of<ControllerObject>(self)->visible = visible;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controllerGetBounds(Controller* self, RECT* bounds) {
  use(of<ControllerObject>(self)->counted, L"Controller.get_Bounds");
  *bounds = of<ControllerObject>(self)->bounds;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controllerPutBounds(Controller* self, RECT bounds) {
  use(of<ControllerObject>(self)->counted, L"Controller.put_Bounds " +
                                               std::to_wstring(bounds.right - bounds.left) + L"x" +
                                               std::to_wstring(bounds.bottom - bounds.top));
  of<ControllerObject>(self)->bounds = bounds;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controllerMoveFocus(Controller* self, MoveFocusReason) {
  use(of<ControllerObject>(self)->counted, L"Controller.MoveFocus");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controllerNotify(Controller* self) {
  use(of<ControllerObject>(self)->counted, L"Controller.NotifyParentWindowPositionChanged");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controllerClose(Controller* self) {
  auto* controller = of<ControllerObject>(self);
  use(controller->counted, L"Controller.Close");
  // The view is gone with it: its handlers are let go, as the runtime does.
  if (controller->view) controller->view->dropHandlers();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controllerView(Controller* self, WebView** result) {
  auto* controller = of<ControllerObject>(self);
  use(controller->counted, L"Controller.get_CoreWebView2");
  addRefCounted(controller->view->counted);
  *result = &controller->view->face;
  return S_OK;
}
ControllerVtbl makeControllerVtbl() {
  ControllerVtbl vtbl{};
  vtbl.QueryInterface = &queryInterface<ControllerObject, Controller>;
  vtbl.AddRef = &addRef<ControllerObject, Controller>;
  vtbl.Release = &release<ControllerObject, Controller>;
  vtbl.get_IsVisible = &controllerGetVisible;
  vtbl.put_IsVisible = &controllerPutVisible;
  vtbl.get_Bounds = &controllerGetBounds;
  vtbl.put_Bounds = &controllerPutBounds;
  vtbl.MoveFocus = &controllerMoveFocus;
  vtbl.NotifyParentWindowPositionChanged = &controllerNotify;
  vtbl.Close = &controllerClose;
  vtbl.get_CoreWebView2 = &controllerView;
  return vtbl;
}
const ControllerVtbl controllerVtbl = makeControllerVtbl();

struct EnvironmentObject : Object<Environment> {};

HRESULT STDMETHODCALLTYPE environmentCreateController(Environment* self, HWND,
                                                      ControllerCompletedHandler* handler) {
  use(of<EnvironmentObject>(self)->counted, L"Environment.CreateCoreWebView2Controller");
  hold(handler);
  countFromModeChange();
  const HRESULT answer = refused(L"controller-refuse", ++controllersAsked);
  auto* environment = of<EnvironmentObject>(self);
  later([handler, answer, environment]() mutable {
    if (FAILED(answer)) {
      invoke(handler, answer, static_cast<Controller*>(nullptr));
      drop(handler);
      return;
    }
    auto* controller = make<ControllerObject>(L"Controller", {controllerIid, controller2Iid});
    controller->face.lpVtbl = &controllerVtbl;
    controller->view = makeView();
    controller->view->shown = &controller->visible;
    currentView = controller->view;
    // A controller keeps its environment and its view.
    addRefCounted(environment->counted);
    controller->counted.lastReleased = [controller, environment] {
      letGo(controller->view);
      letGo(environment);
    };
    invoke(handler, S_OK, &controller->face);
    drop(handler);
    letGo(controller);
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE environmentCreateResponse(Environment* self, IStream* content, int status,
                                                    LPCWSTR reason, LPCWSTR headers,
                                                    WebResourceResponse** response) {
  use(of<EnvironmentObject>(self)->counted, L"Environment.CreateWebResourceResponse");
  auto* made = make<Response>(L"WebResourceResponse", {});
  made->face.lpVtbl = &responseVtbl;
  made->content = content;
  made->status = status;
  made->reason = reason ? reason : L"";
  made->headers = headers ? headers : L"";
  if (content) content->AddRef();
  made->counted.lastReleased = [made] {
    if (made->content) made->content->Release();
    made->content = nullptr;
  };
  *response = &made->face;  // the stand-in's reference is the caller's now
  return S_OK;
}
const EnvironmentVtbl environmentVtbl{UNKNOWN(EnvironmentObject), &environmentCreateController,
                                      &environmentCreateResponse};

// ---- The page played from a script ----

struct Step {
  enum { send, wait, file, tray, shown, trayLast, close, quiet, open, post } kind;
  std::wstring text;
};
std::vector<Step> steps;
std::size_t nextStep = 0;
std::size_t seenToPage = 0;
// For "quiet": when the wait began (0: not yet) and how much had been posted to the page then.
ULONGLONG quietSince = 0;
std::size_t quietFrom = 0;

HWND programTray() {
  return FindWindowW(L"com.ovk.zelk-tray", nullptr);
}

// The open menu as drawn, its entries joined by "|".
std::wstring describeMenu(HMENU menu) {
  std::wstring shown;
  for (const auto& entry : zelk::host::windows::test_support::drawnMenu(menu))
    shown += (shown.empty() ? L"" : L"|") + entry;
  return shown;
}

// A tray reading under way: the menu has been asked for and is read once it is open.
bool readingTray = false;

void readOpenMenu() {
  std::wstring menu;
  if (HWND open = FindWindowW(L"#32768", nullptr)) {
    menu = describeMenu(reinterpret_cast<HMENU>(SendMessageW(open, MN_GETHMENU, 0, 0)));
    EndMenu();
  }
  wchar_t tooltip[256] = {};
  GetWindowTextW(programTray(), tooltip, 256);
  const std::wstring reading = L"tooltip=" + std::wstring(tooltip) + L" menu=" + menu;
  readingTray = false;
  if (nextStep < steps.size() && steps[nextStep].kind == Step::tray &&
      reading.find(steps[nextStep].text) != std::wstring::npos) {
    note(L"Page.Tray " + reading);
    ++nextStep;
  }
}

std::wstring servedNote(const Served& served) {
  return std::to_wstring(served.status) + L" bytes=" + std::to_wstring(served.body.size()) +
         (served.headers.find(L"Content-Security-Policy: default-src 'self'") != std::wstring::npos
              ? L" policy"
              : L" no-policy");
}

// One tick of the script: runs the steps that can run now.
void stepPage(UINT_PTR timer) {
  ViewObject* view = currentView;
  while (nextStep < steps.size()) {
    const Step& step = steps[nextStep];
    if (step.kind == Step::tray) {
      // A right click on the program's own icon; the menu is read once it is open, and
      // read again on a later tick while it does not show what the step waits for.
      HWND tray = programTray();
      if (!tray || readingTray) return;
      readingTray = true;
      afterMs(200, readOpenMenu);
      PostMessageW(tray, WM_APP + 1, 0, MAKELPARAM(WM_CONTEXTMENU, 1));
      return;
    }
    if (step.kind == Step::trayLast) {
      // The program's own tray, as a right click and the menu's last entry chosen.
      HWND tray = programTray();
      if (!tray) return;
      note(L"Page.TrayLast");
      ++nextStep;
      afterMs(300, [] {
        if (HWND menu = FindWindowW(L"#32768", nullptr)) {
          PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
          PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
        }
      });
      PostMessageW(tray, WM_APP + 1, 0, MAKELPARAM(WM_CONTEXTMENU, 1));
      continue;
    }
    if (step.kind == Step::close) {
      // The window manager's close, as Alt+F4 gives it.
      HWND window = FindWindowW(L"com.ovk.zelk-main", nullptr);
      if (!window) return;
      PostMessageW(window, WM_CLOSE, 0, 0);
      note(L"Page.Closed");
      ++nextStep;
      continue;
    }
    if (step.kind == Step::open) {
      // A left click on the program's own icon.
      HWND tray = programTray();
      if (!tray) return;
      PostMessageW(tray, WM_APP + 1, 0, MAKELPARAM(WM_LBUTTONUP, 1));
      note(L"Page.Opened");
      ++nextStep;
      continue;
    }
    if (step.kind == Step::post) {
      std::wistringstream fields(step.text);
      std::wstring windowClass, message, wParam, lParam;
      fields >> windowClass >> message >> wParam >> lParam;
      HWND target = FindWindowW(windowClass.c_str(), nullptr);
      if (!target) return;
      note(L"Page.Posted " + step.text);
      PostMessageW(target, std::wcstoul(message.c_str(), nullptr, 0),
                   std::wcstoull(wParam.c_str(), nullptr, 0),
                   std::wcstoll(lParam.c_str(), nullptr, 0));
      ++nextStep;
      continue;
    }
    if (step.kind == Step::quiet) {
      // Counts the messages posted to the page over the step's seconds.
      if (!quietSince) {
        quietSince = GetTickCount64();
        quietFrom = toPage.size();
        return;
      }
      if (GetTickCount64() - quietSince < std::stoull(step.text) * 1000) return;
      const auto sent =
          std::count(toPage.begin() + static_cast<std::ptrdiff_t>(quietFrom), toPage.end(), L'\n');
      note(L"Page.Quiet " + step.text + L" sent=" + std::to_wstring(sent));
      quietSince = 0;
      seenToPage = toPage.size();
      ++nextStep;
      continue;
    }
    if (step.kind == Step::shown) {
      // Visible for one tick already, so that a move made on the way has arrived.
      static bool seenVisible = false;
      HWND window = FindWindowW(L"com.ovk.zelk-main", nullptr);
      if (!window || !IsWindowVisible(window)) return;
      if (!seenVisible) {
        seenVisible = true;
        return;
      }
      seenVisible = false;
      RECT outer{};
      GetWindowRect(window, &outer);
      note(L"Page.Shown " + std::to_wstring(outer.left) + L" " + std::to_wstring(outer.top) + L" " +
           std::to_wstring(outer.right - outer.left) + L" " +
           std::to_wstring(outer.bottom - outer.top));
    } else if (step.kind == Step::file) {
      if (GetFileAttributesW(step.text.c_str()) == INVALID_FILE_ATTRIBUTES) return;
      note(L"Page.Found " + step.text);
    } else if (step.kind == Step::wait) {
      const std::size_t found = toPage.find(step.text, seenToPage);
      if (found == std::wstring::npos) return;
      seenToPage = found + step.text.size();
      note(L"Page.Saw " + step.text);
    } else {
      std::wstring text = step.text;
      if (const std::size_t slot = text.find(L"{value}"); slot != std::wstring::npos) {
        const std::wstring attribute = L"\"value\":\"";
        const std::size_t at = toPage.rfind(attribute, seenToPage);
        const std::size_t from = at == std::wstring::npos ? at : at + attribute.size();
        const std::size_t to = at == std::wstring::npos ? at : toPage.find(L'"', from);
        text.replace(slot, 7, to == std::wstring::npos ? L"" : toPage.substr(from, to - from));
      }
      note(L"Page.Sent " + text);
      // A page hears only what is posted after it greets the program: what came before
      // went to a page that was not there yet, and a wait must not find it.
      if (text.find(L"\"type\":\"hello\"") != std::wstring::npos ||
          text.find(L"\"type\": \"hello\"") != std::wstring::npos)
        seenToPage = toPage.size();
      ++nextStep;
      if (view) sendFromPage(view, text);
      continue;
    }
    ++nextStep;
  }
  stopTimer(timer);
}

void playPage(ViewObject* view) {
  note(L"Page.Served " + servedNote(request(view, view->source, L"GET")));
  const char* script = std::getenv("ZELK_STANDIN_SCRIPT");
  if (!script || !steps.empty()) return;
  std::ifstream in(script, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("send ")) steps.push_back({Step::send, widen(line.substr(5))});
    if (line.starts_with("wait ")) steps.push_back({Step::wait, widen(line.substr(5))});
    if (line.starts_with("file ")) steps.push_back({Step::file, widen(line.substr(5))});
    if (line.starts_with("tray ")) steps.push_back({Step::tray, widen(line.substr(5))});
    if (line == "shown") steps.push_back({Step::shown, L""});
    if (line == "tray-last") steps.push_back({Step::trayLast, L""});
    if (line == "close") steps.push_back({Step::close, L""});
    if (line == "open") steps.push_back({Step::open, L""});
    if (line.starts_with("quiet ")) steps.push_back({Step::quiet, widen(line.substr(6))});
    if (line.starts_with("post ")) steps.push_back({Step::post, widen(line.substr(5))});
  }
  auto id = std::make_shared<UINT_PTR>();
  *id = everyMs(50, [id] { stepPage(*id); });
}

// Any other document: its scripts loaded as a browser under the served policy would.
void playDocument(ViewObject* view) {
  const Served page = request(view, view->source, L"GET");
  note(L"Page.Served " + servedNote(page));
  const bool selfOnly =
      page.headers.find(L"Content-Security-Policy: default-src 'self'") != std::wstring::npos;
  const std::wstring origin = view->source.substr(0, view->source.find(L'/', 8));
  for (std::size_t at = page.body.find("<script"); at != std::string::npos;
       at = page.body.find("<script", at + 1)) {
    const std::size_t close = page.body.find('>', at);
    const std::string tag = page.body.substr(at, close - at);
    const std::size_t src = tag.find("src=\"");
    if (src == std::string::npos) {
      note(selfOnly ? L"Page.Blocked an inline script (the policy allows only 'self')"
                    : L"Page.InlineScript");
      continue;
    }
    const std::size_t start = src + 5;
    const std::wstring path = widen(tag.substr(start, tag.find('"', start) - start));
    const std::wstring uri = path.starts_with(L"/") ? origin + path : path;
    const Served script = request(view, uri, L"GET");
    const bool runnable =
        script.status == 200 && uri.starts_with(origin) &&
        script.headers.find(L"Content-Type: text/javascript") != std::wstring::npos;
    note(L"Page.Script " + uri + L" " + servedNote(script) + (runnable ? L" ran" : L" refused"));
    if (runnable && path == L"/selftest.js") {
      view->echoes = true;
      later([view] { sendFromPage(view, L"loaded"); });
    }
  }
}

// What the program's own resources made of it: the version it carries and the DPI awareness
// its manifest asked for.
void noteProgram() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring version = L"(none)";
  std::wstring description = L"(none)";
  DWORD ignored = 0;
  std::vector<BYTE> info(GetFileVersionInfoSizeW(path, &ignored));
  wchar_t* text = nullptr;
  UINT length = 0;
  if (!info.empty() && GetFileVersionInfoW(path, 0, static_cast<DWORD>(info.size()), info.data())) {
    if (VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                       reinterpret_cast<void**>(&text), &length) &&
        text)
      version = text;
    if (VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\FileDescription",
                       reinterpret_cast<void**>(&text), &length) &&
        text)
      description = text;
  }
  const DPI_AWARENESS awareness =
      GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext());
  note(L"Page.Program version=" + version + L" dpi-awareness=" +
       (awareness == DPI_AWARENESS_PER_MONITOR_AWARE
            ? L"per-monitor"
            : std::to_wstring(static_cast<int>(awareness))) +
       L" description=" + description);
}

// Faults so far and every object still held, one per line; empty when all is well.
std::wstring check() {
  std::wstring found = faults;
  for (const Counted* counted : everything)
    if (counted->references > 0)
      found += std::wstring(counted->name) + L" still held (" +
               std::to_wstring(counted->references) + L")\n";
  return found;
}

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(BOOL first, int runtimeType, PCWSTR userDataFolder,
                                                IUnknown*, EnvironmentCompletedHandler* handler) {
  note(L"CreateWebViewEnvironmentWithOptionsInternal " + std::to_wstring(first) + L" " +
       std::to_wstring(runtimeType) + L" " + (userDataFolder ? userDataFolder : L"(none)"));
  static bool noted = false;
  if (!noted) noteProgram();
  noted = true;
  if (!handler) return E_POINTER;
  countFromModeChange();
  const HRESULT answer = refused(L"refuse", ++environmentsAsked);
  hold(handler);
  later([handler, answer]() mutable {
    if (FAILED(answer)) {
      invoke(handler, answer, static_cast<Environment*>(nullptr));
    } else {
      auto* environment = make<EnvironmentObject>(L"Environment", {environmentIid});
      environment->face.lpVtbl = &environmentVtbl;
      invoke(handler, S_OK, &environment->face);
      letGo(environment);
    }
    drop(handler);
  });
  return S_OK;
}

// What the host called so far, one line per call.
__declspec(dllexport) int StandInLog(wchar_t* out, int capacity) {
  std::lock_guard lock(logMutex);
  const int needed = static_cast<int>(logText.size()) + 1;
  // Meant to be called twice, first with null for the size, terminator included, and then with a
  // buffer. A buffer that is too small is left untouched, and the returned size tells the caller
  // so.
  if (out && capacity >= needed) wcscpy(out, logText.c_str());
  return needed;
}

// The faults and the objects still held (StandIn's check), one per line; empty when clean.
__declspec(dllexport) int StandInFaults(wchar_t* out, int capacity) {
  const std::wstring found = check();
  const int needed = static_cast<int>(found.size()) + 1;
  if (out && capacity >= needed) wcscpy(out, found.c_str());
  return needed;
}

// The page asks for `uri`; the host's answer comes back as status, headers and body.
__declspec(dllexport) int StandInRequest(LPCWSTR uri, LPCWSTR method, wchar_t* headers,
                                         int headersCapacity, char* body, int* bodySize) {
  ViewObject* view = currentView;
  if (!view) return -1;
  bool filtered = false;
  for (const std::wstring& filter : view->filters)
    if (filter.ends_with(L"*") &&
        std::wstring_view(uri).starts_with(std::wstring_view(filter).substr(0, filter.size() - 1)))
      filtered = true;
  if (!filtered) return -1;
  const Served served = request(view, uri, method);
  if (static_cast<int>(served.headers.size()) < headersCapacity)
    wcscpy(headers, served.headers.c_str());
  const int size = std::min(*bodySize, static_cast<int>(served.body.size()));
  std::copy_n(served.body.data(), size, body);
  *bodySize = size;
  return served.status;
}

__declspec(dllexport) void StandInPageMessage(LPCWSTR source, LPCWSTR text) {
  ViewObject* view = currentView;
  if (!view) return;
  auto* args = make<MessageArgs>(L"WebMessageReceivedArgs", {webMessageReceivedArgsIid});
  args->face.lpVtbl = &messageVtbl;
  args->source = source;
  args->text = text;
  fire(view, view->webMessageReceived, args);
}

// Whether the host kept the new window from opening.
__declspec(dllexport) BOOL StandInNewWindow(LPCWSTR uri) {
  ViewObject* view = currentView;
  if (!view) return FALSE;
  auto* args = make<NewWindowArgs>(L"NewWindowRequestedArgs", {newWindowRequestedArgsIid});
  args->face.lpVtbl = &newWindowVtbl;
  args->uri = uri;
  addRefCounted(args->counted);
  fire(view, view->newWindowRequested, args);
  const BOOL handled = args->handled;
  letGo(args);
  return handled;
}

// Whether the navigation went ahead.
__declspec(dllexport) BOOL StandInNavigate(LPCWSTR uri) {
  bool went = false;
  if (currentView) navigate(currentView, uri, &went);
  return went;
}

__declspec(dllexport) void StandInProcessFailed(int kind) {
  ViewObject* view = currentView;
  if (!view) return;
  auto* args = make<FailedArgs>(L"ProcessFailedArgs", {processFailedArgsIid});
  args->face.lpVtbl = &failedVtbl;
  args->kind = static_cast<ProcessFailedKind>(kind);
  fire(view, view->processFailed, args);
}

__declspec(dllexport) void StandInScript(int index, wchar_t* out, int capacity) {
  out[0] = L'\0';
  ViewObject* view = currentView;
  if (view && index < static_cast<int>(view->scripts.size()) &&
      static_cast<int>(view->scripts[index].size()) < capacity)
    wcscpy(out, view->scripts[index].c_str());
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID processEnds) {
  // At the end of the process the host should hold nothing of the runtime's any more.
  if (reason == DLL_PROCESS_DETACH && processEnds) {
    std::wstring found = check();
    for (wchar_t& c : found)
      if (c == L'\n') c = L';';
    note(found.empty() ? L"StandIn.Check clean" : L"StandIn.Check " + found);
  }
  return TRUE;
}

}  // extern "C"
