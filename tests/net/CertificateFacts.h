#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace lumetra::test {

// The SHA-256 fingerprint ("AB:CD:...") and the key pin ("sha256//...") of a PEM certificate, as the
// openssl command line computes them: an independent check of what the sessions show and pin.
inline QByteArray opensslOutput(const QString& script) {
    QProcess shell;
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    shell.waitForFinished(30000);
    return shell.readAllStandardOutput().trimmed();
}

inline QString opensslFingerprint(const QString& pem) {
    const QByteArray line = opensslOutput(QStringLiteral("openssl x509 -in '%1' -noout -fingerprint -sha256")
                                              .arg(pem)); // sha256 Fingerprint=AB:..
    return QString::fromLatin1(line.mid(line.indexOf('=') + 1));
}

inline QByteArray opensslPin(const QString& pem) {
    return "sha256//" + opensslOutput(QStringLiteral("openssl x509 -in '%1' -noout -pubkey | openssl pkey "
                                                     "-pubin -outform der | openssl dgst -sha256 -binary | "
                                                     "base64")
                                          .arg(pem));
}

} // namespace lumetra::test
