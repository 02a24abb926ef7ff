#pragma once

#include <QString>

namespace lumetra {

// Passwords and tokens, kept outside every table and ini file. The real store is the desktop keyring;
// tests and a run without a keyring use one held in memory. Calls block until the store answered
// (the keyring answers over D-Bus in milliseconds).
class SecretStore {
public:
    enum class Status {
        Ok,          // done; for read(), value holds the secret
        NotFound,    // nothing stored under the key
        Unavailable, // no keyring (no bus, locked, refused): nothing was kept
        Failed,      // the keyring answered with an error
    };
    struct Result {
        Status status = Status::Failed;
        QString value;
        QString error; // the keyring's reason, for a message
        bool ok() const { return status == Status::Ok; }
    };

    virtual ~SecretStore() = default;
    virtual Result read(const QString& key) = 0;
    virtual Result write(const QString& key, const QString& value) = 0;
    virtual Result remove(const QString& key) = 0;
    // False when secrets written here last only for this run (no keyring): the user is told so.
    virtual bool persistent() const = 0;
};

} // namespace lumetra
