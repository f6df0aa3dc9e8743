// A stand-in for the web view runtime's engine library, built from our own declarations, so
// that the program's web view layer runs under Wine, where the real runtime cannot. It
// renders nothing: it keeps what the host sets, answers as the runtime would, and lets a
// test play the page (requests, messages, new windows, navigations, a crash) through its
// exports. Every slot called is written to its log as "Interface.Method".
//
// Run inside the real program it can also play a page by itself: ZELK_STANDIN_LOG names a
// file that receives the log as well, and ZELK_STANDIN_SCRIPT a file of steps run once the
// entry page has been served: "send TEXT" (a message from the page), "wait TEXT" (until a
// message to the page has held TEXT), "file PATH" (until the test has made that file),
// "tray TEXT" (the program's tray read, its menu opened and closed again, until the reading
// holds TEXT; logged as "Page.Tray tooltip=... menu=a|b (greyed)|---|..."), "shown" (until
// the program's window is on screen; logged as "Page.Shown LEFT TOP WIDTH HEIGHT") and
// "tray-last" (the program's tray menu opened and its last entry chosen), and "post CLASS
// MESSAGE WPARAM LPARAM" (a message posted to the program's window of that class, numbers in
// decimal or 0x hex, as the system would send it). In a "send" step, "{value}" stands for the
// last value attribute the page was sent before what the last "wait" found (the element
// that binds the handler waited for).

#include <objidl.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "host/windows/tests/drawn_menu.h"
#include "host/windows/webview/webview_interfaces.h"

using namespace zelk::host::windows::webview;

namespace {

std::wstring logText;
std::mutex logMutex;

std::string narrow(const std::wstring& text) {
  std::string out;
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring widen(const std::string& text) {
  std::wstring out;
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  out.resize(static_cast<std::size_t>(size));
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

void note(const std::wstring& line) {
  std::lock_guard lock(logMutex);
  logText += line + L"\n";
  if (const char* file = std::getenv("ZELK_STANDIN_LOG")) {
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << narrow(line) << "\n";
  }
}

std::wstring toPage;  // every message posted to the page, one per line

LPWSTR taskCopy(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy) wcscpy(copy, text.c_str());
  return copy;
}

// Objects of the stand-in live as long as the process: counting references is not its job.
template <class T>
HRESULT STDMETHODCALLTYPE queryInterface(T* self, REFIID, void** object) {
  *object = self;
  return S_OK;
}
template <class T>
ULONG STDMETHODCALLTYPE addRef(T*) {
  return 1;
}
template <class T>
ULONG STDMETHODCALLTYPE release(T*) {
  return 1;
}
#define UNKNOWN(T) &queryInterface<T>, &addRef<T>, &release<T>

template <class Handler, class... Args>
void invoke(Handler* handler, Args... args) {
  if (handler) handler->lpVtbl->Invoke(handler, args...);
}

// Calls "later", as the runtime's completions arrive: posted to the caller's thread.
std::vector<std::function<void()>> pending;
void later(std::function<void()> task) {
  pending.push_back(std::move(task));
  SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    auto tasks = std::move(pending);
    pending.clear();
    for (auto& run : tasks) run();
  });
}

struct State {
  std::map<std::wstring, BOOL> flags;
  std::wstring userAgent = L"StandIn/1.0";
  std::vector<std::wstring> filters;
  std::vector<std::wstring> scripts;
  std::wstring source;
  RECT bounds{};
  BOOL visible = FALSE;
  NavigationStartingHandler* navigationStarting = nullptr;
  ProcessFailedHandler* processFailed = nullptr;
  WebMessageReceivedHandler* webMessageReceived = nullptr;
  NewWindowRequestedHandler* newWindowRequested = nullptr;
  WebResourceRequestedHandler* webResourceRequested = nullptr;
};
State state;

// ---- Settings ----

#define FLAG(name)                                                         \
  HRESULT STDMETHODCALLTYPE get_##name(Settings*, BOOL* value) {           \
    note(L"Settings.get_" L## #name);                                      \
    *value = state.flags.count(L## #name) ? state.flags[L## #name] : TRUE; \
    return S_OK;                                                           \
  }                                                                        \
  HRESULT STDMETHODCALLTYPE put_##name(Settings*, BOOL value) {            \
    note(L"Settings.put_" L## #name L"=" + std::to_wstring(value));        \
    state.flags[L## #name] = value;                                        \
    return S_OK;                                                           \
  }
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

HRESULT STDMETHODCALLTYPE getUserAgent(Settings*, LPWSTR* value) {
  note(L"Settings.get_UserAgent");
  *value = taskCopy(state.userAgent);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putUserAgent(Settings*, LPCWSTR value) {
  note(L"Settings.put_UserAgent");
  state.userAgent = value;
  return S_OK;
}

const SettingsVtbl settingsVtbl{UNKNOWN(Settings),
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
Settings settings{&settingsVtbl};

// ---- Event arguments, made for one event ----

struct NavigationArgs {
  NavigationStartingArgs face;
  std::wstring uri;
  BOOL cancel = FALSE;
};
HRESULT STDMETHODCALLTYPE navUri(NavigationStartingArgs* self, LPWSTR* uri) {
  note(L"NavigationStartingArgs.get_Uri");
  *uri = taskCopy(reinterpret_cast<NavigationArgs*>(self)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE navUser(NavigationStartingArgs*, BOOL* user) {
  *user = FALSE;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE navGetCancel(NavigationStartingArgs* self, BOOL* cancel) {
  *cancel = reinterpret_cast<NavigationArgs*>(self)->cancel;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE navPutCancel(NavigationStartingArgs* self, BOOL cancel) {
  note(L"NavigationStartingArgs.put_Cancel");
  reinterpret_cast<NavigationArgs*>(self)->cancel = cancel;
  return S_OK;
}
const NavigationStartingArgsVtbl navigationVtbl{UNKNOWN(NavigationStartingArgs),
                                                &navUri,
                                                &navUser,
                                                nullptr,
                                                nullptr,
                                                &navGetCancel,
                                                &navPutCancel};

struct NewWindowArgs {
  NewWindowRequestedArgs face;
  std::wstring uri;
  BOOL handled = FALSE;
};
HRESULT STDMETHODCALLTYPE newUri(NewWindowRequestedArgs* self, LPWSTR* uri) {
  note(L"NewWindowRequestedArgs.get_Uri");
  *uri = taskCopy(reinterpret_cast<NewWindowArgs*>(self)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE newPutHandled(NewWindowRequestedArgs* self, BOOL handled) {
  note(L"NewWindowRequestedArgs.put_Handled");
  reinterpret_cast<NewWindowArgs*>(self)->handled = handled;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE newGetHandled(NewWindowRequestedArgs* self, BOOL* handled) {
  *handled = reinterpret_cast<NewWindowArgs*>(self)->handled;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE newUser(NewWindowRequestedArgs*, BOOL* user) {
  *user = TRUE;
  return S_OK;
}
const NewWindowRequestedArgsVtbl newWindowVtbl{UNKNOWN(NewWindowRequestedArgs),
                                               &newUri,
                                               nullptr,
                                               nullptr,
                                               &newPutHandled,
                                               &newGetHandled,
                                               &newUser};

struct MessageArgs {
  WebMessageReceivedArgs face;
  std::wstring source;
  std::wstring text;
};
HRESULT STDMETHODCALLTYPE messageSource(WebMessageReceivedArgs* self, LPWSTR* source) {
  note(L"WebMessageReceivedArgs.get_Source");
  *source = taskCopy(reinterpret_cast<MessageArgs*>(self)->source);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE messageJson(WebMessageReceivedArgs*, LPWSTR* json) {
  *json = nullptr;
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE messageText(WebMessageReceivedArgs* self, LPWSTR* text) {
  note(L"WebMessageReceivedArgs.TryGetWebMessageAsString");
  *text = taskCopy(reinterpret_cast<MessageArgs*>(self)->text);
  return S_OK;
}
const WebMessageReceivedArgsVtbl messageVtbl{UNKNOWN(WebMessageReceivedArgs), &messageSource,
                                             &messageJson, &messageText};

struct FailedArgs {
  ProcessFailedArgs face;
  ProcessFailedKind kind;
};
HRESULT STDMETHODCALLTYPE failedKind(ProcessFailedArgs* self, ProcessFailedKind* kind) {
  note(L"ProcessFailedArgs.get_ProcessFailedKind");
  *kind = reinterpret_cast<FailedArgs*>(self)->kind;
  return S_OK;
}
const ProcessFailedArgsVtbl failedVtbl{UNKNOWN(ProcessFailedArgs), &failedKind};

struct Response {
  WebResourceResponse face;
  IStream* content = nullptr;
  int status = 0;
  std::wstring reason;
  std::wstring headers;
};
const WebResourceResponseVtbl responseVtbl{UNKNOWN(WebResourceResponse)};

struct Request {
  WebResourceRequest face;
  std::wstring uri;
  std::wstring method;
};
HRESULT STDMETHODCALLTYPE requestUri(WebResourceRequest* self, LPWSTR* uri) {
  note(L"WebResourceRequest.get_Uri");
  *uri = taskCopy(reinterpret_cast<Request*>(self)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE requestMethod(WebResourceRequest* self, LPWSTR* method) {
  note(L"WebResourceRequest.get_Method");
  *method = taskCopy(reinterpret_cast<Request*>(self)->method);
  return S_OK;
}
const WebResourceRequestVtbl requestVtbl{UNKNOWN(WebResourceRequest), &requestUri, nullptr,
                                         &requestMethod};

struct ResourceArgs {
  WebResourceRequestedArgs face;
  Request* request;
  Response* response = nullptr;
};
HRESULT STDMETHODCALLTYPE argsRequest(WebResourceRequestedArgs* self,
                                      WebResourceRequest** request) {
  note(L"WebResourceRequestedArgs.get_Request");
  *request = &reinterpret_cast<ResourceArgs*>(self)->request->face;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE argsGetResponse(WebResourceRequestedArgs* self,
                                          WebResourceResponse** response) {
  auto* args = reinterpret_cast<ResourceArgs*>(self);
  *response = args->response ? &args->response->face : nullptr;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE argsPutResponse(WebResourceRequestedArgs* self,
                                          WebResourceResponse* response) {
  note(L"WebResourceRequestedArgs.put_Response");
  reinterpret_cast<ResourceArgs*>(self)->response = reinterpret_cast<Response*>(response);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE argsContext(WebResourceRequestedArgs*, ResourceContext* context) {
  *context = ResourceContext::all;
  return S_OK;
}
const WebResourceRequestedArgsVtbl resourceArgsVtbl{UNKNOWN(WebResourceRequestedArgs),
                                                    &argsRequest,
                                                    &argsGetResponse,
                                                    &argsPutResponse,
                                                    nullptr,
                                                    &argsContext};

// ---- The view ----

bool navigate(const std::wstring& uri);

HRESULT STDMETHODCALLTYPE viewSettings(WebView*, Settings** result) {
  note(L"WebView.get_Settings");
  *result = &settings;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewSource(WebView*, LPWSTR* uri) {
  note(L"WebView.get_Source");
  *uri = taskCopy(state.source);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewNavigate(WebView*, LPCWSTR uri) {
  note(std::wstring(L"WebView.Navigate ") + uri + L" scripts=" +
       std::to_wstring(state.scripts.size()));
  std::wstring target = uri;
  later([target] { navigate(target); });
  return S_OK;
}
template <class Handler>
HRESULT keep(Handler*& slot, Handler* handler, EventToken* token, const wchar_t* name) {
  note(std::wstring(L"WebView.add_") + name);
  handler->lpVtbl->AddRef(handler);
  slot = handler;
  token->value = 1;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewAddNavigationStarting(WebView*, NavigationStartingHandler* handler,
                                                    EventToken* token) {
  return keep(state.navigationStarting, handler, token, L"NavigationStarting");
}
HRESULT STDMETHODCALLTYPE viewAddProcessFailed(WebView*, ProcessFailedHandler* handler,
                                               EventToken* token) {
  return keep(state.processFailed, handler, token, L"ProcessFailed");
}
HRESULT STDMETHODCALLTYPE viewAddScript(WebView*, LPCWSTR script, ScriptAddedHandler* handler) {
  note(L"WebView.AddScriptToExecuteOnDocumentCreated");
  state.scripts.push_back(script);
  handler->lpVtbl->AddRef(handler);
  later([handler] {
    invoke(handler, S_OK, static_cast<LPCWSTR>(L"script-1"));
    handler->lpVtbl->Release(handler);
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewPostString(WebView*, LPCWSTR message) {
  note(std::wstring(L"WebView.PostWebMessageAsString ") + std::wstring(message).substr(0, 120));
  toPage += std::wstring(message) + L"\n";
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewAddMessage(WebView*, WebMessageReceivedHandler* handler,
                                         EventToken* token) {
  return keep(state.webMessageReceived, handler, token, L"WebMessageReceived");
}
HRESULT STDMETHODCALLTYPE viewAddNewWindow(WebView*, NewWindowRequestedHandler* handler,
                                           EventToken* token) {
  return keep(state.newWindowRequested, handler, token, L"NewWindowRequested");
}
HRESULT STDMETHODCALLTYPE viewAddResource(WebView*, WebResourceRequestedHandler* handler,
                                          EventToken* token) {
  return keep(state.webResourceRequested, handler, token, L"WebResourceRequested");
}
HRESULT STDMETHODCALLTYPE viewAddFilter(WebView*, LPCWSTR uri, ResourceContext) {
  note(std::wstring(L"WebView.AddWebResourceRequestedFilter ") + uri);
  state.filters.push_back(uri);
  return S_OK;
}

WebViewVtbl makeViewVtbl() {
  WebViewVtbl vtbl{};
  vtbl.QueryInterface = &queryInterface<WebView>;
  vtbl.AddRef = &addRef<WebView>;
  vtbl.Release = &release<WebView>;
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
const WebViewVtbl viewVtbl = makeViewVtbl();
WebView view{&viewVtbl};

void playPage();

bool navigate(const std::wstring& uri) {
  NavigationArgs args{{&navigationVtbl}, uri};
  invoke(state.navigationStarting, &view, &args.face);
  if (args.cancel) return false;
  state.source = uri;
  if (uri.ends_with(L"/index.html")) playPage();
  return true;
}

// ---- The controller and the environment ----

HRESULT STDMETHODCALLTYPE controllerGetVisible(Controller*, BOOL* visible) {
  note(L"Controller.get_IsVisible");
  *visible = state.visible;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controllerPutVisible(Controller*, BOOL visible) {
  note(L"Controller.put_IsVisible");
  state.visible = visible;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controllerGetBounds(Controller*, RECT* bounds) {
  note(L"Controller.get_Bounds");
  *bounds = state.bounds;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controllerPutBounds(Controller*, RECT bounds) {
  note(L"Controller.put_Bounds " + std::to_wstring(bounds.right - bounds.left) + L"x" +
       std::to_wstring(bounds.bottom - bounds.top));
  state.bounds = bounds;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controllerMoveFocus(Controller*, MoveFocusReason) {
  note(L"Controller.MoveFocus");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controllerNotify(Controller*) {
  note(L"Controller.NotifyParentWindowPositionChanged");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controllerClose(Controller*) {
  note(L"Controller.Close");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controllerView(Controller*, WebView** result) {
  note(L"Controller.get_CoreWebView2");
  *result = &view;
  return S_OK;
}
ControllerVtbl makeControllerVtbl() {
  ControllerVtbl vtbl{};
  vtbl.QueryInterface = &queryInterface<Controller>;
  vtbl.AddRef = &addRef<Controller>;
  vtbl.Release = &release<Controller>;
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
Controller controller{&controllerVtbl};

HRESULT STDMETHODCALLTYPE environmentCreateController(Environment*, HWND,
                                                      ControllerCompletedHandler* handler) {
  note(L"Environment.CreateCoreWebView2Controller");
  handler->lpVtbl->AddRef(handler);
  later([handler] {
    invoke(handler, S_OK, &controller);
    handler->lpVtbl->Release(handler);
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE environmentCreateResponse(Environment*, IStream* content, int status,
                                                    LPCWSTR reason, LPCWSTR headers,
                                                    WebResourceResponse** response) {
  note(L"Environment.CreateWebResourceResponse");
  auto* made = new Response{
      {&responseVtbl}, content, status, reason ? reason : L"", headers ? headers : L""};
  if (content) content->AddRef();
  *response = &made->face;
  return S_OK;
}
const EnvironmentVtbl environmentVtbl{UNKNOWN(Environment), &environmentCreateController,
                                      &environmentCreateResponse};
Environment environment{&environmentVtbl};

// ---- The page played from a script ----

struct Step {
  enum { send, wait, file, tray, shown, trayLast, post } kind;
  std::wstring text;
};
std::vector<Step> steps;
std::size_t nextStep = 0;
std::size_t seenToPage = 0;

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

void CALLBACK readOpenMenu(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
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

int serve(LPCWSTR uri, LPCWSTR method, std::wstring& headers, std::string& body);

void playPage() {
  std::wstring headers;
  std::string body;
  const int status = serve(state.source.c_str(), L"GET", headers, body);
  note(L"Page.Served " + std::to_wstring(status) + L" bytes=" + std::to_wstring(body.size()) +
       (headers.find(L"Content-Security-Policy: default-src 'self'") != std::wstring::npos
            ? L" policy"
            : L" no-policy"));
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
    if (line.starts_with("post ")) steps.push_back({Step::post, widen(line.substr(5))});
  }
  SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR timer, DWORD) {
    while (nextStep < steps.size()) {
      const Step& step = steps[nextStep];
      if (step.kind == Step::tray) {
        // A right click on the program's own icon; the menu is read once it is open, and
        // read again on a later tick while it does not show what the step waits for.
        HWND tray = programTray();
        if (!tray || readingTray) return;
        readingTray = true;
        SetTimer(nullptr, 0, 200, readOpenMenu);
        PostMessageW(tray, WM_APP + 1, 0, MAKELPARAM(WM_CONTEXTMENU, 1));
        return;
      }
      if (step.kind == Step::trayLast) {
        // The program's own tray, as a right click and the menu's last entry chosen.
        HWND tray = programTray();
        if (!tray) return;
        note(L"Page.TrayLast");
        ++nextStep;
        SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR picker, DWORD) {
          KillTimer(nullptr, picker);
          if (HWND menu = FindWindowW(L"#32768", nullptr)) {
            PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
            PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
          }
        });
        PostMessageW(tray, WM_APP + 1, 0, MAKELPARAM(WM_CONTEXTMENU, 1));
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
        note(L"Page.Shown " + std::to_wstring(outer.left) + L" " + std::to_wstring(outer.top) +
             L" " + std::to_wstring(outer.right - outer.left) + L" " +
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
        MessageArgs args{{&messageVtbl}, state.source, text};
        ++nextStep;
        invoke(state.webMessageReceived, &view, &args.face);
        continue;
      }
      ++nextStep;
    }
    KillTimer(nullptr, timer);
  });
}

int serve(LPCWSTR uri, LPCWSTR method, std::wstring& headers, std::string& body) {
  Request request{{&requestVtbl}, uri, method};
  ResourceArgs args{{&resourceArgsVtbl}, &request};
  invoke(state.webResourceRequested, &view, &args.face);
  if (!args.response) return 0;
  Response* response = args.response;
  headers = response->headers;
  body.clear();
  if (response->content) {
    LARGE_INTEGER start{};
    response->content->Seek(start, STREAM_SEEK_SET, nullptr);
    char chunk[4096];
    ULONG read = 0;
    while (SUCCEEDED(response->content->Read(chunk, sizeof(chunk), &read)) && read > 0)
      body.append(chunk, read);
  }
  return response->status;
}

// What the program's own resources made of it: the version it carries and the DPI awareness
// its manifest asked for.
void noteProgram() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring version = L"(none)";
  DWORD ignored = 0;
  std::vector<BYTE> info(GetFileVersionInfoSizeW(path, &ignored));
  wchar_t* text = nullptr;
  UINT length = 0;
  if (!info.empty() && GetFileVersionInfoW(path, 0, static_cast<DWORD>(info.size()), info.data()) &&
      VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                     reinterpret_cast<void**>(&text), &length) &&
      text)
    version = text;
  const DPI_AWARENESS awareness =
      GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext());
  note(L"Page.Program version=" + version + L" dpi-awareness=" +
       (awareness == DPI_AWARENESS_PER_MONITOR_AWARE
            ? L"per-monitor"
            : std::to_wstring(static_cast<int>(awareness))));
}

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(BOOL first, int runtimeType, PCWSTR userDataFolder,
                                                IUnknown*, EnvironmentCompletedHandler* handler) {
  note(L"CreateWebViewEnvironmentWithOptionsInternal " + std::to_wstring(first) + L" " +
       std::to_wstring(runtimeType) + L" " + (userDataFolder ? userDataFolder : L"(none)"));
  noteProgram();
  handler->lpVtbl->AddRef(handler);
  later([handler] {
    invoke(handler, S_OK, &environment);
    handler->lpVtbl->Release(handler);
  });
  return S_OK;
}

// What the host called so far, one line per call.
__declspec(dllexport) int StandInLog(wchar_t* out, int capacity) {
  std::lock_guard lock(logMutex);
  const int needed = static_cast<int>(logText.size()) + 1;
  if (out && capacity >= needed) wcscpy(out, logText.c_str());
  return needed;
}

// The page asks for `uri`; the host's answer comes back as status, headers and body.
__declspec(dllexport) int StandInRequest(LPCWSTR uri, LPCWSTR method, wchar_t* headers,
                                         int headersCapacity, char* body, int* bodySize) {
  bool filtered = false;
  for (const std::wstring& filter : state.filters)
    if (filter.ends_with(L"*") &&
        std::wstring_view(uri).starts_with(std::wstring_view(filter).substr(0, filter.size() - 1)))
      filtered = true;
  if (!filtered) return -1;
  Request request{{&requestVtbl}, uri, method};
  ResourceArgs args{{&resourceArgsVtbl}, &request};
  invoke(state.webResourceRequested, &view, &args.face);
  if (!args.response) return 0;
  Response* response = args.response;
  if (static_cast<int>(response->headers.size()) < headersCapacity)
    wcscpy(headers, response->headers.c_str());
  ULONG read = 0;
  if (response->content) {
    LARGE_INTEGER start{};
    response->content->Seek(start, STREAM_SEEK_SET, nullptr);
    response->content->Read(body, static_cast<ULONG>(*bodySize), &read);
  }
  *bodySize = static_cast<int>(read);
  return response->status;
}

__declspec(dllexport) void StandInPageMessage(LPCWSTR source, LPCWSTR text) {
  MessageArgs args{{&messageVtbl}, source, text};
  invoke(state.webMessageReceived, &view, &args.face);
}

// Whether the host kept the new window from opening.
__declspec(dllexport) BOOL StandInNewWindow(LPCWSTR uri) {
  NewWindowArgs args{{&newWindowVtbl}, uri};
  invoke(state.newWindowRequested, &view, &args.face);
  return args.handled;
}

// Whether the navigation went ahead.
__declspec(dllexport) BOOL StandInNavigate(LPCWSTR uri) {
  return navigate(uri);
}

__declspec(dllexport) void StandInProcessFailed(int kind) {
  FailedArgs args{{&failedVtbl}, static_cast<ProcessFailedKind>(kind)};
  invoke(state.processFailed, &view, &args.face);
}

__declspec(dllexport) void StandInScript(int index, wchar_t* out, int capacity) {
  out[0] = L'\0';
  if (index < static_cast<int>(state.scripts.size()) &&
      static_cast<int>(state.scripts[index].size()) < capacity)
    wcscpy(out, state.scripts[index].c_str());
}

}  // extern "C"
