// Runs inside with_private_desktop.sh: each suite expects the keyring its name says (the
// CMake file starts each one with the right option; VaultLocked locks an unlocked one).
#include "host/linux/secret_vault.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "host/linux/desktop_notifications.h"

namespace zelk::host {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

struct Notices {
  int count = 0;
  std::string body;
  SecretVault::Notice record() {
    return [this](const std::string&, const std::string& text) {
      ++count;
      body = text;
    };
  }
};

// Items under the program's names, locked ones included, found without the program's schema.
unsigned itemCount() {
  GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(attributes, g_strdup("service"), g_strdup("com.ovk.zelk"));
  g_hash_table_insert(attributes, g_strdup("user"), g_strdup("session"));
  GList* items =
      secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
  const unsigned count = g_list_length(items);
  g_list_free_full(items, g_object_unref);
  g_hash_table_unref(attributes);
  return count;
}

void expectStored(SecretVault& vault, const std::optional<std::string>& expected) {
  const auto stored = vault.read();
  ASSERT_TRUE(stored.ok()) << stored.rejection();
  EXPECT_EQ(stored.value(), expected);
}

TEST(VaultUnlocked, KeepsTheTokensInTheKeyring) {
  Notices notices;
  SecretVault vault(notices.record());
  ASSERT_TRUE(vault.clear().ok());
  expectStored(vault, std::nullopt);
  ASSERT_TRUE(vault.clear().ok());  // clearing nothing is success, twice

  const std::string tokens = R"({"accessToken":"a.b.c","refreshToken":"r-1"})";
  ASSERT_TRUE(vault.write(tokens).ok());
  expectStored(vault, tokens);
  // A second vault, as in the next run of the program, finds the same item.
  SecretVault nextRun(nullptr);
  expectStored(nextRun, tokens);
  EXPECT_EQ(notices.count, 0);
  EXPECT_FALSE(vault.inMemoryOnly());
}

TEST(VaultUnlocked, AppliesTheLimitBeforeWritingAndKeepsTheOldText) {
  SecretVault vault(nullptr);
  const std::string atLimit = repeated("a", 1280);
  ASSERT_TRUE(vault.write(atLimit).ok());
  const auto refused = vault.write(repeated("a", 1281));
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.rejection().find("2560"), std::string::npos) << refused.rejection();
  expectStored(vault, atLimit);

  // Outside the BMP a character takes two units: 640 of them fit, 641 do not.
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E
  ASSERT_TRUE(vault.write(repeated(clef, 640)).ok());
  expectStored(vault, repeated(clef, 640));
  EXPECT_FALSE(vault.write(repeated(clef, 640) + "a").ok());
  expectStored(vault, repeated(clef, 640));
  ASSERT_TRUE(vault.clear().ok());
  expectStored(vault, std::nullopt);
}

TEST(VaultUnlocked, StoresOneItemUnderTheProgramsNames) {
  SecretVault vault(nullptr);
  ASSERT_TRUE(vault.write("first").ok());
  ASSERT_TRUE(vault.write("second").ok());  // replaces, does not add
  EXPECT_EQ(itemCount(), 1u);
  ASSERT_TRUE(vault.clear().ok());
  EXPECT_EQ(itemCount(), 0u);
}

// A locked item is not "nothing stored": the program would take the user for signed out.
// (Its own run: here the keyring stays locked, as nothing but a prompt could open it again.)
TEST(VaultLocked, RejectsReadsAndWritesWithoutTouchingTheItem) {
  SecretVault vault(nullptr);
  ASSERT_TRUE(vault.write("kept").ok());
  SecretService* service =
      secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  SecretCollection* login = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
  ASSERT_NE(login, nullptr);
  GList* objects = g_list_append(nullptr, login);
  ASSERT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, nullptr), 1);
  g_list_free(objects);

  const auto written = vault.write("new");
  EXPECT_FALSE(written.ok());
  EXPECT_EQ(written.rejection().find("new"), std::string::npos);  // no secret in the text
  const auto read = vault.read();
  EXPECT_FALSE(read.ok()) << "read as " << (read.value() ? *read.value() : "nothing stored");
  EXPECT_FALSE(vault.inMemoryOnly());
  EXPECT_EQ(itemCount(), 1u);  // still there, locked

  g_object_unref(login);
  g_object_unref(service);
}

TEST(VaultWithoutKeyring, RejectsAndWritesNowhere) {
  Notices notices;
  SecretVault vault(notices.record());
  const auto written = vault.write("tokens");
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.rejection().find("keyring"), std::string::npos) << written.rejection();
  EXPECT_FALSE(vault.inMemoryOnly());
  EXPECT_EQ(notices.count, 0);
}

// No Secret Service at all: the sign-in works for this run, and the user is told once, as a
// desktop notification, that it will not be remembered.
TEST(VaultWithoutService, KeepsTheTokensForTheRunAndSaysSoOnce) {
  DesktopNotifications notifications;
  SecretVault vault([&](const std::string& title, const std::string& body) {
    EXPECT_TRUE(notifications.show(title, body).ok());
  });
  expectStored(vault, std::nullopt);
  ASSERT_TRUE(vault.write("first").ok());
  ASSERT_TRUE(vault.write("second").ok());
  EXPECT_TRUE(vault.inMemoryOnly());
  expectStored(vault, "second");
  ASSERT_TRUE(vault.clear().ok());
  expectStored(vault, std::nullopt);
  EXPECT_FALSE(vault.write(repeated("a", 1281)).ok());  // the limit holds here too

  const char* notes = std::getenv("ZELK_TEST_NOTES");
  ASSERT_NE(notes, nullptr);
  std::vector<std::string> lines;
  for (int i = 0; i < 200 && lines.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream in(notes);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(R"("app_name": "Zelk")"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(R"("desktop-entry": "com.ovk.zelk")"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("will not be remembered"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace zelk::host
