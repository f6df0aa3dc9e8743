/*
 * Builds the service and network errors; the standard base class holds the text that message()
 * returns.
 */
#include "client/errors.h"

#include <boost/json/value.hpp>

#include <utility>

namespace zelk::client {

ApiError::ApiError(int status, std::string code, std::string message,
                   std::shared_ptr<const boost::json::value> body)
    : std::runtime_error(std::move(message)),
      status_(status),
      code_(std::move(code)),
      body_(std::move(body)) {}

const boost::json::value& ApiError::body() const noexcept {
  // Static, so the returned reference outlives the call when the error has no body.
  static const boost::json::value null;
  return body_ ? *body_ : null;
}

NetworkError::NetworkError(std::string cause)
    : std::runtime_error(std::string(text)), cause_(std::move(cause)) {}

}  // namespace zelk::client
