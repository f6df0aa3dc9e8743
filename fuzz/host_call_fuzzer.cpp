// Host calls with their JSON arguments, through the dispatcher to a scripted platform: every
// call is answered exactly once, whatever its arguments. Input: the call's name on the first
// line, its arguments' JSON after it.
#include <boost/json/parse.hpp>

#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "host/common/command_dispatcher.h"
#include "host/common/testing/fake_host_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelk::host;
  auto [name, argsText] = zelk::fuzz::splitInput(data, size);
  boost::system::error_code error;
  auto args = boost::json::parse(argsText, error);
  if (error || !args.is_object()) return 0;  // the channel sends arguments as an object

  testing::FakeHostPlatform platform;
  int answers = 0;
  dispatchHostCall(platform, name, args.get_object(), [&](HostAnswer) { ++answers; });
  for (auto& reply : platform.pendingQueries) reply(true);
  for (auto& reply : platform.pendingChanges) reply(Done{});
  zelk::fuzz::expect(answers == 1);
  return 0;
}
