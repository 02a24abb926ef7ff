#include "sharing/MemorySecretStore.h"

namespace lumetra {

namespace {

SecretStore::Result unavailable() {
    return {SecretStore::Status::Unavailable, {}, QStringLiteral("The keyring cannot be reached.")};
}

} // namespace

SecretStore::Result MemorySecretStore::read(const QString& key) {
    if (unavailable_) {
        return unavailable();
    }
    const auto found = values_.constFind(key);
    if (found == values_.constEnd()) {
        return {Status::NotFound, {}, {}};
    }
    return {Status::Ok, *found, {}};
}

SecretStore::Result MemorySecretStore::write(const QString& key, const QString& value) {
    if (unavailable_) {
        return unavailable();
    }
    values_.insert(key, value);
    return {Status::Ok, {}, {}};
}

SecretStore::Result MemorySecretStore::remove(const QString& key) {
    if (unavailable_) {
        return unavailable();
    }
    // Removing what is not there leaves the store as asked: nothing under the key.
    values_.remove(key);
    return {Status::Ok, {}, {}};
}

} // namespace lumetra
