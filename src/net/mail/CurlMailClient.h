#pragma once

#include "mail/MailClient.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

namespace lumetra {

class TrustedServers;

// The mail client over libcurl: every call is queued to one worker thread, which owns the POP3
// session (open from a receive until the next receive or send) and makes an SMTP session per send.
// Answers come back as this object's signals, on the thread that created it.
class CurlMailClient : public MailClient {
    Q_OBJECT
public:
    explicit CurlMailClient(TrustedServers& trust, QObject* parent = nullptr);
    // Stops listing, waits for the call in progress, then ends the POP3 session (its deletions apply).
    ~CurlMailClient() override;

    void receive(const MailServer& pop, int numRead) override;
    void retrieve(int row) override;
    void removeMessage(int row) override;
    void send(const MailServer& smtp, bool authenticate, const OutgoingMail& mail) override;
    void trustCertificate(const ServerCertificate& certificate) override;
    void cancel() override;

    // An authority file trusted besides the system's (a test server's own authority).
    void setExtraCaFile(const QString& path);

private:
    class Worker;

    // Runs `work` on the worker thread unless cancel() came after it was queued; then `operation`
    // fails instead.
    void post(Operation operation, std::function<void(Worker&, quint64 job)> work);
    bool isCancelled(quint64 job) const { return job <= cancelledUpTo_.load(); }
    void reportFailure(Operation operation, const MailError& error);

    TrustedServers& trust_;
    QThread thread_;
    Worker* worker_ = nullptr;
    std::atomic<quint64> lastJob_{0};
    std::atomic<quint64> cancelledUpTo_{0};
};

} // namespace lumetra
