#include "host/common/content_security_policy.h"

namespace zelk::host {

std::string contentSecurityPolicy(const std::vector<std::string>& channelOrigins) {
  std::vector<std::string> sources = channelOrigins;
  // The page may reach the local development service over plain HTTP, anything else
  // only over HTTPS.
  sources.insert(sources.end(), {"http://localhost:4000", "https:"});
  return contentSecurityPolicyConnectingTo(sources);
}

std::string contentSecurityPolicyConnectingTo(const std::vector<std::string>& sources) {
  std::string connect = "connect-src 'self'";
  for (const auto& source : sources) connect += " " + source;
  // No other page may frame the interface and steer clicks on it.
  return "default-src 'self'; "
         "img-src 'self' data:; "
         "style-src 'self' 'unsafe-inline'; "
         "font-src 'self' data:; "
         "frame-ancestors 'none'; " +
         connect;
}

}  // namespace zelk::host
