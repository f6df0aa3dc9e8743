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
  GHashTable* attributes =
      secret_attributes_build(tokenSchema(), "service", serviceName(), "user", userName, nullptr);
  GError* error = nullptr;
  // A locked keyring gets the desktop's unlock prompt; the plain lookup would answer "nothing
  // stored" for an item it cannot open.
  GList* items = secret_service_search_sync(
      nullptr, tokenSchema(), attributes,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &error);
  g_hash_table_unref(attributes);
  if (error != nullptr) {
    if (!serviceMissing(error)) return keyringFailure("could not read the keyring", error);
    g_error_free(error);
    inMemoryOnly_ = true;
    return std::optional<std::string>{};
  }
  if (items == nullptr) return std::optional<std::string>{};
  // The search loads the secret of an item it could unlock, and only of such an item.
  SecretValue* secret = secret_item_get_secret(SECRET_ITEM(items->data));
  Outcome<std::optional<std::string>> outcome = Rejection{"the keyring is locked"};
  if (secret != nullptr) {
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret, &length);
    if (g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) {
      outcome = std::optional<std::string>{std::string(bytes, length)};
    } else {
      outcome = Rejection{"the sign-in kept in the keyring is not valid text"};
    }
    // The value's memory is non-pageable and wiped when it is released.
    secret_value_unref(secret);
  }
  g_list_free_full(items, g_object_unref);
  return outcome;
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
