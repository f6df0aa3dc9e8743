// What a hidden view costs: at once it stops drawing (put_IsVisible(FALSE)), and once the
// window has stayed hidden for the grace time its page is suspended like a sleeping browser
// tab and the runtime is asked to use less memory. The runtime refuses TrySuspend while the
// view is visible, so the order matters, and it is reversed before the window shows.
#include "host/windows/webview/page_view.h"
#include "host/windows/webview/suspend_interfaces.h"

#include <algorithm>

namespace zelk::host::windows::webview {
namespace {

// The later interface `T` of the view, or none where the runtime predates it.
template <class T>
ComRef<T> later(WebView* view, const GUID& iid) {
  ComRef<T> found;
  if (FAILED(view->lpVtbl->QueryInterface(view, iid, reinterpret_cast<void**>(found.out()))))
    return ComRef<T>();
  return found;
}

}  // namespace

void PageView::hidden(std::chrono::milliseconds grace) {
  hidden_ = true;
  grace_ = grace;
  applyVisibility();
}

void PageView::viewMade() {
  suspendAsked_ = false;
  lowered_ = false;
  applyVisibility();
}

void PageView::shown() {
  hidden_ = false;
  ++hiding_;
  if (!view_) return;
  if (lowered_) {
    if (auto view19 = later<WebView19>(view_.get(), webView19Iid))
      view19->lpVtbl->put_MemoryUsageTargetLevel(view19.get(), MemoryUsageTargetLevel::normal);
    lowered_ = false;
  }
  if (suspendAsked_) {
    if (auto view3 = later<WebView3>(view_.get(), webView3Iid)) view3->lpVtbl->Resume(view3.get());
    suspendAsked_ = false;
  }
  applyVisibility();
}

void PageView::applyVisibility() {
  if (!controller_) return;  // applied once the controller is made
  controller_->lpVtbl->put_IsVisible(controller_.get(), hidden_ ? FALSE : TRUE);
  if (!hidden_) return;
  // A zero delay would run at once; the grace time is never shorter than a tick.
  const auto delay = static_cast<UINT>(std::max<std::chrono::milliseconds::rep>(1, grace_.count()));
  post(
      [this, round = ++hiding_] {
        if (round == hiding_) suspend();
      },
      delay);
}

void PageView::suspend() {
  if (!hidden_ || !view_) return;
  if (auto view3 = later<WebView3>(view_.get(), webView3Iid)) {
    // Nothing waits on the answer: a refusal leaves the page running, merely hidden.
    auto* done =
        ComHandler<HRESULT, BOOL>::make(suspendCompletedIid, [](HRESULT, BOOL) { return S_OK; });
    if (done) {
      suspendAsked_ = SUCCEEDED(view3->lpVtbl->TrySuspend(view3.get(), done));
      done->lpVtbl->Release(done);
    }
  }
  if (auto view19 = later<WebView19>(view_.get(), webView19Iid))
    lowered_ = SUCCEEDED(
        view19->lpVtbl->put_MemoryUsageTargetLevel(view19.get(), MemoryUsageTargetLevel::low));
}

}  // namespace zelk::host::windows::webview
