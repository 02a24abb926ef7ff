#include "cloud/TokenVault.h"

#include "sharing/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace lumetra::cloud {

namespace {

// Every value of every group of an old token file, as one JSON object ("Group/key": "value"); empty
// when the file holds nothing.
QString oldFileAsJson(const QString& path) {
    QSettings old(path, QSettings::IniFormat);
    QJsonObject object;
    const QStringList keys = old.allKeys();
    for (const QString& key : keys) {
        const QVariant value = old.value(key);
        // An unquoted comma makes QSettings split the value into a list.
        object.insert(key, value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',')
                                                                    : value.toString());
    }
    if (object.isEmpty()) {
        return {};
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

TokenVault::TokenVault(SecretStore* secrets, QString dataFolder)
    : secrets_(secrets)
    , dataFolder_(std::move(dataFolder)) {}

QString TokenVault::key(Service service) {
    switch (service) {
    case Service::Google:
        return QStringLiteral("cloud/google");
    case Service::Flickr:
        return QStringLiteral("cloud/flickr");
    case Service::Facebook:
        return QStringLiteral("cloud/facebook");
    case Service::Dropbox:
        return QStringLiteral("cloud/dropbox");
    }
    return {};
}

QString TokenVault::oldFileName(Service service) {
    switch (service) {
    case Service::Google:
        return QStringLiteral("picasa.ini");
    case Service::Flickr:
        return QStringLiteral("flickr.ini");
    case Service::Facebook:
        return QStringLiteral("facebook.ini");
    case Service::Dropbox:
        return QStringLiteral("dropbox.ini");
    }
    return {};
}

std::optional<QString> TokenVault::load(Service service) {
    const auto kept = runOnly_.constFind(int(service));
    if (kept != runOnly_.constEnd()) {
        return *kept;
    }
    if (secrets_ && secrets_->persistent()) {
        const SecretStore::Result stored = secrets_->read(key(service));
        if (stored.ok()) {
            remembered_ = true;
            return stored.value;
        }
    }
    // A sign-in an older version kept in a plain file: into the keyring, then the file goes.
    const QString oldFile = QDir(dataFolder_).filePath(oldFileName(service));
    if (dataFolder_.isEmpty() || !QFile::exists(oldFile)) {
        return std::nullopt;
    }
    const QString tokens = oldFileAsJson(oldFile);
    if (tokens.isEmpty()) {
        return std::nullopt;
    }
    if (save(service, tokens) && !QFile::remove(oldFile)) {
        qWarning("The old token file %s could not be deleted; it is in the keyring now.",
                 qPrintable(oldFile));
    }
    return tokens;
}

bool TokenVault::save(Service service, const QString& tokens) {
    if (secrets_ && secrets_->persistent()) {
        const SecretStore::Result written = secrets_->write(key(service), tokens);
        if (written.ok()) {
            runOnly_.remove(int(service));
            remembered_ = true;
            return true;
        }
    }
    // No keyring: the sign-in holds until the program ends, and never lands in a file.
    runOnly_.insert(int(service), tokens);
    remembered_ = false;
    return false;
}

void TokenVault::clear(Service service) {
    runOnly_.remove(int(service));
    if (secrets_) {
        secrets_->remove(key(service));
    }
    // Signing out forgets an old token file too, which the next load would otherwise bring back.
    if (!dataFolder_.isEmpty()) {
        QFile::remove(QDir(dataFolder_).filePath(oldFileName(service)));
    }
}

} // namespace lumetra::cloud
