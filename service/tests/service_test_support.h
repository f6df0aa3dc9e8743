/*
 * Gives the API tests a common base: ServiceTest starts a service process, creates Ann and signs
 * her in, and its get() and post() send requests with her token. The free functions build sync
 * requests with fresh event ids and instants relative to now, and unpack answers into JSON or an
 * error code.
 */
#pragma once
// A running service with one signed-up account, and JSON helpers for the API tests.
#include "service/testing/service_process.h"
#include "service/time_text.h"

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include <chrono>
#include <cstdio>

namespace zelk::service {

namespace json = boost::json;
using testing::HttpReply;
using testing::ServiceOptions;
using testing::ServiceProcess;

// An empty body becomes JSON null instead of a parse error; text that is not JSON throws.
inline json::value bodyOf(const HttpReply& reply) {
  return reply.body.empty() ? json::value() : json::parse(reply.body);
}

// Without an error object the body itself is returned in words, so a failed comparison shows what
// came back. It also checks that the error carries a message.
inline std::string errorCodeOf(const HttpReply& reply) {
  auto v = bodyOf(reply);
  if (!v.is_object() || !v.as_object().contains("error"))
    return "(no error body: " + reply.body + ")";
  const auto& e = v.at("error").as_object();
  EXPECT_TRUE(e.at("message").is_string()) << reply.body;
  return std::string(e.at("code").as_string());
}

class ServiceTest : public ::testing::Test {
 protected:
  // The account must exist before the sign-in. A derived fixture that passes options replaces the
  // default, so it has to ask for faults itself if it needs them.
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
    // emplace does not overwrite, so an authorization header given by the caller wins over Ann's
    // token.
    headers.emplace("authorization", "Bearer " + tokens.accessToken);
    return service.request("POST", target, json::serialize(body), headers);
  }

  static constexpr const char* email = "ann@example.com";
  static constexpr const char* password = "ann-secret-1";
  ServiceProcess service;
  testing::Tokens tokens;
};

}  // namespace zelk::service

namespace zelk::service {

// Distinct, well-formed UUIDs for test events: 00000000-0000-4000-8000-000000000001, ...
inline std::string testUuid() {
  // One counter serves the whole test program, so ids are not reused between tests either. It is
  // not locked: draw ids before starting threads.
  static int next = 0;
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", ++next);
  return text;
}

inline std::string instantText(std::chrono::system_clock::time_point t) {
  // Instants are cut to whole milliseconds.
  return formatInstant(
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

// The UTC calendar date `days` before today, for sessions on earlier days.
inline std::string dateDaysAgo(int days) {
  // Counts back in steps of 24 hours, which matches calendar days because UTC has no clock
  // changes. The first ten characters are the YYYY-MM-DD part.
  return instantText(std::chrono::system_clock::now() - std::chrono::hours(24) * days)
      .substr(0, 10);
}

// The instant `seconds` from now (negative: in the past).
inline std::string secondsFromNow(int seconds) {
  return instantText(std::chrono::system_clock::now() + std::chrono::seconds(seconds));
}

// The default id is evaluated at each call, so events are distinct unless a test passes an id to
// repeat one.
inline json::object syncEvent(const std::string& type, const std::string& occurredAt,
                              const std::string& id = testUuid()) {
  return json::object{{"clientEventId", id}, {"type", type}, {"occurredAt", occurredAt}};
}

// deviceNow is the current time, so the device clock appears correct. The default device id is
// fixed, which makes separate calls look like one device.
inline json::object syncBody(json::array events,
                             const std::string& deviceId = "11111111-1111-4111-8111-111111111111") {
  return json::object{
      {"deviceId", deviceId}, {"deviceNow", secondsFromNow(0)}, {"events", std::move(events)}};
}

}  // namespace zelk::service
