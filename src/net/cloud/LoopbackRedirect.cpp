/*
 * Waits on a local port for a browser to come back with a query, and hands that query on as a
 * signal. listen() opens the port and starts one deadline for the whole wait; accept() then takes
 * connections and read() gathers each request head until it can be judged. A request that doesn't
 * match what expect() stored gets a refusal page and the wait goes on. The first match gets the
 * closing page, shuts the port and emits received(); if the deadline comes first, timedOut() is
 * emitted instead. Sockets not yet answered sit in waiting_, which close() aborts.
 */
#include "cloud/LoopbackRedirect.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace lumetra::cloud {

namespace {

// A browser's request line and headers fit easily; anything larger is not a browser coming back.
constexpr qsizetype kMostHeaderBytes = 8 * 1024;
// Counts from acceptance and is not restarted by arriving data, so it bounds both a slow request
// and a slow reading of the page.
constexpr int kConnectionMs = 10'000;
// A browser opens a few; more at once is something else knocking.
constexpr qsizetype kMostConnections = 16;

const QByteArray kDonePage =
    QByteArrayLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Lumetra</title></head>\n"
                      "<body><p>You may close this window and return to Lumetra.</p></body></html>\n");
const QByteArray kRefusedPage = QByteArrayLiteral(
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Lumetra</title></head>\n"
    "<body><p>This address does not belong to the sign-in Lumetra is waiting for. Nothing was signed "
    "in.</p></body></html>\n");

// The callback's query as a browser sends it: application/x-www-form-urlencoded, so "+" is a blank
// and every value is percent-decoded exactly once. The pairs are kept fully encoded in the QUrlQuery,
// so queryItemValue(key, QUrl::FullyDecoded) gives back the value as the service meant it.
QUrlQuery formQuery(const QByteArray& query) {
    QList<QPair<QString, QString>> items;
    for (const QByteArray& pair : query.split('&')) {
        if (pair.isEmpty()) {
            continue;
        }
        // Only the first "=" separates, so "state=ab==" gives the value "ab=="; a pair without "="
        // gets an empty value.
        const qsizetype equals = pair.indexOf('=');
        QByteArray key = equals < 0 ? pair : pair.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // Blanks must be put in before percent-decoding, or an encoded plus would be lost:
        // "a%2Bb+c" becomes "a%2Bb c", decodes to "a+b c" and is stored as "a%2Bb%20c".
        key.replace('+', ' ');
        value.replace('+', ' ');
        items.append({QString::fromLatin1(
                          QUrl::toPercentEncoding(QString::fromUtf8(QByteArray::fromPercentEncoding(key)))),
                      QString::fromLatin1(QUrl::toPercentEncoding(
                          QString::fromUtf8(QByteArray::fromPercentEncoding(value))))});
    }
    QUrlQuery result;
    result.setQueryItems(items);
    return result;
}

} // namespace

LoopbackRedirect::LoopbackRedirect(QObject* parent)
    : QObject(parent)
    , server_(new QTcpServer(this))
    , deadline_(new QTimer(this)) {
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] {
        // Closed before the signal, so a slot may call listen() again at once without its new wait
        // being torn down here.
        close();
        Q_EMIT timedOut();
    });
    connect(server_, &QTcpServer::newConnection, this, &LoopbackRedirect::accept);
}

LoopbackRedirect::~LoopbackRedirect() {
    close();
}

// Drops any earlier wait first, even if the new one then fails. On failure the deadline is not
// started, so no timedOut() follows. With port 0 the system picks a free port, which port() then
// reports.
bool LoopbackRedirect::listen(quint16 port, std::chrono::milliseconds deadline, QString* error) {
    close();
    // Only this computer may call back: never every interface.
    if (!server_->listen(QHostAddress(QHostAddress::LocalHost), port)) {
        if (error) {
            if (server_->serverError() == QAbstractSocket::AddressInUseError) {
                *error = QStringLiteral(
                             "Port %1 on 127.0.0.1 is in use by another program; close it and try again.")
                             .arg(port);
            } else {
                *error = QStringLiteral("Could not listen on 127.0.0.1:%1: %2")
                             .arg(port)
                             .arg(server_->errorString());
            }
        }
        return false;
    }
    deadline_->start(deadline);
    return true;
}

// The pair outlives close() and listen(), so it holds until the next call here.
void LoopbackRedirect::expect(const QString& key, const QString& value) {
    key_ = key;
    value_ = value;
}

quint16 LoopbackRedirect::port() const {
    return server_->serverPort();
}

bool LoopbackRedirect::isListening() const {
    return server_->isListening();
}

// May be called at any time, also when nothing is listening. Answered sockets have already left
// waiting_, so their pages still go out.
void LoopbackRedirect::close() {
    deadline_->stop();
    server_->close();
    const QList<QPointer<QTcpSocket>> waiting = std::exchange(waiting_, {});
    for (const QPointer<QTcpSocket>& socket : waiting) {
        // A socket may have deleted itself after a disconnect or its time limit; the QPointer is
        // then null.
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
    }
}

void LoopbackRedirect::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // Each connection looks after itself: an answered one stays until its page is out, even when
        // this listener is gone by then.
        socket->setParent(nullptr);
        // Deleted sockets leave null entries behind, which would otherwise count towards the
        // limit.
        waiting_.removeAll(nullptr);
        if (waiting_.size() >= kMostConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        waiting_.append(socket);
        auto* limit = new QTimer(socket);
        limit->setSingleShot(true);
        // The socket is the context here, not the listener, so the limit still works after the
        // listener is destroyed.
        connect(limit, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        limit->start(kConnectionMs);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    }
}

void LoopbackRedirect::read(QTcpSocket* socket) {
    if (!waiting_.contains(socket)) {
        return; // answered already
    }
    // A request may arrive in pieces, so what came earlier is kept on the socket itself and joined
    // with the new bytes before looking for the blank line that ends the headers.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > kMostHeaderBytes) {
            answer(socket, 431, kRefusedPage);
            return;
        }
        socket->setProperty("head", head);
        return;
    }
    // The check above sees only unfinished heads; this one catches a long head whose end arrived
    // in the same read.
    if (end > kMostHeaderBytes) {
        answer(socket, 431, kRefusedPage);
        return;
    }
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || requestLine[0] != "GET" || !requestLine[2].startsWith("HTTP/1.")) {
        answer(socket, 400, kRefusedPage);
        return;
    }
    const QByteArray target = requestLine[1];
    const qsizetype mark = target.indexOf('?');
    const QUrlQuery query = formQuery(mark < 0 ? QByteArray() : target.mid(mark + 1));
    // With no key set, any non-empty query will do. After expect("state", "abc"),
    // "?state=abc&code=1" matches, while "?state=abd" and "?code=1" do not.
    const bool expected =
        key_.isEmpty() ? !query.isEmpty()
                       : query.hasQueryItem(key_) && query.queryItemValue(key_, QUrl::FullyDecoded) == value_;
    if (!expected) {
        // Not our callback (a stale tab, a wrong state, a favicon): the sign-in goes on waiting.
        answer(socket, 400, kRefusedPage);
        return;
    }
    // The order matters: answer() takes this socket out of waiting_, so close() aborts only the
    // others, and the signal comes last, when a slot is free to start a new wait.
    answer(socket, 200, kDonePage);
    close();
    Q_EMIT received(query);
}

void LoopbackRedirect::answer(QTcpSocket* socket, int status, const QByteArray& page) {
    // From here on read() ignores further data from this socket.
    waiting_.removeAll(socket);
    const QByteArray reason = status == 200   ? "OK"
                              : status == 431 ? "Request Header Fields Too Large"
                                              : "Bad Request";
    QByteArray response =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
        "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(page.size()) +
        "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page;
    socket->write(response);
    // Pending bytes are still written before the connection closes; the disconnected signal then
    // deletes the socket.
    socket->disconnectFromHost();
}

} // namespace lumetra::cloud
