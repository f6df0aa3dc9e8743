// The service's answers as the client reads them: every operation of the ApiClient over a
// transport that answers each request with the fuzzed status and body, and what the program
// computes next from a decoded answer (the day as projected, the hours' days, work hours).
// Input: "OPERATION STATUS", a line feed, then the body (see corpus/service_answer).
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include <charconv>
#include <exception>
#include <memory>
#include <string>

#include "client/api_client.h"
#include "client/errors.h"
#include "client/testing/fake_token_store.h"
#include "client/testing/run_coroutine.h"
#include "core/day_summary.h"
#include "core/formats.h"
#include "core/work_hours.h"
#include "fuzz/fuzz_input.h"
#include "tracker/day_view.h"

namespace {
namespace asio = boost::asio;
using namespace zelk;
using client::testing::runCoroutine;

class AnsweringTransport final : public client::Transport {
 public:
  AnsweringTransport(int status, std::string_view body) : status_(status), body_(body) {}
  asio::awaitable<client::HttpResponse> send(client::HttpRequest) override {
    co_return client::HttpResponse{status_, "Reason", {}, std::string(body_)};
  }

 private:
  int status_;
  std::string_view body_;
};

void useSnapshot(const client::DaySnapshot& snapshot) {
  core::EpochMs now = snapshot.serverNow();
  auto view = tracker::projectDayView(&snapshot, {}, now);
  if (view.session) {
    auto segments = core::sessionSegments(*view.session, now);
    for (const auto& segment : segments) core::formatDuration(static_cast<double>(segment.seconds));
  }
  if (view.totals) core::formatTimer(static_cast<double>(view.totals->workingSeconds));
  // What the program stores is what it reads back; a failure to read it must not pass for the
  // answer's own parse failure, which the caller lets through.
  try {
    fuzz::expect(client::DaySnapshot::parse(snapshot.serialize()).serverNow() == now);
  } catch (const client::ParseError&) {
    fuzz::expect(false);
  }
}

void useProfile(const client::Profile& profile) {
  constexpr core::EpochMs aMonday = 1709542800000;  // 2024-03-04T09:00:00Z
  core::isWithinWorkHours(aMonday, profile.timezone, profile.settings);
  core::formatClockTime(aMonday, profile.timezone);
}

asio::awaitable<void> call(client::ApiClient& api, std::string_view operation) {
  if (operation == "login") {
    co_await api.login("ann@example.com", "secret-pass");
  } else if (operation == "logout") {
    co_await api.logout();
  } else if (operation == "me") {
    useProfile(co_await api.me());
  } else if (operation == "settings") {
    useProfile(co_await api.setTimezone("Europe/Berlin"));
  } else if (operation == "today") {
    useSnapshot(co_await api.today());
  } else if (operation == "sessions") {
    auto sessions = co_await api.sessions("2024-03-01", "2024-03-31");
    core::groupByWorkDate(sessions, "Europe/Berlin", 1709542800000);
  } else if (operation == "heartbeat") {
    useSnapshot((co_await api.heartbeat("2024-03-04T09:00:00.000Z")).snapshot);
  } else if (operation == "sync") {
    std::vector<client::SyncEvent> events{{"6f1c3f0e-8a53-4b9e-9a3e-2d1b6c0f4a11",
                                           core::PunchAction::Start, "2024-03-04T09:00:00.000Z",
                                           false}};
    useSnapshot(
        (co_await api.sync(std::move(events), "2024-03-04T09:00:00.000Z", "device")).snapshot);
  } else if (operation == "correction") {
    client::CorrectionRequest request;
    request.workDate = "2024-03-04";
    request.proposed.startedAt = "2024-03-04T09:00:00.000Z";
    request.reason = "Forgot to punch";
    co_await api.createCorrection(std::move(request));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [head, body] = fuzz::splitInput(data, size);
  auto [operation, statusText] = fuzz::splitWord(head);
  int status = 0;
  std::from_chars(statusText.data(), statusText.data() + statusText.size(), status);

  auto tokens = std::make_shared<client::testing::FakeTokenStore>(
      client::TokenPair::make("access-token", "refresh-token"));
  client::ClientOptions options;
  options.baseUrl = "https://service.example";
  options.tokens = tokens;
  options.fetch = std::make_shared<AnsweringTransport>(status, body);
  options.uuid = [] { return std::string("0b3c2a4e-1f5d-4c6b-8e7a-9d0f1e2c3b4a"); };
  client::ApiClient api(std::move(options));
  static asio::io_context
      context;  // one for the whole run: a fresh one per input costs system calls
  try {
    runCoroutine(context, call(api, operation));
  } catch (const client::ApiError& error) {
    error.body();
  } catch (const client::ParseError&) {
  } catch (const client::NetworkError&) {
  }
  // A renewal or a sign-in stores the service's record; the program must read it back.
  if (tokens->record) {
    auto again = client::TokenPair::parse(tokens->record->serialize());
    fuzz::expect(again.accessToken() == tokens->record->accessToken() &&
                 again.refreshToken() == tokens->record->refreshToken());
  }
  return 0;
}
