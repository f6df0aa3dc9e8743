#pragma once

// The two later view interfaces that let a hidden view cost less: ICoreWebView2_3
// (TrySuspend, Resume, IsSuspended) and ICoreWebView2_19 (the memory usage target level).
// Each extends the chain of view interfaces before it, so its vtable starts at slot 0 with
// everything of ICoreWebView2 and the versions between; only the slots called are typed.
// A runtime that predates one answers E_NOINTERFACE when it is asked for.

#include "host/windows/webview/webview_interfaces.h"

namespace zelk::host::windows::webview {

enum class MemoryUsageTargetLevel : int { normal = 0, low = 1 };

struct WebView3;
struct WebView19;
// TrySuspend's completion: the result and whether the view is suspended.
using SuspendCompletedHandler = HandlerOf<HRESULT, BOOL>;

struct WebView3Vtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(WebView3* self, REFIID iid, void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(WebView3* self);
  ULONG(STDMETHODCALLTYPE* Release)(WebView3* self);
  void* reserved3to67[65];
  HRESULT(STDMETHODCALLTYPE* TrySuspend)(WebView3* self, SuspendCompletedHandler* handler);
  HRESULT(STDMETHODCALLTYPE* Resume)(WebView3* self);
  HRESULT(STDMETHODCALLTYPE* get_IsSuspended)(WebView3* self, BOOL* suspended);
};
struct WebView3 {
  const WebView3Vtbl* lpVtbl;
};

struct WebView19Vtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(WebView19* self, REFIID iid, void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(WebView19* self);
  ULONG(STDMETHODCALLTYPE* Release)(WebView19* self);
  void* reserved3to118[116];
  HRESULT(STDMETHODCALLTYPE* get_MemoryUsageTargetLevel)
  (WebView19* self, MemoryUsageTargetLevel* level);
  HRESULT(STDMETHODCALLTYPE* put_MemoryUsageTargetLevel)
  (WebView19* self, MemoryUsageTargetLevel level);
};
struct WebView19 {
  const WebView19Vtbl* lpVtbl;
};

static_assert(offsetof(WebView3Vtbl, TrySuspend) == 68 * sizeof(void*));
static_assert(offsetof(WebView3Vtbl, Resume) == 69 * sizeof(void*));
static_assert(offsetof(WebView3Vtbl, get_IsSuspended) == 70 * sizeof(void*));
static_assert(offsetof(WebView19Vtbl, get_MemoryUsageTargetLevel) == 119 * sizeof(void*));
static_assert(offsetof(WebView19Vtbl, put_MemoryUsageTargetLevel) == 120 * sizeof(void*));

inline constexpr GUID webView3Iid = {
    0xa0d6df20, 0x3b92, 0x416d, {0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57}};
inline constexpr GUID webView19Iid = {
    0x6921f954, 0x79b0, 0x437f, {0xa9, 0x97, 0xc8, 0x58, 0x11, 0x89, 0x7c, 0x68}};
inline constexpr GUID suspendCompletedIid = {
    0x00f206a7, 0x9d17, 0x4605, {0x91, 0xf6, 0x4e, 0x8e, 0x4d, 0xe1, 0x92, 0xe3}};

}  // namespace zelk::host::windows::webview
