#pragma once

#include "cloud/CloudTypes.h"

#include <QHash>
#include <QString>

#include <optional>

namespace lumetra {
class SecretStore;
}

namespace lumetra::cloud {

// Where a service's sign-in is kept between runs: the keyring, never a file. A token file an older
// version left in the data folder ("picasa.ini", "flickr.ini", "facebook.ini", "dropbox.ini") is moved
// into the keyring on first use and deleted. Without a keyring the sign-in is kept for this run only
// and remembered() says so. Used on the cloud thread only.
class TokenVault {
public:
    // secrets may be null (no keyring at all); dataFolder holds the old token files.
    TokenVault(SecretStore* secrets, QString dataFolder);

    std::optional<QString> load(Service service);
    // False when the text is kept for this run only.
    bool save(Service service, const QString& tokens);
    void clear(Service service);
    bool remembered() const { return remembered_; }

    static QString key(Service service);         // "cloud/google" …
    static QString oldFileName(Service service); // "picasa.ini" …

private:
    SecretStore* secrets_;
    QString dataFolder_;
    QHash<int, QString> runOnly_;
    bool remembered_ = true;
};

} // namespace lumetra::cloud
