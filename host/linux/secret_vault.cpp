#include "host/linux/secret_vault.h"

#include <libsecret/secret.h>

#include <cstring>
#include <utility>

#include "host/common/app_identity.h"
#include "host/common/vault_limit.h"

namespace zelk::host {
namespace {

constexpr const char* userName = "session";

const SecretSchema* tokenSchema() {
  static const SecretSchema schema = {"com.ovk.zelk",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

const char* serviceName() {
  static const std::string name(appIdentity.identifier);
  return name.c_str();
}

// Nothing on the bus provides the Secret Service, or there is no session bus to ask (GIO
// reports that as a plain I/O failure), as opposed to a keyring that is there but locked
// (a libsecret error) or without a default collection (a D-Bus error from the keyring).
bool serviceMissing(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_FAILED) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
}

// The keyring's own description; it names paths and states, never the secret.
Rejection keyringFailure(std::string_view what, GError* error) {
  Rejection rejection{std::string(what) + ": " + error->message};
  g_error_free(error);
  return rejection;
}

}  // namespace

SecretVault::SecretVault(Notice tellNotRemembered)
    : tellNotRemembered_(std::move(tellNotRemembered)) {}

SecretVault::~SecretVault() {
  wipeMemoryCopy();
}

void SecretVault::wipeMemoryCopy() {
  if (memoryCopy_) explicit_bzero(memoryCopy_->data(), memoryCopy_->size());
  memoryCopy_.reset();
}

Outcome<std::optional<std::string>> SecretVault::read() {
  if (inMemoryOnly_) return memoryCopy_;
  GError* error = nullptr;
  // Non-pageable memory, which secret_password_free wipes before it lets go.
  gchar* secret = secret_password_lookup_nonpageable_sync(tokenSchema(), nullptr, &error, "service",
                                                          serviceName(), "user", userName, nullptr);
  if (error != nullptr) {
    if (!serviceMissing(error)) return keyringFailure("could not read the keyring", error);
    g_error_free(error);
    inMemoryOnly_ = true;
    return std::optional<std::string>{};
  }
  if (secret == nullptr) return std::optional<std::string>{};
  std::optional<std::string> text;
  if (g_utf8_validate(secret, -1, nullptr)) text.emplace(secret);
  secret_password_free(secret);
  if (!text) return Rejection{"the sign-in kept in the keyring is not valid text"};
  return text;
}

Outcome<> SecretVault::write(std::string_view token) {
  if (auto tooLong = vaultLimitRejection(token)) return Rejection{*tooLong};
  if (!inMemoryOnly_) {
    // libsecret wants a terminated text; this copy is wiped as soon as the call is over.
    std::string terminated(token);
    GError* error = nullptr;
    const std::string label = std::string(appIdentity.productName) + " sign-in";
    secret_password_store_sync(tokenSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                               terminated.c_str(), nullptr, &error, "service", serviceName(),
                               "user", userName, nullptr);
    explicit_bzero(terminated.data(), terminated.size());
    if (error == nullptr) return done();
    if (!serviceMissing(error)) return keyringFailure("could not write to the keyring", error);
    g_error_free(error);
    inMemoryOnly_ = true;
  }
  wipeMemoryCopy();
  memoryCopy_.emplace(token);
  if (!told_ && tellNotRemembered_) {
    told_ = true;
    tellNotRemembered_(std::string(appIdentity.productName),
                       "No keyring (Secret Service) was found on this desktop, so your "
                       "sign-in will not be remembered after Zelk closes.");
  }
  return done();
}

Outcome<> SecretVault::clear() {
  if (inMemoryOnly_) {
    wipeMemoryCopy();
    return done();
  }
  GError* error = nullptr;
  // False with no error means there was nothing to remove, which is success too.
  secret_password_clear_sync(tokenSchema(), nullptr, &error, "service", serviceName(), "user",
                             userName, nullptr);
  if (error == nullptr) return done();
  if (!serviceMissing(error)) return keyringFailure("could not clear the keyring", error);
  g_error_free(error);
  inMemoryOnly_ = true;
  return done();
}

}  // namespace zelk::host
