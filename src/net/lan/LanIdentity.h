#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace lumetra {
class SecretStore;
}

namespace lumetra::lan {

// This installation's identity on the LAN: an EC P-256 key and a self-signed certificate for it.
// Peers know a copy by the SHA-256 of its certificate.
struct Identity {
    QSslCertificate certificate;
    QSslKey privateKey;
    QString fingerprint; // certificateFingerprint(certificate.toDer())
    bool isNull() const { return certificate.isNull() || privateKey.isNull(); }
};

// Loads the identity, or makes one at first start: the certificate is kept in certificateFile (it is
// public), the private key in the secret store under kIdentityKeyName, never in a file. A certificate
// without its key (keyring reset) is replaced by a new identity. Throws IoError when the certificate
// cannot be written; with a store that does not persist, the identity lasts for this run.
inline const QString kIdentityKeyName = QStringLiteral("lan/identity-key");
Identity loadOrCreateIdentity(SecretStore& secrets, const QString& certificateFile);

// A new key and certificate (commonName = the given text), made with OpenSSL: Qt cannot make keys.
Identity createIdentity(const QString& commonName);

} // namespace lumetra::lan
