#pragma once

#include "sharing/SecretStore.h"

#include <QHash>

namespace lumetra {

// Secrets held in this process only: the stand-in for the keyring in tests, and where passwords stay
// for the rest of the run when the keyring cannot take them.
class MemorySecretStore : public SecretStore {
public:
    // persistent: what persistent() answers (a test's stand-in for a working keyring says true).
    explicit MemorySecretStore(bool persistent = false)
        : persistent_(persistent) {}

    Result read(const QString& key) override;
    Result write(const QString& key, const QString& value) override;
    Result remove(const QString& key) override;
    bool persistent() const override { return persistent_; }

    // While set, every call answers as a keyring that cannot be reached (nothing is read or kept).
    void setUnavailable(bool unavailable) { unavailable_ = unavailable; }
    bool contains(const QString& key) const { return values_.contains(key); }
    int size() const { return static_cast<int>(values_.size()); }

private:
    QHash<QString, QString> values_;
    bool persistent_ = false;
    bool unavailable_ = false;
};

} // namespace lumetra
