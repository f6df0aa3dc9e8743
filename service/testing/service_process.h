#pragma once
// Runs the real zelk-service binary for a test: a fresh database in a temporary folder, a free
// port on 127.0.0.1, stopped with SIGTERM when the object goes away.
//
//   zelk::service::testing::ServiceProcess service({.faults = true});
//   service.addUser("ann@example.com", "secret-pass");          // light password hashing
//   auto tokens = service.signIn("ann@example.com", "secret-pass");
//   auto reply = service.request("GET", "/api/v1/me", "", {{"authorization", "Bearer " +
//   tokens.accessToken}});
//   service.scriptFault(R"({"path":"/api/v1/time/sync","fault":"lose_answer"})");
//   client.baseUrl = service.baseUrl();                          // "http://127.0.0.1:PORT"
//
// Link the CMake target zelk_service_fixture. Constructors and helpers throw
// std::runtime_error when the service cannot start or a helper's request is refused.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelk::service::testing {

struct ServiceOptions {
  int accessTtlSeconds = 900;
  bool faults = false;  // enables POST/DELETE /api/v1/admin/faults
  std::vector<std::string> extraArgs{};
  int maxOpenFiles = 0;  // the service's RLIMIT_NOFILE when above 0
  std::string dbPath{};  // the database to serve; by default a fresh one in a temporary folder
};

struct UserOptions {
  std::string name{};
  std::string timezone = "UTC";
  std::string role = "employee";
};

struct HttpReply {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
};

struct Tokens {
  std::string accessToken;
  std::string refreshToken;
};

class ServiceProcess {
 public:
  explicit ServiceProcess(ServiceOptions options = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  const std::string& baseUrl() const { return baseUrl_; }
  // With extraArgs {"--dashboard", "127.0.0.1:0"}: the dashboard's address, else empty.
  const std::string& dashboardUrl() const { return dashboardUrl_; }
  std::uint16_t port() const { return port_; }
  const std::string& dbPath() const { return dbPath_; }
  pid_t pid() const { return pid_; }

  // `zelk-service add-user` on this database (the service may be running).
  void addUser(const std::string& email, const std::string& password, const UserOptions& user = {});
  // POST /api/v1/auth/login; throws unless it answers 200.
  Tokens signIn(const std::string& email, const std::string& password);

  // One HTTP/1.1 exchange on a new connection. `headers` are sent as given; a body gets
  // "content-type: application/json" unless the headers name another. Throws when no answer
  // arrives within `timeoutMs`.
  HttpReply request(const std::string& method, const std::string& target,
                    const std::string& body = "",
                    const std::map<std::string, std::string>& headers = {},
                    int timeoutMs = 10000) const;

  // The same, to the dashboard's listener.
  HttpReply dashboardRequest(const std::string& method, const std::string& target,
                             const std::string& body = "",
                             const std::map<std::string, std::string>& headers = {}) const;

  // POST /api/v1/admin/faults with the given JSON; needs ServiceOptions::faults.
  void scriptFault(const std::string& json);
  void clearFaults();

  // SIGTERM, then waits; gives the exit status (or 128 + signal). Idempotent.
  int stop();
  // Stops the service and starts it again on the same database and port (the faults
  // scripted before are gone with the process). Throws when it cannot listen there again.
  void restart();

  // Path of the zelk-service binary that this fixture runs.
  static std::string binaryPath();

 private:
  void launch(const std::string& listen);

  ServiceOptions options_;
  std::string dir_;
  std::string dbPath_;
  std::string baseUrl_;
  std::string dashboardUrl_;
  std::uint16_t port_ = 0;
  std::uint16_t dashboardPort_ = 0;
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  std::optional<int> exitStatus_;
};

// Runs the binary with the arguments to its end (its standard output discarded) and gives
// its exit status.
int runServiceCommand(const std::vector<std::string>& args);
// The same with `input` on its standard input, which then ends.
int runServiceCommand(const std::vector<std::string>& args, const std::string& input);

}  // namespace zelk::service::testing
