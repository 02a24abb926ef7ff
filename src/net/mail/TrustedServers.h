#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

namespace lumetra {

// Servers whose self-signed or otherwise unverifiable certificate the user accepted, by host and port,
// with the public-key pin curl checks on every later connection. Pins are not secrets: an ini file in
// the data folder. Safe to use from the mail worker thread.
class TrustedServers {
public:
    explicit TrustedServers(QString iniPath);

    // "sha256//<base64>" when the user trusted host:port, empty otherwise.
    QByteArray pinFor(const QString& host, int port) const;
    // Remembers the pin; false when the file could not be written (the pin then holds for this run).
    bool trust(const QString& host, int port, const QByteArray& pin);
    void forget(const QString& host, int port);

private:
    QHash<QString, QByteArray> readFile() const;

    QString iniPath_;
    mutable QMutex mutex_;
    QHash<QString, QByteArray> unsaved_; // trusted in this run, the file could not take them
    QSet<QString> forgotten_;            // forgotten in this run, the file could not drop them
};

} // namespace lumetra
