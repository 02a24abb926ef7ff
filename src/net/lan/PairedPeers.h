#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace lumetra::lan {

// The peers the user accepted, by certificate fingerprint, with the profile text they had then. Kept in
// a small JSON file in the data folder (fingerprints are public; nothing secret is in it), written
// safely on every change.
class PairedPeers {
public:
    struct Peer {
        QString fingerprint;
        QString profile;
        QDateTime pairedAt;
    };

    explicit PairedPeers(QString file);

    // Reads the file; a missing file is an empty list, a damaged one too (the user pairs again).
    void load();
    bool isPaired(const QString& fingerprint) const;
    // A paired peer of this profile text under another fingerprint: the peer's identity changed and
    // nothing is sent to or taken from it until the user pairs again.
    bool identityChanged(const QString& profile, const QString& fingerprint) const;
    // Throws IoError when the file cannot be written.
    void add(const QString& fingerprint, const QString& profile);
    void remove(const QString& fingerprint);
    QList<Peer> peers() const { return peers_; }

private:
    void save() const;

    QString file_;
    QList<Peer> peers_;
};

} // namespace lumetra::lan
