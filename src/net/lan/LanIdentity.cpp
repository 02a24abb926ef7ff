#include "lan/LanIdentity.h"

#include "app/IoError.h"
#include "files/SafeFile.h"
#include "lan/LanProtocol.h"
#include "sharing/SecretStore.h"

#include <QDateTime>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace lumetra::lan {

namespace {

// Long enough that a user never meets an expiry; an expired certificate is replaced at the next start.
constexpr long kValidDays = 5 * 365;
// Peers whose clocks run a little behind still accept a certificate made just now.
constexpr long kBackdateSeconds = 24 * 60 * 60;

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

QByteArray bioBytes(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(length));
}

[[noreturn]] void fail(const char* what) {
    throw IoError(QStringLiteral("Cannot make the LAN identity: %1 failed.").arg(QLatin1String(what)));
}

// Whether the key belongs to the certificate: a key written by another install, or a certificate
// copied in from elsewhere, must not pass for this identity.
bool keyMatches(const QByteArray& certificatePem, const QByteArray& keyPem) {
    Bio certBio(BIO_new_mem_buf(certificatePem.constData(), static_cast<int>(certificatePem.size())));
    Bio keyBio(BIO_new_mem_buf(keyPem.constData(), static_cast<int>(keyPem.size())));
    if (!certBio || !keyBio) {
        return false;
    }
    Cert cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    PKey key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    return cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
}

Identity fromPem(const QByteArray& certificatePem, const QByteArray& keyPem) {
    Identity identity;
    identity.certificate = QSslCertificate(certificatePem, QSsl::Pem);
    identity.privateKey = QSslKey(keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    if (!identity.isNull()) {
        identity.fingerprint = certificateFingerprint(identity.certificate.toDer());
    }
    return identity;
}

} // namespace

Identity createIdentity(const QString& commonName) {
    PKey key(EVP_EC_gen("P-256"));
    Cert cert(X509_new());
    Bignum serial(BN_new());
    if (!key || !cert || !serial) {
        fail("EVP_EC_gen");
    }
    // 127 random bits, top bit clear: a positive serial of the usual size.
    if (BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr) {
        fail("BN_rand");
    }
    const QByteArray name = commonName.left(64).toUtf8();
    X509_NAME* subject = X509_get_subject_name(cert.get());
    if (X509_set_version(cert.get(), 2) != 1 ||
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kBackdateSeconds) == nullptr ||
        X509_time_adj_ex(X509_getm_notAfter(cert.get()), kValidDays, 0, nullptr) == nullptr ||
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(name.constData()),
                                   static_cast<int>(name.size()), -1, 0) != 1 ||
        X509_set_issuer_name(cert.get(), subject) != 1 || X509_set_pubkey(cert.get(), key.get()) != 1) {
        fail("X509");
    }
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
        fail("X509_sign");
    }
    Bio certBio(BIO_new(BIO_s_mem()));
    Bio keyBio(BIO_new(BIO_s_mem()));
    if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), cert.get()) != 1 ||
        PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        fail("PEM_write");
    }
    Identity identity = fromPem(bioBytes(certBio.get()), bioBytes(keyBio.get()));
    if (identity.isNull()) {
        fail("QSslKey");
    }
    return identity;
}

Identity loadOrCreateIdentity(SecretStore& secrets, const QString& certificateFile) {
    QFile file(certificateFile);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray certificatePem = file.read(64 * 1024);
        const SecretStore::Result key = secrets.read(kIdentityKeyName);
        if (key.status == SecretStore::Status::Unavailable || key.status == SecretStore::Status::Failed) {
            // The key may well be there, behind a locked or absent keyring: replacing the identity would
            // undo every pairing. This run goes under a passing identity that nobody keeps.
            return createIdentity(QStringLiteral("Lumetra LAN"));
        }
        if (key.ok()) {
            const QByteArray keyPem = key.value.toLatin1();
            Identity identity = fromPem(certificatePem, keyPem);
            if (!identity.isNull() && keyMatches(certificatePem, keyPem) &&
                identity.certificate.expiryDate() > QDateTime::currentDateTimeUtc()) {
                return identity;
            }
        }
    }
    Identity identity = createIdentity(QStringLiteral("Lumetra LAN"));
    // The key goes first: a certificate on disk whose key was never kept is replaced at the next start.
    secrets.write(kIdentityKeyName, QString::fromLatin1(identity.privateKey.toPem()));
    writeFileSafely(certificateFile, identity.certificate.toPem());
    return identity;
}

} // namespace lumetra::lan
