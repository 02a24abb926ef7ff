/*
 * Keeps one certificate pin per host and port in the [Pins] section of an ini file, which is read
 * afresh for a lookup or change. When a write fails, the change lives on in memory: unsaved_ holds
 * the new pins and forgotten_ hides the dropped ones. Lookups consult both before the file, and
 * mutex_ covers them together with the read, change and write of the file.
 */
#include "mail/TrustedServers.h"

#include "app/IoError.h"
#include "files/SafeFile.h"

#include <QFile>
#include <QMutexLocker>
#include <QStringList>
#include <QUrl>

#include <cctype>

namespace lumetra {

namespace {

const QByteArray kSection = "[Pins]";

// Host names are kept lower case and percent-encoded, so no name can break a line or an "=".
QString keyFor(const QString& host, int port) {
    // " Mail.Example.org " with port 995 becomes "mail.example.org:995"; an "=" in a name would
    // come out as %3D.
    return QString::fromLatin1(QUrl::toPercentEncoding(host.trimmed().toLower())) + QLatin1Char(':') +
           QString::number(port);
}

bool isPin(const QByteArray& pin) {
    if (!pin.startsWith("sha256//") || pin.size() > 200) {
        return false;
    }
    // The allowed set leaves out ";", which curl takes as the separator between several pins, and
    // line breaks, which would split the ini line.
    for (const char c : pin.mid(8)) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) {
            return false;
        }
    }
    return pin.size() > 8;
}

QByteArray iniText(const QHash<QString, QByteArray>& pins) {
    QByteArray text = kSection + '\n';
    QStringList keys = pins.keys();
    keys.sort();
    for (const QString& key : keys) {
        text += key.toLatin1() + '=' + pins.value(key) + '\n';
    }
    return text;
}

} // namespace

TrustedServers::TrustedServers(QString iniPath)
    : iniPath_(std::move(iniPath)) {}

QHash<QString, QByteArray> TrustedServers::readFile() const {
    QHash<QString, QByteArray> pins;
    QFile file(iniPath_);
    if (!file.open(QIODevice::ReadOnly)) {
        return pins;
    }
    bool inSection = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inSection = line == kSection;
            continue;
        }
        // Splits at the first "=", so base64 padding at the end of a pin stays in the value. A
        // result of -1 or 0 means no "=" or no name, and the line is passed over.
        const qsizetype eq = line.indexOf('=');
        if (!inSection || eq <= 0) {
            continue;
        }
        const QByteArray pin = line.mid(eq + 1).trimmed();
        if (isPin(pin)) {
            pins.insert(QString::fromLatin1(line.left(eq).trimmed()), pin);
        }
    }
    return pins;
}

QByteArray TrustedServers::pinFor(const QString& host, int port) const {
    const QString key = keyFor(host, port);
    QMutexLocker lock(&mutex_);
    // A pin in unsaved_ is newer than whatever the file still holds for the key, so it wins.
    if (unsaved_.contains(key)) {
        return unsaved_.value(key);
    }
    if (forgotten_.contains(key)) {
        return {};
    }
    return readFile().value(key);
}

bool TrustedServers::trust(const QString& host, int port, const QByteArray& pin) {
    if (!isPin(pin)) {
        return false;
    }
    const QString key = keyFor(host, port);
    QMutexLocker lock(&mutex_);
    forgotten_.remove(key);
    QHash<QString, QByteArray> pins = readFile();
    pins.insert(key, pin);
    try {
        writeFileSafely(iniPath_, iniText(pins));
        unsaved_.remove(key);
        return true;
    } catch (const IoError&) {
        unsaved_.insert(key, pin);
        return false;
    }
}

void TrustedServers::forget(const QString& host, int port) {
    const QString key = keyFor(host, port);
    QMutexLocker lock(&mutex_);
    unsaved_.remove(key);
    QHash<QString, QByteArray> pins = readFile();
    if (!pins.remove(key)) {
        return;
    }
    try {
        writeFileSafely(iniPath_, iniText(pins));
        forgotten_.remove(key);
    } catch (const IoError&) {
        // The file still lists the pin, so this entry makes pinFor answer empty for the key.
        forgotten_.insert(key);
    }
}

} // namespace lumetra
