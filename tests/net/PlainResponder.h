#pragma once

// A one-connection line server on loopback that speaks plain text only and never offers STLS or
// STARTTLS, recording every line the client sent. Runs on its own thread, so a blocking session on
// the test's thread can talk to it.

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace lumetra::test {

class PlainResponder {
public:
    using Answer = std::function<QByteArray(const QByteArray& line)>;

    PlainResponder(QByteArray greeting, Answer answer)
        : greeting_(std::move(greeting))
        , answer_(std::move(answer)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        for (int attempt = 0; attempt < 50 && port_ == 0; ++attempt) {
            const int candidate = QRandomGenerator::global()->bounded(20000, 32000);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(candidate));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                port_ = candidate;
            }
        }
        ::listen(listener_, 1);
        thread_ = std::thread([this] { serve(); });
    }

    ~PlainResponder() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(listener_);
    }

    int port() const { return port_; }

    // Lines received so far, without their line ends.
    QList<QByteArray> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

    // Waits until the client has gone (or 20 s passed).
    void finish() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    void serve() {
        pollfd waiting{listener_, POLLIN, 0};
        for (int i = 0; i < 400 && !stop_; ++i) {
            if (::poll(&waiting, 1, 50) > 0) {
                break;
            }
        }
        if (stop_ || !(waiting.revents & POLLIN)) {
            return;
        }
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        sendAll(client, greeting_);
        QByteArray pending;
        char buffer[4096];
        pollfd reading{client, POLLIN, 0};
        for (int idle = 0; idle < 400 && !stop_;) {
            if (::poll(&reading, 1, 50) <= 0) {
                ++idle;
                continue;
            }
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            pending.append(buffer, got);
            qsizetype end;
            while ((end = pending.indexOf("\r\n")) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 2);
                {
                    std::lock_guard lock(mutex_);
                    received_ << line;
                }
                sendAll(client, answer_(line));
            }
        }
        ::close(client);
    }

    static void sendAll(int fd, const QByteArray& bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            sent += n;
        }
    }

    QByteArray greeting_;
    Answer answer_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    QList<QByteArray> received_;
    std::thread thread_;
};

} // namespace lumetra::test
