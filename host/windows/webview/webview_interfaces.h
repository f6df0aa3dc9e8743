/*
 * Describes COM objects as plain structs holding one pointer to a table of function pointers, so a
 * call is written `object->lpVtbl->Method(object, ...)` with the object passed by hand. The
 * objects lead to one another: the entry point's handler receives an Environment, that creates a
 * Controller, the controller gives the WebView, and the view gives its Settings and takes the
 * event handlers. Handlers run the other way: the program supplies the table and the runtime calls
 * Invoke. The interface ids serve QueryInterface and the making of handlers, and must be paired by
 * hand with the matching struct.
 */
#pragma once

// Our own declarations of the web view runtime's COM interfaces, as C-style vtables: only
// the slots this program calls are typed, every other slot is a reserved pointer so that the
// typed ones sit where the runtime puts them. The runtime's interfaces never change once
// shipped, but a slot off by one silently calls another method, so every typed slot is
// checked below against the slot table. Shared by the program and the stand-in runtime its
// tests load.

#include <windows.h>

#include <objidl.h>

#include <cstddef>

namespace zelk::host::windows::webview {

struct EventToken {
  __int64 value;
};

enum class ResourceContext : int { all = 0 };
enum class MoveFocusReason : int { programmatic = 0 };
// The kinds that end or hang the page; newer runtimes report further kinds (frame renderers,
// utility, sandbox helper and GPU processes, from 3 on) that they recover from by themselves.
enum class ProcessFailedKind : int { browserExited = 0, renderExited = 1, renderUnresponsive = 2 };

// Alpha comes first, so an initialiser lists it before the colours: {255, 0, 0, 0} is opaque
// black.
struct Color {
  BYTE a, r, g, b;
};

// The slot number becomes part of the member's name, so using one twice in a table does not
// compile. A number left out is caught by the offset check of a typed slot after it.
#define ZELK_RESERVED(n) void* reserved##n
// Slots 0 to 2, in the order COM fixes for them, which makes 3 the first slot of an interface's
// own methods. The last member has no semicolon, so the line that uses the macro supplies it.
#define ZELK_IUNKNOWN(Self)                                                           \
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self * self, REFIID iid, void** object); \
  ULONG(STDMETHODCALLTYPE* AddRef)(Self * self);                                      \
  ULONG(STDMETHODCALLTYPE* Release)(Self * self)

struct Environment;
struct Controller;
struct WebView;
struct Settings;
struct WebResourceRequestedArgs;
struct WebResourceRequest;
struct WebResourceResponse;
struct WebMessageReceivedArgs;
struct NewWindowRequestedArgs;
struct NavigationStartingArgs;
struct ProcessFailedArgs;

// Completion and event handlers: IUnknown and one Invoke.
template <class... Args>
struct HandlerOf {
  // Invoke is at slot 3. The pack becomes its parameters: HandlerOf<HRESULT, LPCWSTR> gives
  // Invoke(self, HRESULT, LPCWSTR). The types have to match the runtime's callback exactly,
  // because the runtime calls through this table without seeing the C++ type.
  struct Vtbl {
    ZELK_IUNKNOWN(HandlerOf);
    HRESULT(STDMETHODCALLTYPE* Invoke)(HandlerOf* self, Args... args);
  };
  // Must stay at the start of a handler object: the runtime reads the table's address from there.
  // Whatever an implementation keeps for itself comes after it.
  const Vtbl* lpVtbl;
};

using EnvironmentCompletedHandler = HandlerOf<HRESULT, Environment*>;
using ControllerCompletedHandler = HandlerOf<HRESULT, Controller*>;
using ScriptAddedHandler = HandlerOf<HRESULT, LPCWSTR>;
using WebResourceRequestedHandler = HandlerOf<WebView*, WebResourceRequestedArgs*>;
using WebMessageReceivedHandler = HandlerOf<WebView*, WebMessageReceivedArgs*>;
using NewWindowRequestedHandler = HandlerOf<WebView*, NewWindowRequestedArgs*>;
using NavigationStartingHandler = HandlerOf<WebView*, NavigationStartingArgs*>;
using ProcessFailedHandler = HandlerOf<WebView*, ProcessFailedArgs*>;

// Ends at the last slot needed here, although the runtime's table may go on. That works for a
// table read through a pointer the runtime gave; it must not be copied or measured with sizeof.
struct EnvironmentVtbl {
  ZELK_IUNKNOWN(Environment);
  // The return value says only whether the request was taken; the controller, or the reason for
  // its absence, arrives later in the handler.
  HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)
  (Environment* self, HWND parent, ControllerCompletedHandler* handler);
  HRESULT(STDMETHODCALLTYPE* CreateWebResourceResponse)
  (Environment* self, IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
   WebResourceResponse** response);
};
struct Environment {
  const EnvironmentVtbl* lpVtbl;
};

// The view's side towards its window: visibility, place, focus and closing. Reserved runs count as
// well: 7 to 11 take five slots, which puts MoveFocus at 12, byte offset 96 with 8-byte pointers.
struct ControllerVtbl {
  ZELK_IUNKNOWN(Controller);
  HRESULT(STDMETHODCALLTYPE* get_IsVisible)(Controller* self, BOOL* visible);
  HRESULT(STDMETHODCALLTYPE* put_IsVisible)(Controller* self, BOOL visible);
  HRESULT(STDMETHODCALLTYPE* get_Bounds)(Controller* self, RECT* bounds);
  HRESULT(STDMETHODCALLTYPE* put_Bounds)(Controller* self, RECT bounds);
  ZELK_RESERVED(7);
  ZELK_RESERVED(8);
  ZELK_RESERVED(9);
  ZELK_RESERVED(10);
  ZELK_RESERVED(11);
  HRESULT(STDMETHODCALLTYPE* MoveFocus)(Controller* self, MoveFocusReason reason);
  ZELK_RESERVED(13);
  ZELK_RESERVED(14);
  ZELK_RESERVED(15);
  ZELK_RESERVED(16);
  ZELK_RESERVED(17);
  ZELK_RESERVED(18);
  ZELK_RESERVED(19);
  ZELK_RESERVED(20);
  ZELK_RESERVED(21);
  ZELK_RESERVED(22);
  // Called after the parent window moves: the view's bounds are relative to the parent and stay
  // the same then, while dialogs and accessibility depend on the screen position.
  HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(Controller* self);
  // Shuts the view down, which is more than dropping a reference. Call it before the parent window
  // is destroyed and release the pointers after it, the order the self-test uses.
  HRESULT(STDMETHODCALLTYPE* Close)(Controller* self);
  HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(Controller* self, WebView** view);
};
struct Controller {
  const ControllerVtbl* lpVtbl;
};

struct WebViewVtbl {
  ZELK_IUNKNOWN(WebView);
  HRESULT(STDMETHODCALLTYPE* get_Settings)(WebView* self, Settings** settings);
  // Text returned through an LPWSTR* is allocated by the runtime and belongs to the caller, who
  // frees it with CoTaskMemFree. The same holds for the text getters of the other interfaces here.
  HRESULT(STDMETHODCALLTYPE* get_Source)(WebView* self, LPWSTR* uri);
  HRESULT(STDMETHODCALLTYPE* Navigate)(WebView* self, LPCWSTR uri);
  ZELK_RESERVED(6);
  HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)
  (WebView* self, NavigationStartingHandler* handler, EventToken* token);
  ZELK_RESERVED(8);
  ZELK_RESERVED(9);
  ZELK_RESERVED(10);
  ZELK_RESERVED(11);
  ZELK_RESERVED(12);
  ZELK_RESERVED(13);
  ZELK_RESERVED(14);
  ZELK_RESERVED(15);
  ZELK_RESERVED(16);
  ZELK_RESERVED(17);
  ZELK_RESERVED(18);
  ZELK_RESERVED(19);
  ZELK_RESERVED(20);
  ZELK_RESERVED(21);
  ZELK_RESERVED(22);
  ZELK_RESERVED(23);
  ZELK_RESERVED(24);
  HRESULT(STDMETHODCALLTYPE* add_ProcessFailed)
  (WebView* self, ProcessFailedHandler* handler, EventToken* token);
  ZELK_RESERVED(26);
  // The script runs in each new document before the page's own scripts, so it has to be added
  // before the Navigate it should apply to.
  HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)
  (WebView* self, LPCWSTR script, ScriptAddedHandler* handler);
  ZELK_RESERVED(28);
  ZELK_RESERVED(29);
  ZELK_RESERVED(30);
  ZELK_RESERVED(31);
  ZELK_RESERVED(32);
  HRESULT(STDMETHODCALLTYPE* PostWebMessageAsString)(WebView* self, LPCWSTR message);
  HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)
  (WebView* self, WebMessageReceivedHandler* handler, EventToken* token);
  ZELK_RESERVED(35);
  ZELK_RESERVED(36);
  ZELK_RESERVED(37);
  ZELK_RESERVED(38);
  ZELK_RESERVED(39);
  ZELK_RESERVED(40);
  ZELK_RESERVED(41);
  ZELK_RESERVED(42);
  ZELK_RESERVED(43);
  HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)
  (WebView* self, NewWindowRequestedHandler* handler, EventToken* token);
  ZELK_RESERVED(45);
  ZELK_RESERVED(46);
  ZELK_RESERVED(47);
  ZELK_RESERVED(48);
  ZELK_RESERVED(49);
  ZELK_RESERVED(50);
  ZELK_RESERVED(51);
  ZELK_RESERVED(52);
  ZELK_RESERVED(53);
  ZELK_RESERVED(54);
  // Raised only for addresses that match a filter added through slot 57; a handler without a
  // filter hears nothing.
  HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)
  (WebView* self, WebResourceRequestedHandler* handler, EventToken* token);
  ZELK_RESERVED(56);
  HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)
  (WebView* self, LPCWSTR uri, ResourceContext context);
};
struct WebView {
  const WebViewVtbl* lpVtbl;
};

// Settings, Settings2 and Settings3 in one: each later interface extends the one before.
struct SettingsVtbl {
  ZELK_IUNKNOWN(Settings);
  // Getters take the odd slots and setters the even ones, from 3 to 24: get_IsZoomControlEnabled
  // is 17 and its setter 18.
  HRESULT(STDMETHODCALLTYPE* get_IsScriptEnabled)(Settings* self, BOOL* value);
  HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(Settings* self, BOOL value);
  HRESULT(STDMETHODCALLTYPE* get_IsWebMessageEnabled)(Settings* self, BOOL* value);
  HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(Settings* self, BOOL value);
  HRESULT(STDMETHODCALLTYPE* get_AreDefaultScriptDialogsEnabled)(Settings* self, BOOL* value);
  HRESULT(STDMETHODCALLTYPE* put_AreDefaultScriptDialogsEnabled)(Settings* self, BOOL value);
  HRESULT(STDMETHODCALLTYPE* get_IsStatusBarEnabled)(Settings* self, BOOL* value);
  HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(Settings* self, BOOL value);
  HRESULT(STDMETHODCALLTYPE* get_AreDevToolsEnabled)(Settings* self, BOOL* value);
  HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(Settings* self, BOOL value);
  HRESULT(STDMETHODCALLTYPE* get_AreDefaultContextMenusEnabled)(Settings* self, BOOL* value);
  HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(Settings* self, BOOL value);
  HRESULT(STDMETHODCALLTYPE* get_AreHostObjectsAllowed)(Settings* self, BOOL* value);
  HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(Settings* self, BOOL value);
  HRESULT(STDMETHODCALLTYPE* get_IsZoomControlEnabled)(Settings* self, BOOL* value);
  HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(Settings* self, BOOL value);
  HRESULT(STDMETHODCALLTYPE* get_IsBuiltInErrorPageEnabled)(Settings* self, BOOL* value);
  HRESULT(STDMETHODCALLTYPE* put_IsBuiltInErrorPageEnabled)(Settings* self, BOOL value);
  // From here on the slots belong to Settings2 and later. A pointer from get_Settings has to go
  // through QueryInterface with settings2Iid or settings3Iid first, because the table of an older
  // runtime may end at slot 20.
  HRESULT(STDMETHODCALLTYPE* get_UserAgent)(Settings* self, LPWSTR* value);
  HRESULT(STDMETHODCALLTYPE* put_UserAgent)(Settings* self, LPCWSTR value);
  // Slots 23 and 24 need settings3Iid. A pointer granted for that id also serves the earlier
  // slots, which is how the self-test reaches the user agent.
  HRESULT(STDMETHODCALLTYPE* get_AreBrowserAcceleratorKeysEnabled)(Settings* self, BOOL* value);
  HRESULT(STDMETHODCALLTYPE* put_AreBrowserAcceleratorKeysEnabled)(Settings* self, BOOL value);
};
struct Settings {
  const SettingsVtbl* lpVtbl;
};

// Belongs to one requested address. A handler that sets no response leaves the request to the
// runtime's normal loading; put_Response answers it in place of the network.
struct WebResourceRequestedArgsVtbl {
  ZELK_IUNKNOWN(WebResourceRequestedArgs);
  HRESULT(STDMETHODCALLTYPE* get_Request)
  (WebResourceRequestedArgs* self, WebResourceRequest** request);
  HRESULT(STDMETHODCALLTYPE* get_Response)
  (WebResourceRequestedArgs* self, WebResourceResponse** response);
  HRESULT(STDMETHODCALLTYPE* put_Response)
  (WebResourceRequestedArgs* self, WebResourceResponse* response);
  ZELK_RESERVED(6);
  HRESULT(STDMETHODCALLTYPE* get_ResourceContext)
  (WebResourceRequestedArgs* self, ResourceContext* context);
};
struct WebResourceRequestedArgs {
  const WebResourceRequestedArgsVtbl* lpVtbl;
};

struct WebResourceRequestVtbl {
  ZELK_IUNKNOWN(WebResourceRequest);
  HRESULT(STDMETHODCALLTYPE* get_Uri)(WebResourceRequest* self, LPWSTR* uri);
  ZELK_RESERVED(4);
  HRESULT(STDMETHODCALLTYPE* get_Method)(WebResourceRequest* self, LPWSTR* method);
};
struct WebResourceRequest {
  const WebResourceRequestVtbl* lpVtbl;
};

// With only IUnknown typed, a response can be passed to put_Response and released, but not read or
// changed after its creation.
struct WebResourceResponseVtbl {
  ZELK_IUNKNOWN(WebResourceResponse);
};
struct WebResourceResponse {
  const WebResourceResponseVtbl* lpVtbl;
};

struct WebMessageReceivedArgsVtbl {
  ZELK_IUNKNOWN(WebMessageReceivedArgs);
  HRESULT(STDMETHODCALLTYPE* get_Source)(WebMessageReceivedArgs* self, LPWSTR* source);
  HRESULT(STDMETHODCALLTYPE* get_WebMessageAsJson)(WebMessageReceivedArgs* self, LPWSTR* json);
  // Succeeds only for a message the page posted as a string; get_WebMessageAsJson covers other
  // values too.
  HRESULT(STDMETHODCALLTYPE* TryGetWebMessageAsString)
  (WebMessageReceivedArgs* self, LPWSTR* text);
};
struct WebMessageReceivedArgs {
  const WebMessageReceivedArgsVtbl* lpVtbl;
};

struct NewWindowRequestedArgsVtbl {
  ZELK_IUNKNOWN(NewWindowRequestedArgs);
  HRESULT(STDMETHODCALLTYPE* get_Uri)(NewWindowRequestedArgs* self, LPWSTR* uri);
  ZELK_RESERVED(4);
  ZELK_RESERVED(5);
  // Here the setter comes before its getter, 6 and then 7, the reverse of the pairs in the other
  // tables. Putting them in the usual order would fail the check of slot 6. Setting TRUE keeps the
  // runtime from opening a window of its own.
  HRESULT(STDMETHODCALLTYPE* put_Handled)(NewWindowRequestedArgs* self, BOOL handled);
  HRESULT(STDMETHODCALLTYPE* get_Handled)(NewWindowRequestedArgs* self, BOOL* handled);
  HRESULT(STDMETHODCALLTYPE* get_IsUserInitiated)(NewWindowRequestedArgs* self, BOOL* user);
};
struct NewWindowRequestedArgs {
  const NewWindowRequestedArgsVtbl* lpVtbl;
};

struct NavigationStartingArgsVtbl {
  ZELK_IUNKNOWN(NavigationStartingArgs);
  HRESULT(STDMETHODCALLTYPE* get_Uri)(NavigationStartingArgs* self, LPWSTR* uri);
  HRESULT(STDMETHODCALLTYPE* get_IsUserInitiated)(NavigationStartingArgs* self, BOOL* user);
  ZELK_RESERVED(5);
  ZELK_RESERVED(6);
  HRESULT(STDMETHODCALLTYPE* get_Cancel)(NavigationStartingArgs* self, BOOL* cancel);
  HRESULT(STDMETHODCALLTYPE* put_Cancel)(NavigationStartingArgs* self, BOOL cancel);
};
struct NavigationStartingArgs {
  const NavigationStartingArgsVtbl* lpVtbl;
};

// The kind may be a number without a name in ProcessFailedKind. The enum's fixed int base can
// still hold it, so a switch over it needs a default.
struct ProcessFailedArgsVtbl {
  ZELK_IUNKNOWN(ProcessFailedArgs);
  HRESULT(STDMETHODCALLTYPE* get_ProcessFailedKind)
  (ProcessFailedArgs* self, ProcessFailedKind* kind);
};
struct ProcessFailedArgs {
  const ProcessFailedArgsVtbl* lpVtbl;
};

#undef ZELK_IUNKNOWN
#undef ZELK_RESERVED

// The slot table: a typed member that is not where the runtime has it fails the build.
#define ZELK_SLOT(Vtbl, member, slot) \
  static_assert(offsetof(Vtbl, member) == (slot) * sizeof(void*), #Vtbl "::" #member)
// Each check multiplies the slot by the pointer size, so it also covers the number of members
// before it, reserved ones included. Only positions are compared: the parameter list of a typed
// slot has to be kept equal to the runtime's by hand.
ZELK_SLOT(EnvironmentVtbl, CreateCoreWebView2Controller, 3);
ZELK_SLOT(EnvironmentVtbl, CreateWebResourceResponse, 4);
ZELK_SLOT(ControllerVtbl, get_IsVisible, 3);
ZELK_SLOT(ControllerVtbl, put_IsVisible, 4);
ZELK_SLOT(ControllerVtbl, get_Bounds, 5);
ZELK_SLOT(ControllerVtbl, put_Bounds, 6);
ZELK_SLOT(ControllerVtbl, MoveFocus, 12);
ZELK_SLOT(ControllerVtbl, NotifyParentWindowPositionChanged, 23);
ZELK_SLOT(ControllerVtbl, Close, 24);
ZELK_SLOT(ControllerVtbl, get_CoreWebView2, 25);
ZELK_SLOT(WebViewVtbl, get_Settings, 3);
ZELK_SLOT(WebViewVtbl, get_Source, 4);
ZELK_SLOT(WebViewVtbl, Navigate, 5);
ZELK_SLOT(WebViewVtbl, add_NavigationStarting, 7);
ZELK_SLOT(WebViewVtbl, add_ProcessFailed, 25);
ZELK_SLOT(WebViewVtbl, AddScriptToExecuteOnDocumentCreated, 27);
ZELK_SLOT(WebViewVtbl, PostWebMessageAsString, 33);
ZELK_SLOT(WebViewVtbl, add_WebMessageReceived, 34);
ZELK_SLOT(WebViewVtbl, add_NewWindowRequested, 44);
ZELK_SLOT(WebViewVtbl, add_WebResourceRequested, 55);
ZELK_SLOT(WebViewVtbl, AddWebResourceRequestedFilter, 57);
ZELK_SLOT(SettingsVtbl, put_IsScriptEnabled, 4);
ZELK_SLOT(SettingsVtbl, put_IsWebMessageEnabled, 6);
ZELK_SLOT(SettingsVtbl, put_AreDefaultScriptDialogsEnabled, 8);
ZELK_SLOT(SettingsVtbl, get_IsStatusBarEnabled, 9);
ZELK_SLOT(SettingsVtbl, put_IsStatusBarEnabled, 10);
ZELK_SLOT(SettingsVtbl, get_AreDevToolsEnabled, 11);
ZELK_SLOT(SettingsVtbl, put_AreDevToolsEnabled, 12);
ZELK_SLOT(SettingsVtbl, put_AreDefaultContextMenusEnabled, 14);
ZELK_SLOT(SettingsVtbl, put_AreHostObjectsAllowed, 16);
ZELK_SLOT(SettingsVtbl, get_IsZoomControlEnabled, 17);
ZELK_SLOT(SettingsVtbl, put_IsZoomControlEnabled, 18);
ZELK_SLOT(SettingsVtbl, put_IsBuiltInErrorPageEnabled, 20);
ZELK_SLOT(SettingsVtbl, get_UserAgent, 21);
ZELK_SLOT(SettingsVtbl, put_UserAgent, 22);
ZELK_SLOT(SettingsVtbl, get_AreBrowserAcceleratorKeysEnabled, 23);
ZELK_SLOT(SettingsVtbl, put_AreBrowserAcceleratorKeysEnabled, 24);
ZELK_SLOT(WebResourceRequestedArgsVtbl, get_Request, 3);
ZELK_SLOT(WebResourceRequestedArgsVtbl, put_Response, 5);
ZELK_SLOT(WebResourceRequestedArgsVtbl, get_ResourceContext, 7);
ZELK_SLOT(WebResourceRequestVtbl, get_Uri, 3);
ZELK_SLOT(WebResourceRequestVtbl, get_Method, 5);
ZELK_SLOT(WebMessageReceivedArgsVtbl, get_Source, 3);
ZELK_SLOT(WebMessageReceivedArgsVtbl, TryGetWebMessageAsString, 5);
ZELK_SLOT(NewWindowRequestedArgsVtbl, get_Uri, 3);
ZELK_SLOT(NewWindowRequestedArgsVtbl, put_Handled, 6);
ZELK_SLOT(NewWindowRequestedArgsVtbl, get_IsUserInitiated, 8);
ZELK_SLOT(NavigationStartingArgsVtbl, get_Uri, 3);
ZELK_SLOT(NavigationStartingArgsVtbl, put_Cancel, 8);
ZELK_SLOT(ProcessFailedArgsVtbl, get_ProcessFailedKind, 3);
#undef ZELK_SLOT

// Interface ids.
inline constexpr GUID environmentIid = {
    0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
inline constexpr GUID controllerIid = {
    0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
inline constexpr GUID webViewIid = {
    0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
inline constexpr GUID settingsIid = {
    0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
// The three settings ids go with the one Settings struct. The id that was granted decides how far
// its slots may be called: up to 20, 22 or 24.
inline constexpr GUID settings2Iid = {
    0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}};
inline constexpr GUID settings3Iid = {
    0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
inline constexpr GUID controller2Iid = {
    0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
inline constexpr GUID webResourceRequestedArgsIid = {
    0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
inline constexpr GUID webResourceRequestIid = {
    0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
inline constexpr GUID webMessageReceivedArgsIid = {
    0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
inline constexpr GUID newWindowRequestedArgsIid = {
    0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
inline constexpr GUID navigationStartingArgsIid = {
    0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
inline constexpr GUID processFailedArgsIid = {
    0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
// From here on the ids name handlers the program implements, while those ending in ArgsIid name
// objects the runtime hands to them. All are plain GUIDs, so mixing up webResourceRequestedIid and
// webResourceRequestedArgsIid still compiles.
inline constexpr GUID environmentCompletedIid = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr GUID controllerCompletedIid = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr GUID webResourceRequestedIid = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
inline constexpr GUID webMessageReceivedIid = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr GUID newWindowRequestedIid = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr GUID navigationStartingIid = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr GUID scriptAddedIid = {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
inline constexpr GUID processFailedIid = {
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};

// The engine library's entry point: (1, 0 for the installed runtime, user data folder,
// options or null, handler).
using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(BOOL, int runtimeType,
                                                           PCWSTR userDataFolder, IUnknown* options,
                                                           EnvironmentCompletedHandler* handler);
// Narrow text, because GetProcAddress takes export names as char. It belongs with the function
// type above: the cast that joins the two is not checked by the compiler.
inline constexpr char createEnvironmentExport[] = "CreateWebViewEnvironmentWithOptionsInternal";

}  // namespace zelk::host::windows::webview
