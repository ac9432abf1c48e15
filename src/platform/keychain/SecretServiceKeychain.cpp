/*
 * Stores, finds and removes secrets through libsecret's blocking calls, addressing each item by
 * the same two attributes under one schema. Text is converted to UTF-8 on the way in and back on
 * the way out, and Find, Store and Remove catch a conversion that throws and turn it into their
 * result. Probe stands apart: it checks the environment, connects to the session bus and reads one
 * property, without touching an item. The class keeps no state between calls.
 */
#include "platform/keychain/SecretServiceKeychain.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>

#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

// Bounds the property call in Probe, not the connection to the bus before it.
constexpr gint kProbeTimeoutMs = 3000;

// The schema is built once, on first use, and the returned pointer stays valid afterwards;
// initialisation of a local static is thread-safe.
const SecretSchema* Schema() {
  static const SecretSchema schema = [] {
    // Zeroing the struct matters: the first attribute with a null name ends the list.
    SecretSchema s{};
    s.name = "net.tarnwick.Secret";
    // Without flags libsecret matches the schema name too, so a changed name would no longer find
    // the items stored before.
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = "service";
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    s.attributes[1].name = "account";
    s.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

std::string Service(PrefKeychainServiceNameType service) {
  return WideToUTF8(KeychainServiceName(service));
}

// Takes ownership of the error.
std::wstring TakeMessage(GError* error) {
  // The text is copied before the error is freed. A null error is allowed and gives "unknown
  // failure".
  std::wstring message = error ? UTF8ToWide(error->message) : L"unknown failure";
  if (error) {
    g_error_free(error);
  }
  return message;
}

bool SessionBusConfigured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // A variable that is set but empty counts as unset.
  if (address != nullptr && address[0] != '\0') {
    return true;
  }
  // GIO also finds the bus at $XDG_RUNTIME_DIR/bus; anything else would mean
  // autolaunching a bus, which must not happen from a probe.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  // With XDG_RUNTIME_DIR at "/run/user/1000" this tests "/run/user/1000/bus". A relative folder is
  // rejected, and a plain file of that name does not count as a bus.
  return runtime != nullptr && runtime[0] == '/' &&
         stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

bool SecretServiceKeychain::Probe(std::string& reason) {
  if (!SessionBusConfigured()) {
    reason = "no D-Bus session bus";
    return false;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    reason = "session bus unreachable: " + WideToUTF8(TakeMessage(error));
    return false;
  }
  // A property read asks the service for an answer without unlocking anything. The flags leave bus
  // activation on, so a service that is installed but not running may be started by this call. The
  // reply's content is not examined: a service with no collections passes as well.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Properties",
      "Get", g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs, nullptr, &error);
  // Released before the reply is checked, so both outcomes give the reference back.
  g_object_unref(bus);
  if (reply == nullptr) {
    reason = "no Secret Service answers: " + WideToUTF8(TakeMessage(error));
    return false;
  }
  g_variant_unref(reply);
  return true;
}

bool SecretServiceKeychain::Find(PrefKeychainServiceNameType service, const std::wstring& account,
                                 std::wstring& secret) {
  try {
    GError* error = nullptr;
    // The temporary strings live until the end of this full expression, which is long enough
    // because the call is synchronous. The closing nullptr ends the attribute list.
    gchar* found =
        secret_password_lookup_sync(Schema(), nullptr, &error, "service", Service(service).c_str(),
                                    "account", WideToUTF8(account).c_str(), nullptr);
    // A null result without an error simply means that there is no such item, which is not logged.
    if (error != nullptr) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kConfig,
                   L"Secret Service lookup failed: " << TakeMessage(error));
    }
    if (found == nullptr) {
      return false;
    }
    const std::wstring text = UTF8ToWide(found);
    // Unlike g_free, this wipes the secret from memory before releasing it.
    secret_password_free(found);
    // An empty item is treated as absent, and the caller's string keeps its value.
    if (text.empty()) {
      return false;
    }
    secret = text;
    return true;
  } catch (const std::exception&) {
    return false;  // an account name with no UTF-8 form has no item
  }
}

bool SecretServiceKeychain::Store(PrefKeychainServiceNameType service, const std::wstring& account,
                                  const std::wstring& secret) {
  try {
    // All conversions come before the store call, so text that cannot be encoded leaves the
    // existing item as it was. For service "Tarnwick" and account "anna" the label is "Tarnwick
    // (anna)"; lookups go by the attributes, not by the label.
    const std::string serviceName = Service(service);
    const std::string accountName = WideToUTF8(account);
    const std::string label = serviceName + " (" + accountName + ")";
    const std::string data = WideToUTF8(secret);
    GError* error = nullptr;
    // Replaces the item with the same attributes, so there is never a duplicate.
    const gboolean stored = secret_password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), data.c_str(), nullptr, &error,
        "service", serviceName.c_str(), "account", accountName.c_str(), nullptr);
    if (!stored || error != nullptr) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kConfig,
                   L"Secret Service refused to store a secret: " << TakeMessage(error));
      return false;
    }
    return true;
  } catch (const std::exception&) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kConfig, L"Secret not stored: text cannot be encoded");
    return false;
  }
}

bool SecretServiceKeychain::Remove(PrefKeychainServiceNameType service,
                                   const std::wstring& account) {
  try {
    GError* error = nullptr;
    // The return value is left aside: it is false also when nothing matched, and removing an
    // absent secret counts as success. Only the error tells of a failure.
    secret_password_clear_sync(Schema(), nullptr, &error, "service", Service(service).c_str(),
                               "account", WideToUTF8(account).c_str(), nullptr);
    if (error != nullptr) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kConfig,
                   L"Secret Service could not remove a secret: " << TakeMessage(error));
      return false;
    }
    return true;
  } catch (const std::exception&) {
    return true;  // no item can exist for an account without a UTF-8 form
  }
}

}  // namespace ZEV
