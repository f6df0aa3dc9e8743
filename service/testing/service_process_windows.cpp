// The service fixture on Windows: the same ServiceProcess, with the Linux zelk-service started,
// seeded and stopped by zelk-service-broker (see service_broker.cpp), which runs the Windows
// test program and names its address in ZELK_SERVICE_BROKER. Requests to the service itself
// go straight to it (service_requests.cpp).
#include <boost/json.hpp>

#include <cstdlib>
#include <stdexcept>

#include "service/testing/http_exchange.h"
#include "service/testing/service_process.h"

namespace zelk::service::testing {
namespace {

namespace json = boost::json;

json::object askBroker(const std::string& path, const json::object& body) {
  const char* address = std::getenv("ZELK_SERVICE_BROKER");
  const std::string url = address ? address : "";
  if (url.rfind("http://127.0.0.1:", 0) != 0)
    throw std::runtime_error("the service tests run under zelk-service-broker (ctest starts it)");
  const auto port = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
  HttpReply reply = exchange(port, "POST", path, json::serialize(body), {}, 60000);
  if (reply.status != 200)
    throw std::runtime_error("zelk-service-broker " + path + ": " + reply.body);
  return json::parse(reply.body).as_object();
}

json::array textList(const std::vector<std::string>& texts) {
  json::array list;
  for (const auto& text : texts) list.emplace_back(text);
  return list;
}

}  // namespace

std::string ServiceProcess::binaryPath() {
  return "zelk-service (started by zelk-service-broker)";
}

int runServiceCommand(const std::vector<std::string>& args) {
  return static_cast<int>(
      askBroker("/command", {{"args", textList(args)}}).at("status").to_number<int>());
}

ServiceProcess::ServiceProcess(ServiceOptions options) {
  json::object started = askBroker("/start", {{"accessTtlSeconds", options.accessTtlSeconds},
                                              {"faults", options.faults},
                                              {"extraArgs", textList(options.extraArgs)}});
  pid_ =
      static_cast<pid_t>(started.at("id").to_number<std::int64_t>());  // the broker's number for it
  baseUrl_ = std::string(started.at("baseUrl").as_string());
  dashboardUrl_ = std::string(started.at("dashboardUrl").as_string());
  port_ = started.at("port").to_number<std::uint16_t>();
  dbPath_ = std::string(started.at("dbPath").as_string());
  if (!dashboardUrl_.empty())
    dashboardPort_ =
        static_cast<std::uint16_t>(std::stoi(dashboardUrl_.substr(dashboardUrl_.rfind(':') + 1)));
}

ServiceProcess::~ServiceProcess() {
  try {
    stop();
  } catch (const std::exception&) {
    // the broker stops whatever is left when the test program ends
  }
}

int ServiceProcess::stop() {
  if (exitStatus_) return *exitStatus_;
  exitStatus_ = -1;
  exitStatus_ =
      askBroker("/stop", {{"id", static_cast<std::int64_t>(pid_)}}).at("status").to_number<int>();
  return *exitStatus_;
}

void ServiceProcess::addUser(const std::string& email, const std::string& password,
                             const UserOptions& user) {
  askBroker("/add-user", {{"id", static_cast<std::int64_t>(pid_)},
                          {"email", email},
                          {"password", password},
                          {"name", user.name},
                          {"timezone", user.timezone},
                          {"role", user.role}});
}

}  // namespace zelk::service::testing
