/*
 * Stores, reads and deletes secrets through libsecret's blocking calls. An item is found by the
 * schema plus two attributes, service and account, so the three operations must build them the
 * same way. GLib objects are held in unique_ptr with matching deleters, and a reported GError goes
 * to fail(), which frees it and throws SecretStoreError.
 */
#include <PlatformKit/LibsecretStore.h>

#include <libsecret/secret.h>

#include <memory>

namespace ostrel {

namespace {

const SecretSchema* schema()
{
    // Static because the callers get a pointer to it. With SECRET_SCHEMA_NONE the schema name
    // takes part in matching, so items stored under one name are not found under another. The
    // entry with a null name ends the attribute list.
    static const SecretSchema value = {
        LibsecretStore::schemaName,
        SECRET_SCHEMA_NONE,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

// The attributes naming one item. The table borrows the strings, which outlive each call.
std::unique_ptr<GHashTable, HashTableDeleter> attributes(const std::string& service, const std::string& account)
{
    // No destroy functions are given, so freeing the table leaves the borrowed strings alone.
    std::unique_ptr<GHashTable, HashTableDeleter> table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    return table;
}

// Takes ownership of raw, which may be null when a call failed without details; the status is then
// 0 and the text "unknown error".
[[noreturn]] void fail(GError* raw, const char* operation)
{
    std::unique_ptr<GError, ErrorDeleter> error(raw);
    auto code = SecretStoreErrorCode::failed;
    int status = error ? error->code : 0;
    // The domain is tested along with the code because GError codes are unique only within their
    // domain.
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        code = SecretStoreErrorCode::locked;
    else if (error && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR))
        code = SecretStoreErrorCode::unavailable;
    std::string detail = error && error->message ? error->message : "unknown error";
    throw SecretStoreError(code, std::string("Secret store: could not ") + operation + " a secret (" + detail + ")", status);
}

}

std::optional<std::string> LibsecretStore::read(std::string_view service, std::string_view account) const
{
    // libsecret wants terminated strings, and the table keeps pointers into these copies, so they
    // must be declared before it and live until the call returns.
    std::string serviceText(service);
    std::string accountText(account);
    auto table = attributes(serviceText, accountText);
    GError* error = nullptr;
    std::unique_ptr<SecretValue, ValueDeleter> value(
        secret_password_lookupv_binary_sync(schema(), table.get(), nullptr, &error));
    // Checked before the null value: both cases return null, and a locked store must not pass for
    // a missing secret.
    if (error)
        fail(error, "read");
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Built from pointer and length, so zero bytes inside a secret survive. A stored empty secret
    // yields an empty string, not nullopt.
    return std::string(bytes ? bytes : "", bytes ? length : 0);
}

void LibsecretStore::write(std::string_view service, std::string_view account, std::string_view secret)
{
    std::string serviceText(service);
    std::string accountText(account);
    auto table = attributes(serviceText, accountText);
    // An empty string_view may hold a null pointer, hence the literal. The length is passed
    // because the view need not be terminated.
    std::unique_ptr<SecretValue, ValueDeleter> value(
        secret_value_new(secret.empty() ? "" : secret.data(), static_cast<gssize>(secret.size()), "application/octet-stream"));
    // The label is what keyring tools show to people; lookups use the attributes.
    std::string label = serviceText + " (" + accountText + ")";
    GError* error = nullptr;
    gboolean stored = secret_password_storev_binary_sync(
        schema(), table.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, &error);
    if (!stored || error)
        fail(error, "store");
}

void LibsecretStore::remove(std::string_view service, std::string_view account)
{
    std::string serviceText(service);
    std::string accountText(account);
    auto table = attributes(serviceText, accountText);
    GError* error = nullptr;
    // The return value is not used: it is false when nothing matched, and removing an absent
    // secret counts as success.
    secret_password_clearv_sync(schema(), table.get(), nullptr, &error);
    if (error)
        fail(error, "remove");
}

}
