#include "host/linux/page_view.h"

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

#include <cstdlib>
#include <memory>

#include "host/common/openable_address.h"
#include "host/common/page_bootstrap.h"
#include "host/linux/builtin_scheme.h"

namespace zelk::host {
namespace {

constexpr const char* messageHandler = "zelk";

// The line's marker, in place before the page's first script; the script is injected on
// the built-in origin only (the allow list below).
const std::string& bootstrap() {
  static const std::string script =
      pageBootstrapScript({.hostObject = "window.webkit && window.webkit.messageHandlers.zelk"});
  return script;
}

// Whether a link click asks for the link outside the program: the primary button without
// Meta or Alt, on a link meant for a new window (target "_blank") or with Ctrl or Shift held.
bool wantsOutside(WebKitNavigationAction* action, bool newWindow) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
    return false;
  if (webkit_navigation_action_get_mouse_button(action) != 1) return false;
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  if (modifiers & (GDK_META_MASK | GDK_SUPER_MASK | GDK_MOD1_MASK)) return false;
  return newWindow || (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK));
}

}  // namespace

WebKitWebContext* newPageContext(bool automation) {
  // The page draws a few shapes and text: painting in software saves the GPU buffers (about
  // 70 MB across the processes) and works on every display.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  // WebKit's memory pressure monitor would read the system's memory figures in a thread of
  // this process every second for the rest of the run, also while no page exists: half of
  // what a program waiting in the tray spends. The page is small, and its processes live
  // only while the window shows.
  setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", 0);
  // Nothing of the page needs to outlive the run: the engine keeps all data.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  registerBuiltinScheme(context);
  if (automation) webkit_web_context_set_automation_allowed(context, TRUE);
  return context;
}

PageView::PageView(PageViewOptions options, Callbacks callbacks)
    : callbacks_(std::move(callbacks)) {
  context_ = options.context ? WEBKIT_WEB_CONTEXT(g_object_ref(options.context))
                             : newPageContext(options.automation);
  pending_ = g_cancellable_new();

  content_ = webkit_user_content_manager_new();
  const std::string allowed = std::string(builtinOrigin) + "/*";
  const char* allowList[] = {allowed.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(bootstrap().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  g_signal_connect(content_, "script-message-received::zelk",
                   G_CALLBACK(&PageView::onScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler(content_, messageHandler);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      "enable-developer-extras", FALSE, "enable-page-cache", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "enable-html5-database", FALSE,
      "enable-html5-local-storage", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "enable-media", FALSE, "enable-webaudio", FALSE, "enable-webgl", FALSE, nullptr);

  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_, "settings",
      settings, "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr)));
  g_object_unref(settings);
  webkit_web_view_set_background_color(view_, &background_);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(&PageView::onDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&PageView::onLoadChanged), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&PageView::onWebProcessTerminated),
                   this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(&PageView::onContextMenu), this);
}

PageView::~PageView() {
  g_cancellable_cancel(pending_);
  g_object_unref(pending_);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  webkit_user_content_manager_unregister_script_message_handler(content_, messageHandler);
  // The view goes with its widget, so that the web process ends now, not with the window.
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
  g_object_unref(content_);
  g_object_unref(context_);
}

void PageView::load() {
  webkit_web_view_load_uri(view_, builtinEntryUri().c_str());
}

void PageView::reload() {
  load();
}

void PageView::send(const std::string& text) {
  // A JSON text quoted as a JSON string is a valid JavaScript string literal.
  std::string script = "window.__zelkReceive&&window.__zelkReceive(" +
                       boost::json::serialize(boost::json::string(text)) + ")";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  // Scripts run in the order sent, and the page patches its tree synchronously. The second
  // animation frame after it comes once the first has been painted and handed to this
  // process, whose answer travels behind it; a hidden page runs no frames, so this waits for
  // the window to be mapped. The scene's colour is painted behind the page from then on.
  if (awaitingTree_ && text.starts_with(R"({"type":"render")")) {
    constexpr const char* probe =
        "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));"
        "const scene = document.querySelector('.scene');"
        "return scene ? getComputedStyle(scene).getPropertyValue('--g1').trim() : '';";
    webkit_web_view_call_async_javascript_function(view_, probe, -1, nullptr, nullptr, nullptr,
                                                   pending_, &PageView::onTreePainted, this);
  }
}

void PageView::onTreePainted(GObject* view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    // Cancelled: the view is gone. Otherwise the document changed under it; the next
    // document's first tree is watched in turn.
    g_error_free(error);
    return;
  }
  auto* self = static_cast<PageView*>(data);
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    GdkRGBA colour{};
    if (text && gdk_rgba_parse(&colour, text)) self->setBackgroundColour(colour);
    g_free(text);
  }
  g_object_unref(value);
  if (!self->awaitingTree_) return;
  self->awaitingTree_ = false;
  if (self->callbacks_.drawn) self->callbacks_.drawn();
}

void PageView::setBackgroundColour(const GdkRGBA& colour) {
  background_ = colour;
  webkit_web_view_set_background_color(view_, &background_);
}

void PageView::onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                               gpointer data) {
  auto* self = static_cast<PageView*>(data);
  // Only the built-in page speaks for the interface.
  const char* uri = webkit_web_view_get_uri(self->view_);
  if (!uri || !isBuiltinUri(uri)) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  std::string message(text ? text : "");
  g_free(text);
  if (self->callbacks_.message) self->callbacks_.message(std::move(message));
}

gboolean PageView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<PageView*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;  // responses: WebKit's own handling
  const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  const bool outside = wantsOutside(action, newWindow);

  if (!newWindow && !outside && isBuiltinUri(target)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The view never leaves the built-in page and never opens a second window.
  webkit_policy_decision_ignore(decision);
  if (outside && isOpenableAddress(target) && self->callbacks_.openOutside)
    self->callbacks_.openOutside(target);
  return TRUE;
}

void PageView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<PageView*>(data);
  if (event != WEBKIT_LOAD_STARTED) return;
  self->awaitingTree_ = true;
  if (self->callbacks_.loading) self->callbacks_.loading();
}

gboolean PageView::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer data) {
  // The page holds nothing of its own: a fresh one says hello and is drawn again.
  static_cast<PageView*>(data)->load();
  return TRUE;
}

gboolean PageView::onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                 WebKitHitTestResult* hit, gpointer) {
  // Cut, copy and paste in the entries; no Back, Reload or Inspect anywhere.
  return webkit_hit_test_result_context_is_editable(hit) ? FALSE : TRUE;
}

}  // namespace zelk::host
