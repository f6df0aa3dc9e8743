#include "host/common/content_security_policy.h"

namespace zelk::host {

std::string contentSecurityPolicy(const std::vector<std::string>& channelOrigins) {
  std::string connect = "connect-src 'self'";
  for (const auto& origin : channelOrigins) connect += " " + origin;
  // The page may reach the local development service over plain HTTP, anything else
  // only over HTTPS.
  connect += " http://localhost:4000 https:";
  // No other page may frame the interface and steer clicks on it.
  return "default-src 'self'; "
         "img-src 'self' data:; "
         "style-src 'self' 'unsafe-inline'; "
         "font-src 'self' data:; "
         "frame-ancestors 'none'; " +
         connect;
}

}  // namespace zelk::host
