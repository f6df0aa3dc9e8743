// zelk-service: the local tracking service.
//   zelk-service serve --listen 127.0.0.1:PORT --db FILE [--access-ttl SECONDS] [--faults]
//                      [--dashboard 127.0.0.1:PORT] [--allow-remote]
//   zelk-service add-user --db FILE --email E [--name N] [--timezone Z]
//                         [--role employee|manager|admin] [--hash-limits interactive|min]
//     reads the password from standard input (one line); --password P is for tests only
#include "service/auth.h"
#include "service/http_server.h"
#include "service/store.h"
#include "service/time_text.h"
#include "service/validation.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <set>
#include <string>

namespace {

using namespace zelk::service;

constexpr const char* usage =
    "usage:\n"
    "  zelk-service serve --listen 127.0.0.1:PORT --db FILE [--access-ttl SECONDS] [--faults]\n"
    "                     [--dashboard 127.0.0.1:PORT] [--allow-remote]\n"
    "  zelk-service add-user --db FILE --email E [--name N] [--timezone Z]\n"
    "                        [--role employee|manager|admin] [--hash-limits interactive|min]\n"
    "    the password is read from standard input, one line\n";

// Keys keep their leading dashes, so a lookup uses "--db" and not "db". An option given twice
// keeps its last value.
struct Arguments {
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
};

// Options with a value and switches without one; anything else is an error.
std::optional<Arguments> parseArguments(int argc, char** argv, const std::set<std::string>& valued,
                                        const std::set<std::string>& switches) {
  Arguments args;
  // Starts at 2 because argv[0] is the program and argv[1] the command that main has already read.
  for (int i = 2; i < argc; ++i) {
    std::string name = argv[i];
    if (switches.count(name)) {
      args.flags.insert(name);
    } else if (valued.count(name) && i + 1 < argc) {
      // The next argument is taken as it stands, even when it begins with dashes, so a password
      // may start with "--". Advancing i here keeps the loop from reading the value again as an
      // option.
      args.values[name] = argv[++i];
    } else {
      std::cerr << "zelk-service: unknown or incomplete option " << name << "\n" << usage;
      return std::nullopt;
    }
  }
  return args;
}

// Gives 2, the exit status for a mistake on the command line, so that a caller can print the
// reason and leave in one return statement.
int fail(const std::string& message) {
  std::cerr << "zelk-service: " << message << "\n";
  return 2;
}

int runServe(int argc, char** argv) {
  auto args = parseArguments(argc, argv, {"--listen", "--db", "--access-ttl", "--dashboard"},
                             {"--faults", "--allow-remote"});
  // parseArguments has already printed what was wrong, so nothing more is said here.
  if (!args) return 2;
  if (!args->values.count("--listen") || !args->values.count("--db"))
    return fail("serve needs --listen and --db");
  ServeOptions options;
  options.listen = args->values["--listen"];
  options.db = args->values["--db"];
  options.faults = args->flags.count("--faults") > 0;
  options.allowRemote = args->flags.count("--allow-remote") > 0;
  // Set only when given; otherwise the default in ServeOptions stands.
  if (args->values.count("--dashboard")) options.dashboard = args->values["--dashboard"];
  if (args->values.count("--access-ttl")) {
    const std::string& ttl = args->values["--access-ttl"];
    // The length and digit tests must come before stoi: at most seven digits means at most
    // 9999999, which fits an int, so stoi can neither throw nor overflow. "0" and "000" pass both
    // tests and are turned away by the last one.
    if (ttl.empty() || ttl.size() > 7 || ttl.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(ttl) < 1)
      return fail("--access-ttl needs a whole number of seconds, at least 1");
    options.accessTtlSeconds = std::stoi(ttl);
  }
  return serve(options);
}

// One line from standard input, without its line end. At a terminal the typing is not
// echoed, and the prompt goes to standard error so that standard output stays the report.
std::optional<std::string> readPassword() {
  termios saved{};
  const bool terminal = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    std::cerr << "Password: " << std::flush;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << "\n";
  }
  if (!read && line.empty()) return std::nullopt;
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

int runAddUser(int argc, char** argv) {
  auto args = parseArguments(
      argc, argv,
      {"--db", "--email", "--password", "--name", "--timezone", "--role", "--hash-limits"}, {});
  if (!args) return 2;
  auto& v = args->values;
  if (!v.count("--db") || !v.count("--email")) return fail("add-user needs --db and --email");
  // Every user of the machine can read a command line while it runs, so the password comes
  // from standard input. The flag stays for tests, whose passwords are no secret.
  if (!v.count("--password")) {
    auto typed = readPassword();
    if (!typed) return fail("add-user reads the password from standard input, and got none");
    v["--password"] = std::move(*typed);
  }
  User user;
  user.email = v["--email"];
  user.name = v.count("--name") ? v["--name"] : "";
  user.timezone = v.count("--timezone") ? v["--timezone"] : "UTC";
  user.role = v.count("--role") ? v["--role"] : "employee";
  if (!isEmailAddress(user.email)) return fail("--email must be an e-mail address");
  if (v["--password"].size() < 8) return fail("the password needs at least 8 characters");
  if (!isKnownZone(user.timezone)) return fail("--timezone must be an IANA time zone name");
  if (user.role != "employee" && user.role != "manager" && user.role != "admin")
    return fail("--role must be employee, manager or admin");
  HashLimits limits = HashLimits::Interactive;
  if (v.count("--hash-limits")) {
    if (v["--hash-limits"] == "min")
      limits = HashLimits::Minimum;
    else if (v["--hash-limits"] != "interactive")
      return fail("--hash-limits must be interactive or min");
  }
  initCrypto();
  user.id = newUuid();
  Store store(v["--db"]);
  try {
    store.insertUser(user, hashPassword(v["--password"], limits));
  } catch (const DuplicateEmail&) {
    std::cerr << "zelk-service: an account with the e-mail " << user.email << " already exists\n";
    return 3;  // distinct, so that scripts can add a user only when missing
  }
  std::cout << "added " << user.email << " (" << user.role << ", " << user.timezone << ")"
            << std::endl;
  return 0;
}

}  // namespace

// Passes on the exit status of the command. An exception that reaches this point gives 1; a
// missing or unknown command prints the usage and gives 2.
int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "serve") return runServe(argc, argv);
    if (command == "add-user") return runAddUser(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "zelk-service: " << e.what() << "\n";
    return 1;
  }
  std::cerr << usage;
  return 2;
}
