#pragma once

#include "sharing/SecretStore.h"

#include <QString>

namespace lumetra {

// Secrets in the desktop keyring (the Secret Service over D-Bus), through QtKeychain. Never falls back
// to a plain file: when there is no keyring the call says so and the caller keeps the secret for the
// run only. Each call waits for the keyring in a local event loop.
class KeychainSecretStore : public SecretStore {
public:
    // service: the keyring's name for the program's entries.
    explicit KeychainSecretStore(QString service = QStringLiteral("Lumetra"));

    Result read(const QString& key) override;
    Result write(const QString& key, const QString& value) override;
    Result remove(const QString& key) override;
    bool persistent() const override { return true; }

private:
    QString service_;
};

} // namespace lumetra
