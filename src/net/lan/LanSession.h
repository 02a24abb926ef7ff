#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

class QSslSocket;

namespace lumetra::lan {

class LanWorker;

// One TLS connection between two copies, either side: JSON lines of at most kMaxHeaderLineBytes, then
// raw bytes where a stream goes, an idle time-out, and the pairing both users answer on first contact.
// A session ends once, with ended(), and then deletes itself.
class LanSession : public QObject {
    Q_OBJECT
public:
    LanSession(LanWorker& worker, QObject* parent);
    ~LanSession() override;

    const QString& peerFingerprint() const { return peerFingerprint_; }
    const QString& peerProfile() const { return peerProfile_; }
    bool isFinished() const { return finished_; }

    // Ends the session at once, as failed (Cancel, shutdown).
    void abort(const QString& message) { finish(false, message, Close::Abort); }

Q_SIGNALS:
    void ended(bool ok, const QString& message);

protected:
    enum class Close {
        Flush, // what was written still goes out (an answer, an error line), then TLS closes
        Abort, // nothing more goes out
    };

    // Takes the socket (already made, connected or not) and watches it.
    void attach(QSslSocket* socket);
    void sendLine(const QJsonObject& object);
    // Sends the peer an error line it can show, then ends as failed.
    void refuse(const QString& messageToPeer, const QString& messageHere);
    void finish(bool ok, const QString& message, Close close = Close::Flush);
    // Raw mode: the bytes that arrive are a stream's, for readStream(), not lines.
    void setRawMode(bool raw);
    void touch();
    void pauseIdle();

    // Both users answer; either side may start this once the password is proved.
    void beginPairing();
    bool isPairing() const { return pairing_; }

    virtual void handleLine(const QJsonObject& object) = 0;
    virtual void readStream() {}
    virtual void pairingDone() = 0;
    virtual void handleClosed() = 0;
    virtual void handleWritten() {}
    // Called once as the session ends, before ended(): drop what a failed stream left.
    virtual void dropPartial() {}

    LanWorker& worker_;
    QSslSocket* socket_ = nullptr;
    QString peerFingerprint_;
    QString peerProfile_;

private:
    void readAll();
    void handlePairingLine(const QJsonObject& object);
    void localAnswer(const QString& fingerprint, bool accepted);
    void checkPairing();
    void leavePairing();

    enum class Answer { Pending, Yes, No };
    QTimer idle_;
    QTimer pairingTimer_;
    bool raw_ = false;
    bool finished_ = false;
    bool pairing_ = false;
    bool reading_ = false;
    Answer local_ = Answer::Pending;
    Answer remote_ = Answer::Pending;
};

} // namespace lumetra::lan
