#pragma once
// A refusal that the service answers with an HTTP status and {"error":{"code","message"}}.
#include <stdexcept>
#include <string>

namespace zelk::service {

class ApiFailure : public std::runtime_error {
 public:
  ApiFailure(int status, std::string code, const std::string& message)
      : std::runtime_error(message), status_(status), code_(std::move(code)) {}
  int status() const { return status_; }
  const std::string& code() const { return code_; }

 private:
  int status_;
  std::string code_;
};

inline ApiFailure invalidRequest(const std::string& message) {
  return ApiFailure(400, "VALIDATION_ERROR", message);
}

}  // namespace zelk::service
