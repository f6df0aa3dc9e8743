#pragma once
// The three ways a call to the tracking service can fail.
//
//   ApiError      the service answered with a status outside 200-299
//   NetworkError  no answer arrived: connection, name resolution, TLS, time-out
//   ParseError    an answer (or stored record) that is not the JSON it should be
//
// None of the texts ever carries a token.

#include <boost/json/fwd.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zelk::client {

class ApiError : public std::runtime_error {
 public:
  // `body` is the parsed answer body, or null (nullptr here) when the body was empty.
  ApiError(int status, std::string code, std::string message,
           std::shared_ptr<const boost::json::value> body);

  int status() const noexcept { return status_; }
  const std::string& code() const noexcept { return code_; }
  // The service's message, or the status line's reason text; shown to the user unchanged.
  std::string message() const { return what(); }
  // The whole parsed body; a null value when the answer had none.
  const boost::json::value& body() const noexcept;
  static constexpr std::string_view kindName = "ApiError";
  std::string_view kind() const noexcept { return kindName; }

 private:
  int status_;
  std::string code_;
  std::shared_ptr<const boost::json::value> body_;
};

class NetworkError : public std::runtime_error {
 public:
  static constexpr std::string_view text = "Cannot reach the server.";
  explicit NetworkError(std::string cause);

  std::string message() const { return what(); }
  // The transport's own description of what went wrong.
  const std::string& cause() const noexcept { return cause_; }
  static constexpr std::string_view kindName = "NetworkError";
  std::string_view kind() const noexcept { return kindName; }

 private:
  std::string cause_;
};

class ParseError : public std::runtime_error {
 public:
  explicit ParseError(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
  static constexpr std::string_view kindName = "ParseError";
  std::string_view kind() const noexcept { return kindName; }
};

}  // namespace zelk::client
