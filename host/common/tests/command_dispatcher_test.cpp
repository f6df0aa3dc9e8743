/*
 * Drives the dispatcher with JSON arguments against a scripted platform, then compares the answer
 * with the calls the platform logged. Table-driven cases cover names and argument decoding, each
 * on a new platform. The later tests keep one platform across several calls, to follow stored
 * state, scripted rejections and replies that are released only after the call has returned.
 */
#include "host/common/command_dispatcher.h"

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "host/common/testing/fake_host_platform.h"

namespace zelk::host {
namespace {
namespace json = boost::json;

// The two fields of an answer. dispatch wraps it in an optional, so an answer of JSON null stays
// distinct from no answer at all.
struct Answer {
  bool rejected;
  json::value value;
};

// Runs one call and returns what the callback received before dispatchHostCall returned, or an
// empty optional if nothing came by then. The callback refers to this function's locals, so it
// must not be used for calls whose reply is held back: a reply released later would write to
// variables that no longer exist. The launch-at-login test records into its own vector for that
// reason.
std::optional<Answer> dispatch(HostPlatform& platform, std::string_view name,
                               std::string_view args = "{}") {
  std::optional<Answer> answer;
  int answers = 0;
  // The parsed value is a temporary that lasts until the end of this statement, long enough for
  // the call. args must hold a JSON object; malformed text or any other kind of value throws.
  dispatchHostCall(platform, name, json::parse(args).as_object(), [&](HostAnswer a) {
    ++answers;
    answer = Answer{a.rejected, a.value};
  });
  // This guards against a second answer only. Zero is let through, and callers that need an answer
  // assert it themselves.
  EXPECT_LE(answers, 1) << name;
  return answer;
}

// One call: its name and arguments, the answer (rejected or not, as JSON) and what reached
// the platform. An empty log means the call was refused before anything ran.
struct Case {
  std::string name;
  std::string args;
  bool rejected;
  // Parsed before it is compared, so an expected text carries its own JSON quotes inside the raw
  // string, while a bare null means the null value.
  std::string answer;  // JSON
  std::vector<std::string> log;
};

void runCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args);
    // A new platform for each case keeps the log and token of one case out of the next.
    testing::FakeHostPlatform platform;
    auto answer = dispatch(platform, c.name, c.args);
    // On a missing answer this leaves runCases, skipping the remaining cases, because the lines
    // below would read an empty optional.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rejected, c.rejected);
    EXPECT_EQ(answer->value, json::parse(c.answer));
    EXPECT_EQ(platform.log, c.log);
  }
}

// The near misses differ by case, a trailing space or a hyphen, and each is quoted back as it
// came. In the last case the expected \\n is JSON for a backslash followed by n, so the line break
// is shown escaped, not turned into a space as in a platform's own rejection text.
TEST(CommandDispatcher, NamesAreExactAndCaseSensitive) {
  runCases({
      {"get_token", "{}", false, "null", {"getToken"}},
      {"Get_Token", "{}", true, R"("unknown host command \"Get_Token\"")", {}},
      {"get_token ", "{}", true, R"("unknown host command \"get_token \"")", {}},
      {"GET_TOKEN", "{}", true, R"("unknown host command \"GET_TOKEN\"")", {}},
      {"quit-app", "{}", true, R"("unknown host command \"quit-app\"")", {}},
      // A name with a line break still yields a one-line text.
      {"a\nb", "{}", true, R"("unknown host command \"a\\nb\"")", {}},
  });
}

// A refused case expects an empty log, which proves that decoding failed before the platform was
// touched. An absent argument and one of the wrong kind give different texts, and null counts as
// the wrong kind for a text. Faults inside the list are named by zero-based position: when the
// second item lacks its label, the text says items[1].label. Sizes are neither rounded nor
// wrapped: 340.0 passes as 340, while 12.5, 1e300 and 18446744073709551615 are refused.
TEST(CommandDispatcher, DecodesArgumentsBeforeAnythingRuns) {
  runCases({
      {"store_token", R"({"value":"{\"a\":1}"})", false, "null", {R"(storeToken {"a":1})"}},
      {"store_token", "{}", true, R"("store_token: argument \"value\" is missing")", {}},
      {"store_token",
       R"({"value":5})",
       true,
       R"("store_token: argument \"value\" must be text")",
       {}},
      {"store_token",
       R"({"value":null})",
       true,
       R"("store_token: argument \"value\" must be text")",
       {}},
      {"set_tray_state",
       R"({"items":[],"tooltip":"Zelk"})",
       false,
       "null",
       {"setTrayState 0 Zelk"}},
      {"set_tray_state",
       R"({"tooltip":"Zelk"})",
       true,
       R"("set_tray_state: argument \"items\" is missing")",
       {}},
      {"set_tray_state",
       R"({"items":{},"tooltip":"Zelk"})",
       true,
       R"("set_tray_state: argument \"items\" must be a list")",
       {}},
      {"set_tray_state",
       R"({"items":[{"id":"open","label":"Open"},{"id":"start"}],"tooltip":"x"})",
       true,
       R"("set_tray_state: argument \"items[1].label\" is missing")",
       {}},
      {"set_tray_state",
       R"({"items":[{"label":"Open"}],"tooltip":"x"})",
       true,
       R"("set_tray_state: argument \"items[0].id\" is missing")",
       {}},
      {"set_tray_state",
       R"({"items":[{"id":3,"label":"Open"}],"tooltip":"x"})",
       true,
       R"("set_tray_state: argument \"items[0].id\" must be text")",
       {}},
      {"set_tray_state",
       R"({"items":["open"],"tooltip":"x"})",
       true,
       R"("set_tray_state: argument \"items[0]\" must be an object")",
       {}},
      {"set_tray_state",
       R"({"items":[{"id":"a","label":"A","enabled":"no"}],"tooltip":"x"})",
       true,
       R"("set_tray_state: argument \"items[0].enabled\" must be a boolean or null")",
       {}},
      {"set_tray_state",
       R"({"items":[{"id":"a","label":"A"}]})",
       true,
       R"("set_tray_state: argument \"tooltip\" is missing")",
       {}},
      // items is decoded first: with both wrong, the text names items.
      {"set_tray_state",
       R"({"items":5,"tooltip":7})",
       true,
       R"("set_tray_state: argument \"items\" must be a list")",
       {}},
      {"set_window_size",
       R"({"width":340,"height":430})",
       false,
       "null",
       {"setWindowSize 340x430"}},
      {"set_window_size",
       R"({"width":340.0,"height":430})",
       false,
       "null",
       {"setWindowSize 340x430"}},
      {"set_window_size",
       R"({"width":"340","height":430})",
       true,
       R"("set_window_size: argument \"width\" must be a whole number of pixels from 1 to 100000")",
       {}},
      {"set_window_size",
       R"({"width":340,"height":0})",
       true,
       R"("set_window_size: argument \"height\" must be a whole number of pixels from 1 to 100000")",
       {}},
      {"set_window_size",
       R"({"width":12.5,"height":10})",
       true,
       R"("set_window_size: argument \"width\" must be a whole number of pixels from 1 to 100000")",
       {}},
      {"set_window_size",
       R"({"width":1e300,"height":10})",
       true,
       R"("set_window_size: argument \"width\" must be a whole number of pixels from 1 to 100000")",
       {}},
      {"set_window_size",
       R"({"width":18446744073709551615,"height":10})",
       true,
       R"("set_window_size: argument \"width\" must be a whole number of pixels from 1 to 100000")",
       {}},
      {"show_notification",
       R"({"title":"Ready to start work?","body":"Tap."})",
       false,
       "null",
       {"showNotification Ready to start work? / Tap."}},
      {"show_notification",
       R"({"title":"T"})",
       true,
       R"("show_notification: argument \"body\" is missing")",
       {}},
      {"open_url",
       R"({"url":"https://dash.example/x"})",
       false,
       "null",
       {"openUrl https://dash.example/x"}},
      {"open_url",
       R"({"url":"HTTP://localhost:3000"})",
       false,
       "null",
       {"openUrl HTTP://localhost:3000"}},
      {"open_url", R"({"url":"mailto:a@b.c"})", false, "null", {"openUrl mailto:a@b.c"}},
      {"open_url", R"({"url":"tel:+4912345"})", false, "null", {"openUrl tel:+4912345"}},
      {"open_url",
       R"({"url":"file:///etc/passwd"})",
       true,
       R"("open_url: argument \"url\" must be an http, https, mailto or tel address")",
       {}},
      {"open_url",
       R"x({"url":"javascript:alert(1)"})x",
       true,
       R"("open_url: argument \"url\" must be an http, https, mailto or tel address")",
       {}},
      {"open_url",
       R"({"url":"dashboard"})",
       true,
       R"("open_url: argument \"url\" must be an http, https, mailto or tel address")",
       {}},
  });
}

// An absent enabled and an explicit null both arrive as nullopt, distinct from true and false, and
// the unknown member "extra" is ignored.
TEST(CommandDispatcher, TrayItemsKeepOrderAndTheirEnabledState) {
  testing::FakeHostPlatform platform;
  auto answer = dispatch(platform, "set_tray_state", R"({"items":[
      {"id":"open","label":"Open Zelk","extra":1},
      {"id":"status","label":"Not started","enabled":false},
      {"id":"sep","label":"anything"},
      {"id":"start","label":"Start Work","enabled":null},
      {"id":"quit","label":"Quit","enabled":true}],"tooltip":"Zelk · Not started"})");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->rejected);
  // Vectors compare position by position, so the same items in another order would fail.
  EXPECT_EQ(platform.trayItems, (std::vector<ui::TrayItem>{
                                    {"open", "Open Zelk", std::nullopt},
                                    {"status", "Not started", false},
                                    {"sep", "anything", std::nullopt},
                                    {"start", "Start Work", std::nullopt},
                                    {"quit", "Quit", true},
                                }));
}

// One platform serves the whole test, so the order of statements matters: the token is read while
// unset, then set, read again and cleared.
TEST(CommandDispatcher, EncodesAnswersAndRejections) {
  testing::FakeHostPlatform platform;
  EXPECT_EQ(dispatch(platform, "get_token")->value, nullptr);
  platform.token = "{\"accessToken\":\"a\"}";
  // The token comes back as a JSON text holding the same characters, not as a parsed object,
  // although it looks like JSON.
  EXPECT_EQ(dispatch(platform, "get_token")->value, json::value("{\"accessToken\":\"a\"}"));
  EXPECT_EQ(dispatch(platform, "clear_token")->value, nullptr);
  // The null answer alone would not show that anything was cleared, so the platform's state is
  // checked too.
  EXPECT_FALSE(platform.token);

  EXPECT_EQ(dispatch(platform, "was_autostarted")->value, false);
  platform.autostarted = true;
  EXPECT_EQ(dispatch(platform, "was_autostarted")->value, true);
  EXPECT_EQ(dispatch(platform, "notification_permission_granted")->value, true);
  EXPECT_EQ(dispatch(platform, "request_notification_permission")->value, json::value("granted"));

  // The platform's description goes back as the bare text, made one line.
  platform.rejections["positionNearTray"] = "no monitor";
  auto refused = dispatch(platform, "position_near_tray");
  EXPECT_TRUE(refused->rejected);
  EXPECT_EQ(refused->value, json::value("no monitor"));
  // CR and LF are replaced one for one, which is why two spaces are expected before the bracket.
  platform.rejections["getToken"] = "the keyring is locked\r\n(try again)";
  EXPECT_EQ(dispatch(platform, "get_token")->value,
            json::value("the keyring is locked  (try again)"));
  // The byte 0xff cannot occur in valid UTF-8. It is replaced by U+FFFD, whose encoding is the
  // three bytes EF BF BD expected below.
  platform.rejections["showWindow"] = "bad \xff byte";
  EXPECT_EQ(dispatch(platform, "show_window")->value, json::value("bad \xEF\xBF\xBD byte"));

  // quitApp returns no outcome to encode, so the null answer has to come from the dispatcher
  // itself.
  EXPECT_EQ(dispatch(platform, "quit_app")->value, nullptr);
  EXPECT_TRUE(platform.quitAsked);
}

// Tests both sides of the limit: 1281 letters are refused and 1280 accepted. The fake has no limit
// of its own and would overwrite the token, so finding "old" afterwards shows that the long text
// never reached storeToken.
TEST(CommandDispatcher, StoreTokenAppliesTheVaultLimitAndKeepsTheOldToken) {
  testing::FakeHostPlatform platform;
  platform.token = "old";
  // Reads the answer as soon as dispatchHostCall returns, which relies on store_token being
  // answered before then.
  const auto store = [&](const std::string& text) {
    json::object args{{"value", text}};
    std::optional<HostAnswer> answer;
    dispatchHostCall(platform, "store_token", args, [&](HostAnswer a) { answer = a; });
    return *answer;
  };
  EXPECT_TRUE(store(std::string(1281, 'a')).rejected);
  EXPECT_EQ(platform.token, "old");
  EXPECT_FALSE(store(std::string(1280, 'a')).rejected);
  EXPECT_EQ(platform.token, std::string(1280, 'a'));
}

TEST(CommandDispatcher, LaunchAtLoginAnswersWhenThePlatformReplies) {
  testing::FakeHostPlatform platform;
  std::vector<HostAnswer> answers;
  // The fake keeps the replies, and through them this reference to answers, so answers must live
  // until the last reply is released.
  const auto record = [&](HostAnswer a) { answers.push_back(a); };
  dispatchHostCall(platform, "autostart_is_enabled", {}, record);
  dispatchHostCall(platform, "autostart_enable", {}, record);
  dispatchHostCall(platform, "autostart_disable", {}, record);
  // All three calls have reached the platform, as the log shows, yet none may be answered before
  // its reply is released.
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(platform.log, (std::vector<std::string>{"autostartIsEnabled", "autostartEnable",
                                                    "autostartDisable"}));

  platform.pendingQueries[0](true);
  // Enable and disable share one queue, filled in call order: index 0 is the enable call and index
  // 1 the disable call.
  platform.pendingChanges[0](Rejection{"cannot write the autostart entry"});
  platform.pendingChanges[1](done());
  // Stops the test here if a reply was lost, since the lines below index all three answers.
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].value, true);
  EXPECT_TRUE(answers[1].rejected);
  EXPECT_EQ(answers[1].value, json::value("cannot write the autostart entry"));
  EXPECT_FALSE(answers[2].rejected);
  // A successful change carries no result and gives null, unlike the query above, which gives a
  // boolean.
  EXPECT_EQ(answers[2].value, nullptr);
}

}  // namespace
}  // namespace zelk::host
