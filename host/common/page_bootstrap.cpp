#include "host/common/page_bootstrap.h"

namespace zelk::host {

ResponseHeaders builtinResponseHeaders(std::string_view contentType, std::string_view policy) {
  return {{"Content-Type", std::string(contentType)},
          {"Content-Security-Policy", std::string(policy)},
          {"X-Content-Type-Options", "nosniff"},
          {"Cache-Control", "no-store"}};
}

std::string pageBootstrapScript(const PageLinkHost& host) {
  std::string script = "(() => { const link = ";
  script += host.hostObject;
  script += "; if (!link";
  if (!host.origin.empty()) {
    script += " || window.location.origin !== '";
    script += host.origin;
    script += "'";
  }
  script +=
      ") return;"
      " window.__zelkHostLink = Object.freeze({ send(text) { link.postMessage(String(text)); } });";
  if (host.hostSendsEvents)
    script +=
        " link.addEventListener('message', (event) => {"
        " if (typeof window.__zelkReceive === 'function') window.__zelkReceive(event.data); });";
  script += " })();";
  return script;
}

}  // namespace zelk::host
