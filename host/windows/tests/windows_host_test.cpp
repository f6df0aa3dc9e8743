// The Windows host against Wine's own credential store, registry, window manager and
// notification area; one program, so that Wine starts once.

#include <windows.h>

#include <shellapi.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "host/common/launch_arguments.h"
#include "host/common/placement.h"
#include "host/windows/credential_vault.h"
#include "host/windows/launch_at_login.h"
#include "host/windows/main_window.h"
#include "host/windows/service_address.h"
#include "host/windows/single_instance.h"
#include "host/windows/start_failure.h"
#include "host/windows/system_error.h"
#include "host/windows/tests/drawn_menu.h"
#include "host/windows/tests/pump_messages.h"
#include "host/windows/tray_icon.h"
#include "host/windows/wide_text.h"
#include "host/windows/windows_platform.h"

namespace zelk::host::windows {
namespace {

// The texts of the message box titled "Zelk" once it is up, one per line, after which it is
// closed with OK; nullopt when none came within a minute.
std::optional<std::wstring> answerMessageBox() {
  for (int i = 0; i < 600; ++i, Sleep(100)) {
    HWND box = FindWindowW(L"#32770", L"Zelk");
    if (!box) continue;
    std::wstring texts;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t text[2048] = {};
      DWORD_PTR length = 0;
      SendMessageTimeoutW(child, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                          2000, &length);
      if (*text) texts += std::wstring(text) + L"\n";
    }
    // Found before its texts are in place: look again.
    if (texts.find(L"OK") == std::wstring::npos || texts.size() < 10) continue;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return texts;
  }
  return std::nullopt;
}

// The texts of a dialog's children, one per line.
std::wstring dialogTexts(HWND dialog) {
  std::wstring texts;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t text[2048] = {};
    DWORD_PTR length = 0;
    SendMessageTimeoutW(child, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        2000, &length);
    if (*text) texts += std::wstring(text) + L"\n";
  }
  return texts;
}

// Clicks the installer's windows (titled "Zelk Setup...") through: a message box is read and
// answered with OK, any other page gets its default button. Ends a second after the last window
// went; the texts of the message boxes seen.
std::wstring driveSetup() {
  std::wstring said;
  bool seen = false;
  int quiet = 0;
  for (int i = 0; i < 1200 && quiet < 10; ++i, Sleep(100)) {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM found) {
          wchar_t title[64] = {};
          GetWindowTextW(window, title, 64);
          if (std::wstring(title).starts_with(L"Zelk Setup") && IsWindowVisible(window))
            reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    quiet = windows.empty() && seen ? quiet + 1 : 0;
    for (HWND window : windows) {
      seen = true;
      HWND button = GetDlgItem(window, IDOK);
      const std::wstring texts = dialogTexts(window);
      if (texts.find(L"WebView2") != std::wstring::npos) {
        said += texts;
        PostMessageW(window, WM_COMMAND, IDOK, 0);
      } else if (button && IsWindowEnabled(button)) {
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
      }
    }
  }
  return said;
}

// ---- Start failures ----

TEST(StartFailure, ErrorCodesReadAsTheirNumbersAreWritten) {
  EXPECT_TRUE(describeResult(E_ACCESSDENIED).ends_with(" (0x80070005)"))
      << describeResult(E_ACCESSDENIED);
  EXPECT_TRUE(describeResult(HRESULT_FROM_WIN32(ERROR_INVALID_STATE)).ends_with(" (0x8007139F)"));
  EXPECT_TRUE(describeError(ERROR_ACCESS_DENIED).ends_with(" (error 5)"));
}

TEST(StartFailure, APersonSeesTheReasonInAMessageBox) {
  std::optional<std::wstring> shown;
  std::thread reader([&shown] { shown = answerMessageBox(); });
  showStartFailure("the service address \"ftp://example.com\" is not https");
  reader.join();
  ASSERT_TRUE(shown);
  EXPECT_NE(
      shown->find(
          L"error while running Zelk: the service address \"ftp://example.com\" is not https"),
      std::wstring::npos)
      << fromWideLenient(*shown);
}

// ---- Service address ----

void setServiceAddress(HKEY root, const wchar_t* key, const wchar_t* url) {
  if (!url) {
    RegDeleteKeyValueW(root, key, serviceAddressValue);
    return;
  }
  ASSERT_EQ(RegSetKeyValueW(root, key, serviceAddressValue, REG_SZ, url,
                            static_cast<DWORD>((wcslen(url) + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

TEST(ServiceAddress, TheMachinesPolicyWinsOverTheInstallersValue) {
  struct Case {
    const wchar_t* policy;
    const wchar_t* user;
    std::optional<std::string> url;
    const char* origin;
  };
  for (const Case& c : {
           Case{nullptr, nullptr, std::nullopt, ""},
           Case{nullptr, L"https://time.example.org", "https://time.example.org",
                "HKCU\\Software\\OVK\\Zelk\\ServiceUrl"},
           Case{L"https://policy.example.org", L"https://time.example.org",
                "https://policy.example.org", "HKLM\\Software\\Policies\\OVK\\Zelk\\ServiceUrl"},
           // An empty value sets nothing.
           Case{L" ", L" https://time.example.org ", "https://time.example.org", "HKCU\\"},
       }) {
    setServiceAddress(HKEY_LOCAL_MACHINE, serviceAddressPolicyKey, c.policy);
    setServiceAddress(HKEY_CURRENT_USER, serviceAddressUserKey, c.user);
    const auto read = deployedServiceAddress();
    EXPECT_EQ(read ? std::optional(read->url) : std::nullopt, c.url);
    if (read) {
      EXPECT_TRUE(read->origin.starts_with(c.origin)) << read->origin;
    }
  }
  setServiceAddress(HKEY_LOCAL_MACHINE, serviceAddressPolicyKey, nullptr);
  setServiceAddress(HKEY_CURRENT_USER, serviceAddressUserKey, nullptr);
}

// ---- Vault ----

void writeRawBlob(const std::vector<BYTE>& blob) {
  // Goes straight to the Windows API under the same target and user, so a test can store bytes
  // that writeCredentialToken would never be asked to produce. The names are copied into local
  // strings because CREDENTIALW takes pointers to writable text.
  std::wstring target(credentialTarget), user(credentialUser);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user.data();
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = const_cast<BYTE*>(blob.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  ASSERT_TRUE(CredWriteW(&credential, 0));
}

// The credential store outlives the process and holds one record for this target, so the record is
// deleted before each test and again after it. SetUp can assert on the deletion because deleting
// an absent record also counts as done.
class Vault : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(deleteCredentialToken().ok()); }
  void TearDown() override { deleteCredentialToken(); }
};

// A read has three outcomes: a rejection, success without a value, and success with text. An empty
// store must give the second, not a rejection.
TEST_F(Vault, NothingStoredReadsAsNullAndClearsAsDone) {
  auto read = readCredentialToken();
  ASSERT_TRUE(read.ok()) << read.rejection();
  EXPECT_FALSE(read.value().has_value());
  EXPECT_TRUE(deleteCredentialToken().ok());
}

TEST_F(Vault, StoresTheRecordOtherVersionsRead) {
  ASSERT_TRUE(writeCredentialToken("{\"access\":\"a\"}").ok());
  // CredReadW allocates the record together with its strings and blob, so the one CredFree below
  // releases them all. Nothing may be read through the pointer after that.
  PCREDENTIALW record = nullptr;
  ASSERT_TRUE(CredReadW(credentialTarget.data(), CRED_TYPE_GENERIC, 0, &record));
  EXPECT_EQ(std::wstring(record->UserName), L"session");
  EXPECT_EQ(record->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  // The text {"access":"a"} is 14 characters, each one UTF-16 unit of two bytes, so 28 bytes in
  // all.
  EXPECT_EQ(record->CredentialBlobSize, 2u * 14u);  // UTF-16LE, no terminating zero
  EXPECT_EQ(record->CredentialBlob[0], '{');
  // The high byte of the first unit: little-endian puts it second, and it is zero for an ASCII
  // character.
  EXPECT_EQ(record->CredentialBlob[1], 0);
  // The comment names the component that stored it and its version.
  EXPECT_EQ(std::wstring(record->Comment), L"Zelk desktop host 0.1.0");
  EXPECT_EQ(record->Flags, 0u);
  EXPECT_EQ(record->AttributeCount, 0u);
  CredFree(record);
  // What the Credential Manager lists.
  DWORD count = 0;
  PCREDENTIALW* listed = nullptr;
  // The filter matches every target beginning with "session.", so the count of 1 also shows that
  // storing leaves no second record under such a name.
  ASSERT_TRUE(CredEnumerateW(L"session.*", 0, &count, &listed));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(listed[0]->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(std::wstring(listed[0]->TargetName), L"session.com.ovk.zelk");
  EXPECT_EQ(std::wstring(listed[0]->UserName), L"session");
  // One call frees the array and the records it points to; freeing the entries singly would be
  // wrong.
  CredFree(listed);
  EXPECT_EQ(readCredentialToken().value(), std::optional<std::string>("{\"access\":\"a\"}"));
}

TEST_F(Vault, LimitIs1280UnitsAndARefusalKeepsTheOldText) {
  // 1280 units of two bytes make 2560 bytes, the most a credential blob may hold. That is why the
  // rejection for 1281 units must mention 2560.
  const std::string full(1280, 'x');
  ASSERT_TRUE(writeCredentialToken(full).ok());
  EXPECT_EQ(readCredentialToken().value(), std::optional<std::string>(full));

  auto refused = writeCredentialToken(std::string(1281, 'y'));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.rejection().find("2560"), std::string::npos) << refused.rejection();
  // A refused text must leave the store untouched, so the length has to be judged before the old
  // record is overwritten or removed.
  EXPECT_EQ(readCredentialToken().value(), std::optional<std::string>(full));
}

// The limit counts UTF-16 units, not characters or UTF-8 bytes. U+1D11E takes a surrogate pair, so
// 640 of them fill exactly 1280 units, and one more "a" makes 1281 and is refused.
TEST_F(Vault, CharactersOutsideTheBmpTakeTwoUnitsAndComeBackWhole) {
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E
  std::string fits;
  for (int i = 0; i < 640; ++i) fits += clef;
  ASSERT_TRUE(writeCredentialToken(fits).ok());
  EXPECT_EQ(readCredentialToken().value(), std::optional<std::string>(fits));
  EXPECT_FALSE(writeCredentialToken(fits + "a").ok());
  EXPECT_EQ(readCredentialToken().value(), std::optional<std::string>(fits));
}

// Each write replaces the blob before it, since type and target stay the same. In little-endian
// order 0x00, 0xD8 is the unit D800, a high surrogate followed here by "a" instead of a low one;
// 0x00, 0xDC is DC00, a low surrogate with nothing before it.
TEST_F(Vault, ABlobThatIsNotWholeUtf16IsDataNotValid) {
  for (const std::vector<BYTE>& blob : {std::vector<BYTE>{'a', 0, 'b'},         // odd length
                                        std::vector<BYTE>{0x00, 0xD8, 'a', 0},  // lone high
                                        std::vector<BYTE>{0x00, 0xDC}}) {       // lone low
    writeRawBlob(blob);
    auto read = readCredentialToken();
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.rejection().find("not valid"), std::string::npos) << read.rejection();
  }
}

// ---- Launch at login ----

// A registry in memory that can refuse HKEY_LOCAL_MACHINE the way Windows refuses a user
// without administrator rights.
class FakeRegistry final : public Registry {
 public:
  // Blocks setting and deleting under the machine root but not querying, as an ordinary user can
  // read there without being able to write.
  bool denyMachine = false;
  std::map<std::tuple<RegistryRoot, std::wstring, std::wstring>, RegistryValue> values;
  // Kept apart from the values because a key can exist while empty, and setValue treats a missing
  // key differently from a missing value. A test that puts a value straight into the map must add
  // its key here too if setValue or deleteValue is to find it.
  std::set<std::pair<RegistryRoot, std::wstring>> keys;

  LONG setValue(RegistryRoot root, const std::wstring& key, const std::wstring& name, DWORD type,
                const std::vector<BYTE>& data, bool createKey) override {
    // The refusal comes before the look at the key, so a denied caller gets the same answer
    // whether or not the key exists.
    if (denyMachine && root == RegistryRoot::localMachine) return ERROR_ACCESS_DENIED;
    if (!keys.count({root, key})) {
      // Without createKey a missing key stays missing and the caller learns so from the status.
      // This lets the tests tell a value written into an existing key from one that created its
      // key.
      if (!createKey) return ERROR_FILE_NOT_FOUND;
      keys.insert({root, key});
    }
    values[{root, key, name}] = RegistryValue{type, data};
    return ERROR_SUCCESS;
  }
  LONG deleteValue(RegistryRoot root, const std::wstring& key, const std::wstring& name) override {
    if (denyMachine && root == RegistryRoot::localMachine) return ERROR_ACCESS_DENIED;
    if (!keys.count({root, key})) return ERROR_FILE_NOT_FOUND;
    return values.erase({root, key, name}) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  }
  LONG queryValue(RegistryRoot root, const std::wstring& key, const std::wstring& name,
                  RegistryValue& value) override {
    // Looks at the values alone, so a missing key and a missing value give the same status, and
    // value is left unchanged.
    auto found = values.find({root, key, name});
    if (found == values.end()) return ERROR_FILE_NOT_FOUND;
    value = found->second;
    return ERROR_SUCCESS;
  }

  // The run key and the approval key both use runValueName for their entry, so root and key are
  // enough here. The pointer leads into the map and holds until that entry is erased; later
  // insertions do not move it.
  const RegistryValue* find(RegistryRoot root, const std::wstring& key) const {
    auto found = values.find({root, key, runValueName});
    return found == values.end() ? nullptr : &found->second;
  }
};

// Reads up to the first zero unit, so the data must end with a terminating zero. A value written
// without one would be read past its end.
std::wstring textOf(const RegistryValue& value) {
  return std::wstring(reinterpret_cast<const wchar_t*>(value.data.data()));
}

// With the machine root refused, enable must still succeed by falling back to the user's root, and
// must leave nothing in the machine's run key.
TEST(LaunchAtLogin, AUserWithoutAdministratorRightsRegistersUnderTheCurrentUser) {
  FakeRegistry registry;
  registry.denyMachine = true;
  LaunchAtLogin launch(registry, L"C:\\Program Files\\Zelk\\zelk.exe");
  EXPECT_FALSE(launch.isEnabled().value());
  ASSERT_TRUE(launch.enable().ok());
  EXPECT_EQ(registry.find(RegistryRoot::localMachine, runKey), nullptr);
  const RegistryValue* run = registry.find(RegistryRoot::currentUser, runKey);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->type, static_cast<DWORD>(REG_SZ));
  // The path is in quotes because it contains a space; without them the command line would split
  // after "C:\Program".
  EXPECT_EQ(textOf(*run), L"\"C:\\Program Files\\Zelk\\zelk.exe\" --autostarted");
  // No approval key yet: none is made, and absence reads as approved.
  EXPECT_EQ(registry.find(RegistryRoot::currentUser, approvalKey), nullptr);
  EXPECT_TRUE(launch.isEnabled().value());
  // Disable passes over the refused machine root and removes the user's value.
  ASSERT_TRUE(launch.disable().ok());
  EXPECT_FALSE(launch.isEnabled().value());
  // Nothing is left to remove by now, and disabling again must still be a success.
  EXPECT_TRUE(launch.disable().ok());
}

TEST(LaunchAtLogin, TaskManagersDisabledMarkerWinsUntilEnableApprovesAgain) {
  FakeRegistry registry;
  LaunchAtLogin launch(registry, L"C:\\z\\zelk.exe");
  ASSERT_TRUE(launch.enable().ok());
  // When the machine root accepts the write, the value goes there. The user's approval entry set
  // next still counts against it, although the two lie under different roots.
  ASSERT_NE(registry.find(RegistryRoot::localMachine, runKey), nullptr);
  registry.keys.insert({RegistryRoot::currentUser, approvalKey});
  registry.values[{RegistryRoot::currentUser, approvalKey, runValueName}] =
      RegistryValue{REG_BINARY, {3, 0, 0, 0, 0x11, 0x22, 0, 0, 0, 0, 0, 0}};
  // The last 8 of the 12 bytes begin with 0x11, 0x22 and so are not all zero, which reads as
  // disabled.
  EXPECT_FALSE(launch.isEnabled().value());

  // Shorter than 8 bytes, or the last 8 all zero: approved.
  registry.values[{RegistryRoot::currentUser, approvalKey, runValueName}] =
      RegistryValue{REG_BINARY, {3, 1, 1}};
  EXPECT_TRUE(launch.isEnabled().value());

  registry.values[{RegistryRoot::localMachine, approvalKey, runValueName}] =
      RegistryValue{REG_BINARY, {3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}};
  registry.keys.insert({RegistryRoot::localMachine, approvalKey});
  // Now the machine's own entry blocks it: a single 1 among its last 8 bytes is enough.
  EXPECT_FALSE(launch.isEnabled().value());
  // The approval key exists this time, so enable has a place to write its approval: a 2 followed
  // by eleven zeros, whose last 8 bytes are all zero.
  ASSERT_TRUE(launch.enable().ok());
  EXPECT_EQ(registry.find(RegistryRoot::localMachine, approvalKey)->data,
            (std::vector<BYTE>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(launch.isEnabled().value());
}

// A value of the wrong type must surface as a rejection; reading it as plain "not enabled" would
// hide it from the caller.
TEST(LaunchAtLogin, ARunValueThatIsNotTextIsAFailure) {
  FakeRegistry registry;
  LaunchAtLogin launch(registry, L"C:\\z\\zelk.exe");
  registry.values[{RegistryRoot::currentUser, runKey, runValueName}] =
      RegistryValue{REG_DWORD, {1, 0, 0, 0}};
  EXPECT_FALSE(launch.isEnabled().ok());
}

TEST(LaunchAtLogin, RoundTripInWinesRegistry) {
  LaunchAtLogin launch(systemRegistry(), runningExecutablePath());
  // Clears whatever an earlier run left in the real registry, so that the first check starts from
  // a known state. The last disable in turn leaves nothing behind.
  ASSERT_TRUE(launch.disable().ok());
  EXPECT_FALSE(launch.isEnabled().value());
  ASSERT_TRUE(launch.enable().ok());
  EXPECT_TRUE(launch.isEnabled().value());
  ASSERT_TRUE(launch.disable().ok());
  EXPECT_FALSE(launch.isEnabled().value());
}

// ---- Placement ----

TEST(Placement, TheWindowGoesToItsMonitorsBottomRightCorner) {
  MainWindow window;
  window.create(380, 540, nullptr);
  ASSERT_TRUE(window.positionNearTray().ok());
  // SWP_ASYNCWINDOWPOS: let the move arrive.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);

  HMONITOR monitor = MonitorFromWindow(window.handle(), MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
  RECT outer{};
  ASSERT_TRUE(GetWindowRect(window.handle(), &outer));
  // Works from the whole monitor rectangle, not the work area, with the size measured from the
  // window itself, so only the position is under test. The scale is the DPI over 96: 96 gives 1.0
  // and 144 gives 1.5.
  const WindowPosition expected = placeNearTray(
      {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right - info.rcMonitor.left,
       info.rcMonitor.bottom - info.rcMonitor.top},
      GetDpiForWindow(window.handle()) / 96.0, outer.right - outer.left, outer.bottom - outer.top);
  EXPECT_EQ(outer.left, expected.x);
  EXPECT_EQ(outer.top, expected.y);
  EXPECT_FALSE(IsWindowVisible(window.handle()));  // placed while hidden, still hidden

  // A close request only hides.
  window.show();
  SendMessageW(window.handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(window.handle()));
  EXPECT_FALSE(IsWindowVisible(window.handle()));
  const LONG_PTR extended = GetWindowLongPtrW(window.handle(), GWL_EXSTYLE);
  EXPECT_TRUE(extended & WS_EX_TOPMOST);
  EXPECT_TRUE(extended & WS_EX_TOOLWINDOW);
  // WS_CAPTION is made of WS_BORDER and WS_DLGFRAME, so the mask also rules out a plain border.
  EXPECT_FALSE(GetWindowLongPtrW(window.handle(), GWL_STYLE) & (WS_THICKFRAME | WS_CAPTION));
}

// ---- Single instance ----

std::wstring selfPath() {
  return runningExecutablePath();
}

// Runs this test program again with `arguments`, serving this thread's messages meanwhile;
// its exit status.
DWORD runSelf(const std::wstring& arguments) {
  // CreateProcessW may write into its command line, so it must be given this string's own buffer
  // and not a literal.
  std::wstring line = L"\"" + selfPath() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // 999 here and 998 below differ from the statuses 0, 1 and 3 that the child modes return, so a
  // failed start cannot pass for an answer.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return 999;
  // The first copy's loop must run for the copy-data message to arrive.
  for (;;) {
    // With one handle, WAIT_OBJECT_0 means the child has ended and WAIT_OBJECT_0 + 1 that messages
    // are waiting. The 20 seconds start afresh with each round. After a timeout the child is still
    // running and its status reads as STILL_ACTIVE, 259, which matches no expected value.
    if (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 20'000, QS_ALLINPUT) !=
        WAIT_OBJECT_0 + 1)
      break;
    // The queue has to be emptied each time, because the wait wakes only for new input and not for
    // messages already seen. Peeking is also what delivers messages sent from another process.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  DWORD status = 998;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

TEST(SingleInstance, ALaterCopyHandsItsArgumentsOverAndEndsWithZero) {
  std::vector<HandOver> received;
  SingleInstance first;
  ASSERT_EQ(first.claim(HandOver{}, [&](HandOver handOver) { received.push_back(handOver); }),
            SingleInstance::Role::first);
  const LONG_PTR styles = GetWindowLongPtrW(first.window(), GWL_EXSTYLE);
  EXPECT_EQ(styles & (WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_TOOLWINDOW),
            WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_TOOLWINDOW);

  EXPECT_EQ(runSelf(L"--second-copy --autostarted \"two words\""), 0u);
  ASSERT_EQ(received.size(), 1u);
  ASSERT_EQ(received[0].arguments.size(), 4u);
  EXPECT_EQ(received[0].arguments[2], "--autostarted");
  EXPECT_EQ(received[0].arguments[3], "two words");
  EXPECT_FALSE(received[0].workingDirectory.empty());

  // The older form from another copy, and a message of another identifier that is ignored.
  EXPECT_EQ(runSelf(L"--older-form"), 0u);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].workingDirectory, "C:\\w");
  EXPECT_EQ(received[1].arguments, (std::vector<std::string>{"a.exe", "x"}));
  EXPECT_EQ(received.size(), 2u);

  // Asked to quit from outside, as the installer does: the program's quit, and the window
  // stays for further hand-overs until then.
  int quits = 0;
  first.onQuitRequested([&quits] { ++quits; });
  EXPECT_EQ(runSelf(L"--ask-to-quit"), 0u);
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(IsWindow(first.window()));
}

// The flag is read from the command line Windows gives the process.
TEST(LaunchFlag, OnlyTheExactFlagOnTheRealCommandLineCounts) {
  // Half of a surrogate pair, legal on a Windows command line but with no valid UTF-8 form. It
  // must neither spoil the flag beside it nor vanish from a longer word: if it were dropped, the
  // last case would shrink to the exact flag and give 1.
  const std::wstring loneSurrogate(1, static_cast<wchar_t>(0xD800));
  const std::vector<std::pair<std::wstring, DWORD>> cases = {
      {L"--autostarted", 1},
      {L"", 0},
      {L"--AUTOSTARTED", 0},
      {L"--autostarted=1", 0},
      {L"\"--autostarted \"", 0},
      {loneSurrogate + L" --autostarted", 1},
      {L"--autostarted" + loneSurrogate, 0},
  };
  for (const auto& [arguments, expected] : cases)
    EXPECT_EQ(runSelf(L"--was-autostarted " + arguments), expected) << fromWideLenient(arguments);
}

TEST(SingleInstance, AMutexWithoutItsWindowYetMeansCarryOn) {
  // Stands in for another copy that has created its mutex but not yet its window. There is nobody
  // to hand arguments to, so claim must answer "first" and not wait or give up.
  HANDLE held = CreateMutexW(nullptr, TRUE, instanceMutexName);
  ASSERT_NE(held, nullptr);
  SingleInstance later;
  EXPECT_EQ(later.claim(HandOver{}, nullptr), SingleInstance::Role::first);
  CloseHandle(held);
}

// ---- Tray ----

using test_support::pumpMessages;

std::vector<std::string> menuEntries(HMENU menu) {
  std::vector<std::string> entries;
  for (const auto& entry : test_support::drawnMenu(menu)) entries.push_back(fromWideLenient(entry));
  return entries;
}

// The tooltip as the owner window publishes it (Wine's tray keeps its copy in another
// process, out of reach).
std::wstring publishedTooltip(const TrayIcon& tray) {
  // Zeroed first, so a window without a title gives an empty text.
  wchar_t text[256] = {};
  GetWindowTextW(tray.window(), text, 256);
  return text;
}

// The interface's menu before the day's start.
const std::vector<ui::TrayItem> notStartedMenu = {{"open", "Open Work Tracker", {}},
                                                  {"status", "Not started", false},
                                                  {"sep", "", {}},
                                                  {"start", "Start Work", {}},
                                                  {"sep", "", {}},
                                                  {"dashboard", "Open Web Dashboard", {}},
                                                  {"sep", "", {}},
                                                  {"quit", "Quit", {}}};

TEST(Tray, LeftClickOpensAndUpdatesRebuildTheMenu) {
  std::vector<std::string> actions;
  TrayIcon tray([&](std::string id) { actions.push_back(id); });
  // Before create there is no icon to update, so the state is refused and no menu is built.
  EXPECT_EQ(tray.setState({}, "x").rejection(), "tray not ready");
  EXPECT_EQ(tray.menu(), nullptr);
  tray.create(LoadIconW(nullptr, MAKEINTRESOURCEW(32512)));
  ASSERT_TRUE(tray.exists());

  // Version 4: the event in the low word, the icon's id in the high word.
  SendMessageW(tray.window(), trayCallbackMessage, 0, MAKELPARAM(WM_LBUTTONDOWN, trayIconId));
  SendMessageW(tray.window(), trayCallbackMessage, 0, MAKELPARAM(WM_LBUTTONUP, trayIconId));
  // One click brings button down, button up and NIN_SELECT, yet must give a single "open".
  SendMessageW(tray.window(), trayCallbackMessage, 0, MAKELPARAM(NIN_SELECT, trayIconId));
  EXPECT_EQ(actions, std::vector<std::string>{"open"});
  // Without a menu a right click opens nothing.
  SendMessageW(tray.window(), trayCallbackMessage, 0, MAKELPARAM(WM_CONTEXTMENU, trayIconId));

  ASSERT_TRUE(tray.setState(notStartedMenu, std::string(200, 't')).ok());
  // A third field of false greys the entry, while an unset one leaves it enabled.
  EXPECT_EQ(menuEntries(tray.menu()),
            (std::vector<std::string>{"Open Work Tracker", "Not started (greyed)", "---",
                                      "Start Work", "---", "Open Web Dashboard", "---", "Quit"}));
  // The 200 characters must be cut to trayTipUnits, and the window must publish the cut text.
  EXPECT_EQ(tray.tooltip(), std::wstring(trayTipUnits, L't'));
  EXPECT_EQ(publishedTooltip(tray), tray.tooltip());

  // Only "sep" itself is a separator, whatever its label; anything else is an entry.
  const HMENU before = tray.menu();
  ASSERT_TRUE(tray.setState({{"sep", "ignored", true},
                             {"Sep", "Sep", {}},
                             {"sep ", "sep ", true},
                             {"status", "Working", false}},
                            "Working")
                  .ok());
  // Only the handles are compared; the old one must not be used as a menu after the update.
  EXPECT_NE(tray.menu(), before);
  EXPECT_EQ(menuEntries(tray.menu()),
            (std::vector<std::string>{"---", "Sep", "sep ", "Working (greyed)"}));
  ASSERT_TRUE(tray.setState({}, "Zelk").ok());
  // An empty list gives a menu without entries, unlike the null menu before create.
  EXPECT_EQ(GetMenuItemCount(tray.menu()), 0);

  EXPECT_TRUE(tray.showBalloon("Time to start", "Your work hours began").ok());
  tray.remove();
  EXPECT_EQ(tray.setState(notStartedMenu, "x").rejection(), "tray not ready");
}

HWND dockedIcon() {
  HWND trayWindow = FindWindowW(L"__winex11_standalone_tray", nullptr);
  return trayWindow ? FindWindowExW(trayWindow, nullptr, L"__winex11_tray_icon", nullptr) : nullptr;
}

// Waits until the icon is (or is no longer) docked in Wine's tray.
HWND waitForDock(bool docked) {
  for (int i = 0; i < 100; ++i) {
    HWND icon = dockedIcon();
    // On success this returns the icon when waiting for it and null when waiting for it to go.
    // After about 5 seconds (100 rounds of 50 ms) the result is whatever is there, so callers
    // compare it with null. Pumping instead of sleeping keeps this thread's windows answering
    // meanwhile.
    if ((icon != nullptr) == docked) return icon;
    pumpMessages(50);
  }
  return dockedIcon();
}

void clickDocked(HWND docked, UINT down, UINT up, WPARAM button) {
  // Posted, so the call returns at once and the effect shows only after the caller pumps messages.
  // The button flag goes with the press alone, since at the release the button is already up.
  PostMessageW(docked, down, button, MAKELPARAM(4, 4));
  PostMessageW(docked, up, 0, MAKELPARAM(4, 4));
}

// Wine docks the icon into its own tray window; mouse messages sent to the docked icon reach
// the program the way the shell delivers them.
TEST(Tray, DockedInWinesTrayClicksGiveOpenAndTheChosenEntry) {
  std::vector<std::string> actions;
  TrayIcon tray([&](std::string id) { actions.push_back(id); });
  tray.create(LoadIconW(nullptr, MAKEINTRESOURCEW(32512)));
  ASSERT_TRUE(tray.setState(notStartedMenu, "Not started").ok());
  HWND docked = waitForDock(true);
  ASSERT_NE(docked, nullptr) << "the icon never docked in Wine's tray";
  EXPECT_EQ(publishedTooltip(tray), L"Not started");

  clickDocked(docked, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON);
  pumpMessages(300);
  EXPECT_EQ(actions, std::vector<std::string>{"open"});

  // The menu opens on the right button; the keyboard goes up past the last separator.
  SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR timer, DWORD) {
    // Makes the timer fire once. The keys come from a timer because an open menu runs its own
    // message loop, which still dispatches timers while the code after the click waits.
    KillTimer(nullptr, timer);
    if (HWND menu = FindWindowW(L"#32768", nullptr)) {
      // Nothing is selected at first, so the first Up goes to the last entry, Quit, and the second
      // skips the separator to Open Web Dashboard, which Enter then chooses.
      PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
      PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
      PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    } else {
      // Ends a menu that FindWindowW did not find, which would otherwise keep its loop running.
      EndMenu();
    }
  });
  clickDocked(docked, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON);
  pumpMessages(1500);
  EXPECT_EQ(actions, (std::vector<std::string>{"open", "dashboard"}));

  // A restarted shell has lost the icon; TaskbarCreated puts it back with its tooltip, and
  // its clicks arrive in the same layout as before.
  ASSERT_TRUE(tray.setState(notStartedMenu, "Working \xC2\xB7 00:05:00").ok());
  // Removes the icon by window and id without going through TrayIcon, which therefore still holds
  // its state and can put the icon back.
  NOTIFYICONDATAW gone{};
  gone.cbSize = sizeof(gone);
  gone.hWnd = tray.window();
  gone.uID = trayIconId;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &gone));
  ASSERT_EQ(waitForDock(false), nullptr);
  // Registering the same name gives the same message number throughout the session, so this is the
  // number the shell would broadcast.
  PostMessageW(tray.window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  docked = waitForDock(true);
  ASSERT_NE(docked, nullptr) << "TaskbarCreated did not bring the icon back";
  EXPECT_EQ(publishedTooltip(tray), L"Working \u00b7 00:05:00");
  clickDocked(docked, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON);
  pumpMessages(300);
  EXPECT_EQ(actions, (std::vector<std::string>{"open", "dashboard", "open"}));
}

}  // namespace
}  // namespace zelk::host::windows

// A later copy for the single-instance test: claims, and ends as claim says.
int main(int argc, char** argv) {
  using namespace zelk::host::windows;
  if (argc > 1 && std::string(argv[1]) == "--was-autostarted")
    return zelk::host::wasAutostarted(processArguments()) ? 1 : 0;
  // For the installer's test: a saved sign-in, and whether one is there.
  if (argc > 1 && std::string(argv[1]) == "--store-sign-in")
    // A record the program reads as a sign-in: one it could not read it would clear, and
    // whether a running copy got that far before the installer closed it would decide the test.
    return writeCredentialToken(R"({"accessToken":"a","refreshToken":"r-0123456789"})").ok() ? 0
                                                                                             : 1;
  if (argc > 1 && std::string(argv[1]) == "--has-sign-in") {
    auto stored = readCredentialToken();
    return stored.ok() && stored.value() ? 0 : 1;
  }
  // For the program's test: the texts of the program's message box, which it then closes.
  if (argc > 1 && std::string(argv[1]) == "--answer-message-box") {
    const std::optional<std::wstring> texts = answerMessageBox();
    if (texts) std::printf("%s", fromWideLenient(*texts).c_str());
    return texts ? 0 : 1;
  }
  // For the installer's test: until a copy of the program runs (its hand-over window is up).
  if (argc > 1 && std::string(argv[1]) == "--wait-for-program") {
    for (int i = 0; i < 300; ++i, Sleep(100))
      if (FindWindowW(handOverClassName, handOverWindowName)) return 0;
    return 1;
  }
  // For the installer's test: clicks an interactive installer through (its default button on
  // each page) and prints the texts of the message boxes it shows on the way.
  if (argc > 1 && std::string(argv[1]) == "--drive-setup") {
    const std::wstring said = driveSetup();
    std::printf("%s", fromWideLenient(said).c_str());
    return said.empty() ? 1 : 0;
  }
  // The installer's way of asking the running copy to quit.
  if (argc > 1 && std::string(argv[1]) == "--ask-to-quit") {
    HWND first = FindWindowW(handOverClassName, handOverWindowName);
    DWORD_PTR result = 0;
    return first && SendMessageTimeoutW(first, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) ? 0
                                                                                                : 3;
  }
  if (argc > 1 && std::string(argv[1]) == "--older-form") {
    HWND first = FindWindowW(handOverClassName, handOverWindowName);
    const bool sent = first && sendHandOver(first, zelk::host::legacyHandOverMessageId,
                                            std::string("C:\\w|a.exe|x\0junk", 15));
    if (first) sendHandOver(first, 77, "C:\\w");
    return sent ? 0 : 3;
  }
  if (argc > 1 && std::string(argv[1]) == "--second-copy") {
    zelk::host::windows::SingleInstance later;
    const auto role = later.claim(zelk::host::windows::currentHandOver(), nullptr);
    return role == zelk::host::windows::SingleInstance::Role::handedOver ? 0 : 3;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
