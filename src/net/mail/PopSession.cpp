#include "mail/PopSession.h"

#include "mail/CurlTransport.h"
#include "mail/TrustedServers.h"

#include <QHash>

#include <atomic>

namespace lumetra {

using mailwire::Conversation;
using mailwire::CurlHandle;
using mailwire::Endpoint;
using Kind = MailError::Kind;

namespace {

// Lists (LIST, UIDL, the header block of TOP) are small; a server that sends more is not answering.
constexpr qint64 kMaxListBytes = 16LL * 1024 * 1024;

MailError errorOf(Kind kind, const QString& text) {
    MailError error;
    error.kind = kind;
    error.text = text;
    return error;
}

// "n value" lines of a LIST or UIDL answer.
QHash<int, QByteArray> numberedLines(const QByteArray& body) {
    QHash<int, QByteArray> lines;
    for (const QByteArray& raw : body.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype space = line.indexOf(' ');
        if (space <= 0) {
            continue;
        }
        bool ok = false;
        const int number = line.left(space).toInt(&ok);
        if (ok && number > 0) {
            lines.insert(number, line.mid(space + 1).trimmed());
        }
    }
    return lines;
}

} // namespace

struct PopSession::Private {
    explicit Private(TrustedServers& trustedServers)
        : trust(trustedServers) {}

    TrustedServers& trust;
    QString caFile;
    qint64 maxMessageBytes = kMaxMessageBytes;
    std::atomic<bool> cancelled{false};

    CurlHandle curl;
    Endpoint endpoint;
    Conversation talk;
    QByteArray url; // kept alive while curl holds it
    bool open = false;
    bool reconnected = false; // the last transfer had to open a new connection

    int count = 0;
    QHash<int, QString> uids;
    QHash<QString, int> numbers;
    QHash<int, qint64> sizes;

    // One command. `number` > 0 goes into the URL path (RETR n, DELE n); `command` empty is RETR or
    // LIST. Single-line answers need `noBody`, or curl waits for a list end that never comes.
    MailError run(const QByteArray& command, int number, bool noBody, qint64 limit) {
        talk.reset(limit);
        url = endpoint.baseUrl() + (number > 0 ? QByteArray::number(number) : QByteArray());
        CURL* handle = curl.get();
        curl_easy_setopt(handle, CURLOPT_URL, url.constData());
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, command.isEmpty() ? nullptr : command.constData());
        curl_easy_setopt(handle, CURLOPT_NOBODY, noBody ? 1L : 0L);
        const CURLcode code = curl_easy_perform(handle);
        long connects = 0;
        curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &connects);
        reconnected = connects > 0;
        return mailwire::errorFor(code, talk, endpoint);
    }

    // STAT, LIST and UIDL of the current connection. Read again whenever curl had to connect anew:
    // a new connection is a new POP3 session whose numbers may differ.
    MailError readMailbox() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            MailError error = run("STAT", 0, true, kMaxListBytes);
            if (!error.ok()) {
                return error;
            }
            const QList<QByteArray> stat = talk.lastReply.split(' ');
            bool ok = stat.size() >= 2 && stat[0] == "+OK";
            const int total = ok ? stat[1].toInt(&ok) : 0;
            if (!ok || total < 0) {
                return errorOf(Kind::Server,
                               QStringLiteral("%1 answered STAT with \"%2\".")
                                   .arg(endpoint.shownName(), QString::fromUtf8(talk.lastReply)));
            }
            error = run(QByteArray(), 0, false, kMaxListBytes);
            if (!error.ok()) {
                return error;
            }
            const QHash<int, QByteArray> listed = numberedLines(talk.body);
            bool renewed = reconnected;
            error = run("UIDL", 0, false, kMaxListBytes);
            if (!error.ok()) {
                return error;
            }
            renewed = renewed || reconnected;
            if (renewed) {
                continue; // the numbers above may belong to different sessions
            }
            count = total;
            sizes.clear();
            uids.clear();
            numbers.clear();
            for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
                sizes.insert(it.key(), it.value().split(' ').value(0).toLongLong());
            }
            const QHash<int, QByteArray> ids = numberedLines(talk.body);
            for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
                const QString uid = QString::fromLatin1(it.value());
                uids.insert(it.key(), uid);
                numbers.insert(uid, it.key());
            }
            return {};
        }
        return errorOf(Kind::Connect,
                       QStringLiteral("The connection to %1 kept breaking off.").arg(endpoint.shownName()));
    }

    // Makes sure the numbers we hold belong to the connection the next command goes out on.
    MailError refresh() {
        MailError error = run("NOOP", 0, true, kMaxListBytes);
        if (error.ok() && reconnected) {
            error = readMailbox();
        }
        return error;
    }

    // The message's number in the current session: `number` when it still holds `uid`, else wherever
    // the uid moved to; 0 when the message is gone.
    int currentNumber(int number, const QString& uid) const {
        if (uid.isEmpty()) {
            return 0;
        }
        if (uids.value(number) == uid) {
            return number;
        }
        return numbers.value(uid, 0);
    }

    MailError gone(const QString& uid) const {
        return errorOf(Kind::Gone,
                       QStringLiteral("The message (%1) is no longer on %2.").arg(uid, endpoint.shownName()));
    }

    void forgetMessage(int number) {
        numbers.remove(uids.value(number));
        uids.remove(number);
        sizes.remove(number);
    }

    // After a failed RETR or DELE: a message deleted by another session is reported as gone, not as
    // the server's complaint about it.
    MailError explainFailure(const MailError& error, const QString& uid) {
        if (error.kind != Kind::Server && error.kind != Kind::Connect) {
            return error;
        }
        if (refresh().ok() && currentNumber(0, uid) == 0) {
            return gone(uid);
        }
        return error;
    }
};

PopSession::PopSession(TrustedServers& trust)
    : d(std::make_unique<Private>(trust)) {
    d->talk.cancelled = &d->cancelled;
}

PopSession::~PopSession() = default;

MailError PopSession::open(const MailServer& server) {
    close();
    d->cancelled = false;
    MailError error = mailwire::checkServer(server.host, server.port);
    if (!error.ok()) {
        return error;
    }
    d->endpoint = mailwire::popEndpoint(server.host, server.port);
    d->curl = mailwire::newHandle();
    if (!d->curl) {
        return errorOf(Kind::Other, QStringLiteral("Out of memory."));
    }
    CURL* curl = d->curl.get();
    mailwire::attachConversation(curl, &d->talk);
    mailwire::applyTransport(curl, d->endpoint, d->trust.pinFor(d->endpoint.host, d->endpoint.port),
                             d->caFile);
    curl_easy_setopt(curl, CURLOPT_USERNAME, server.user.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, server.password.toUtf8().constData());
    error = d->readMailbox();
    if (!error.ok()) {
        d->curl.reset();
        return error;
    }
    d->open = true;
    return {};
}

bool PopSession::isOpen() const {
    return d->open;
}

int PopSession::count() const {
    return d->count;
}

QString PopSession::uidOf(int number) const {
    return d->uids.value(number);
}

qint64 PopSession::sizeOf(int number) const {
    return d->sizes.value(number, 0);
}

MailError
PopSession::listHeaders(int first, int last,
                        const std::function<bool(const MailHeaderRow&, const QByteArray& rawHeaders)>& row) {
    if (!d->open) {
        return errorOf(Kind::Other, QStringLiteral("Not connected."));
    }
    d->cancelled = false;
    for (int number = std::max(1, first); number <= last && number <= d->count; ++number) {
        MailError error = d->run("TOP " + QByteArray::number(number) + " 0", 0, false, kMaxListBytes);
        if (error.ok() && d->reconnected) {
            // The headers came from a new session: number them by its lists.
            error = d->readMailbox();
        }
        if (!error.ok()) {
            if (error.kind == Kind::Server && d->uids.value(number).isEmpty()) {
                continue; // deleted in this session: nothing to list
            }
            return error;
        }
        if (number > d->count) {
            break;
        }
        MailHeaderRow header;
        header.number = number;
        header.uid = d->uids.value(number);
        header.size = d->sizes.value(number, 0);
        if (!row(header, d->talk.body)) {
            break;
        }
    }
    return {};
}

MailError PopSession::retrieve(int number, const QString& uid, QByteArray* raw) {
    raw->clear();
    if (!d->open) {
        return errorOf(Kind::Other, QStringLiteral("Not connected."));
    }
    d->cancelled = false;
    MailError error = d->refresh();
    if (!error.ok()) {
        return error;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int current = d->currentNumber(number, uid);
        if (current == 0) {
            return d->gone(uid);
        }
        if (d->sizes.value(current, 0) > d->maxMessageBytes) {
            return errorOf(
                Kind::TooLarge,
                QStringLiteral("The message has %1, more than the %2 a message may have; it was not "
                               "fetched.")
                    .arg(mailwire::shownSize(d->sizes.value(current)),
                         mailwire::shownSize(d->maxMessageBytes)));
        }
        error = d->run(QByteArray(), current, false, d->maxMessageBytes);
        if (!error.ok()) {
            if (error.kind == Kind::TooLarge) {
                error.text = QStringLiteral("The message grew past the %1 a message may have while it "
                                            "was fetched; the transfer was stopped.")
                                 .arg(mailwire::shownSize(d->maxMessageBytes));
                return error;
            }
            return d->explainFailure(error, uid);
        }
        if (d->reconnected) {
            // Fetched in a new session: keep it only if that session's number `current` is our uid.
            error = d->readMailbox();
            if (!error.ok()) {
                return error;
            }
            if (d->uids.value(current) != uid) {
                continue;
            }
        }
        *raw = std::move(d->talk.body);
        d->talk.body.clear();
        return {};
    }
    return errorOf(Kind::Connect,
                   QStringLiteral("The connection to %1 kept breaking off.").arg(d->endpoint.shownName()));
}

MailError PopSession::remove(int number, const QString& uid) {
    if (!d->open) {
        return errorOf(Kind::Other, QStringLiteral("Not connected."));
    }
    d->cancelled = false;
    MailError error = d->refresh();
    if (!error.ok()) {
        return error;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int current = d->currentNumber(number, uid);
        if (current == 0) {
            return d->gone(uid);
        }
        error = d->run("DELE", current, true, kMaxListBytes);
        if (!error.ok()) {
            return d->explainFailure(error, uid);
        }
        if (d->reconnected) {
            // The DELE went out in a new session, numbered by lists we have not seen: undo it (RSET
            // undoes only this session's deletions, and this session made none other) and try again.
            error = d->run("RSET", 0, true, kMaxListBytes);
            if (error.ok()) {
                error = d->readMailbox();
            }
            if (!error.ok()) {
                return error;
            }
            continue;
        }
        d->forgetMessage(current);
        return {};
    }
    return errorOf(Kind::Connect,
                   QStringLiteral("The connection to %1 kept breaking off.").arg(d->endpoint.shownName()));
}

void PopSession::close() {
    // Cleaning the handle up sends QUIT on its open connection.
    d->curl.reset();
    d->open = false;
    d->count = 0;
    d->uids.clear();
    d->numbers.clear();
    d->sizes.clear();
}

void PopSession::cancel() {
    d->cancelled = true;
}

void PopSession::setCaFile(const QString& path) {
    d->caFile = path;
}

void PopSession::setMaxMessageBytes(qint64 bytes) {
    d->maxMessageBytes = std::clamp<qint64>(bytes, 1, kMaxMessageBytes);
}

} // namespace lumetra
