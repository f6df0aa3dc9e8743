#pragma once

// One host call, from its name and JSON arguments to the platform member that serves it and
// back to an answer. Names are those of ui/host_channel.h, compared exactly (case-sensitive);
// the seven commands come first, then the shell's operations, and any other name is refused.
// Arguments are decoded before anything runs, in their fixed order (store_token: value;
// set_tray_state: items, each an object with text `id` and `label` and an optional `enabled`
// that may be null, then tooltip); the first that fails refuses the call with a text naming
// the command and the argument, and nothing of the call's effect happens. Members other than
// those a call reads are ignored.
//
// Stateless. Call it on the host's main thread.

#include <boost/json/object.hpp>

#include <functional>
#include <string_view>

#include "host/common/host_platform.h"
#include "host/common/outcome.h"

namespace zelk::host {

using AnswerHandler = std::function<void(HostAnswer)>;

// `answer` is called exactly once: before this returns for every call but the launch-at-login
// operations, whose answer comes whenever the platform replies, possibly on another thread.
void dispatchHostCall(HostPlatform& platform, std::string_view name,
                      const boost::json::object& args, AnswerHandler answer);

}  // namespace zelk::host
