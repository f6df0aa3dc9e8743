#pragma once
// Scripted faults for tests of the programs that talk to the service: the next K requests to
// a path are delayed, dropped, answered with a chosen status, or committed and then dropped.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::service {

enum class FaultKind {
  Delay,       // handle the request, then wait `delayMs` before sending the headers
  Drop,        // close the connection without handling the request or answering
  LoseAnswer,  // handle (and commit) the request, then close without answering
  Status,      // answer `status` with an error body without handling the request
};

struct Fault {
  FaultKind kind = FaultKind::Drop;
  int delayMs = 0;
  int status = 0;
};

struct FaultScript {
  std::string path;
  Fault fault;
  int count = 1;
};

// {"path": "/api/v1/...", "fault": "delay"|"drop"|"lose_answer"|"status",
//  "delayMs": N, "status": N, "count": K}; throws ApiFailure 400.
FaultScript parseFaultScript(std::string_view body);

class FaultPlan {
 public:
  void add(const FaultScript& script);
  // The fault for this request to `path` (without query), used up by taking it.
  std::optional<Fault> take(std::string_view path);
  void clear() { plans_.clear(); }

 private:
  std::map<std::string, std::deque<std::pair<Fault, int>>, std::less<>> plans_;
};

}  // namespace zelk::service
