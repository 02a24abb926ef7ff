#pragma once

#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

namespace lumetra {

// A copy on the LAN as the user list shows it. Every send names the peer by its fingerprint, never by
// its place in a list that may have been rebuilt since.
struct LanPeer {
    QString profile;     // its profile text: the entry of CMBUSERS
    QString fingerprint; // SHA-256 of its certificate
    QHostAddress address;
    quint16 port = 0;
    bool paired = false;          // the user accepted it on an earlier contact
    bool identityChanged = false; // a paired profile under a new certificate: refused
};

// What the main window asks of the LAN, without waiting: each call returns at once and its answer comes
// back as a signal on the caller's thread. The sockets live on a thread of the service's own.
//
// A connect or send first checks the peer: TLS with both certificates, the peer's fingerprint before any
// byte, the LAN password proved by the connecting side (never sent), and on first contact the pairing
// both users accept after comparing a six-digit code. Only then does a stream go: a header line the
// receiver accepts or refuses, the exact number of bytes, and the receiver's OK, which alone makes a
// send succeed.
class LanService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts listening and announcing under this profile text. Errors come as failed().
    virtual void start(const QString& profileText) = 0;
    // Announces the goodbye and closes every socket.
    virtual void stop() = 0;
    // FindList: forgets the peers and looks again; peersChanged() follows as answers come in.
    virtual void findPeers() = 0;
    virtual QList<LanPeer> peers() const = 0;

    virtual void setPassword(const QString& password) = 0;
    // Received packages are written here (a private name, then handed over by packageReceived()).
    virtual void setReceiveFolder(const QString& folder) = 0;

    // Checks the peer (and pairs on first contact); answered by peerChecked().
    virtual void connectPeer(const QString& fingerprint) = 0;
    // Sends a photo (PNG bytes) or a package file; each send has an id for progress, Cancel and the
    // answer sendFinished().
    virtual quint64 sendPhoto(const QString& fingerprint, const QString& description,
                              const QByteArray& png) = 0;
    virtual quint64 sendPackage(const QString& fingerprint, const QString& description,
                                const QString& zipPath) = 0;
    virtual void cancelSend(quint64 id) = 0;

    // The local user's answer to pairingRequested().
    virtual void answerPairing(const QString& fingerprint, bool accepted) = 0;

Q_SIGNALS:
    // The peer list changed (end of a discovery, a new peer, a goodbye): RefreshPeerList.
    void peersChanged();
    // First contact with a peer, either way: show its profile and the code, and ask.
    void pairingRequested(const QString& fingerprint, const QString& profile, const QString& code);
    void peerChecked(const QString& fingerprint, bool ok, const QString& message);
    void sendProgress(quint64 id, qint64 done, qint64 total);
    void sendFinished(quint64 id, bool ok, const QString& message);
    // A photo from a paired peer, decoded off the UI thread.
    void photoReceived(const QString& description, const QImage& picture);
    // A package from a paired peer, complete and checked for size, in a file of the receive folder the
    // receiver now owns.
    void packageReceived(const QString& description, const QString& path);
    // Listening, discovery or an incoming stream failed: for the status line.
    void failed(const QString& message);
};

} // namespace lumetra
