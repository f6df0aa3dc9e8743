#pragma once
// A running service with one signed-up account, and JSON helpers for the API tests.
#include "service/testing/service_process.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace zelk::service {

namespace json = boost::json;
using testing::HttpReply;
using testing::ServiceOptions;
using testing::ServiceProcess;

inline json::value bodyOf(const HttpReply& reply) {
  return reply.body.empty() ? json::value() : json::parse(reply.body);
}

inline std::string errorCodeOf(const HttpReply& reply) {
  auto v = bodyOf(reply);
  if (!v.is_object() || !v.as_object().contains("error")) return "(no error body: " + reply.body + ")";
  const auto& e = v.at("error").as_object();
  EXPECT_TRUE(e.at("message").is_string()) << reply.body;
  return std::string(e.at("code").as_string());
}

class ServiceTest : public ::testing::Test {
protected:
  explicit ServiceTest(ServiceOptions options = {.faults = true}) : service(options) {
    service.addUser(email, password, {.name = "Ann Example"});
    tokens = service.signIn(email, password);
  }

  std::map<std::string, std::string> bearer(const std::string& token) const {
    return {{"authorization", "Bearer " + token}};
  }
  HttpReply get(const std::string& target) const {
    return service.request("GET", target, "", bearer(tokens.accessToken));
  }
  HttpReply post(const std::string& target, const json::value& body,
                 std::map<std::string, std::string> headers = {}) const {
    headers.emplace("authorization", "Bearer " + tokens.accessToken);
    return service.request("POST", target, json::serialize(body), headers);
  }

  static constexpr const char* email = "ann@example.com";
  static constexpr const char* password = "ann-secret-1";
  ServiceProcess service;
  testing::Tokens tokens;
};

}  // namespace zelk::service
