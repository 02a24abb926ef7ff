// A package sent between two copies over the LAN service, at the size of a big album.
//
//   lan.stream: a 256 MiB package file sent to a paired copy on loopback, from the send until the
//               sender hears the receiver's OK (TLS with both certificates, the password proof, the
//               header, the file read in pieces, written to the receive folder and flushed), vs a bare
//               QSslSocket pair with the same two certificates moving 256 MiB over loopback, each side
//               on a thread of its own, until the receiver's one-line answer; bar 1.5
#include "BenchSupport.h"
#include "LanCopy.h"

#include "lan/LanIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <unistd.h>

using namespace lumetra;
using namespace lumetra::lan;
using namespace lumetra::test;

namespace {

constexpr qint64 kBytes = qint64(256) << 20;
constexpr qint64 kChunk = qint64(1) << 20;
constexpr qint64 kHighWater = qint64(4) << 20;
constexpr int kRuns = 3;

QByteArray payload() {
    QByteArray bytes(kBytes, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), kBytes / 4);
    return bytes;
}

// The bare pair: a QSslServer on one thread reads and counts, a QSslSocket on another writes the bytes
// from memory in pieces as the socket drains; the time runs from the connect to the receiver's answer.
double bareRun(const Identity& server, const Identity& client, const QByteArray& bytes) {
    QSemaphore listening;
    std::atomic<quint16> port{0};
    QThread* receiver = QThread::create([&] {
        QSslServer listener;
        listener.setSslConfiguration(tlsFor(server, QSslSocket::QueryPeer));
        listener.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        port = listener.serverPort();
        QEventLoop loop;
        QByteArray sink(kChunk, Qt::Uninitialized);
        qint64 got = 0;
        QObject::connect(&listener, &QTcpServer::pendingConnectionAvailable, &loop, [&] {
            QSslSocket* socket = qobject_cast<QSslSocket*>(listener.nextPendingConnection());
            QObject::connect(socket, &QIODevice::readyRead, &loop, [&, socket] {
                while (socket->bytesAvailable() > 0) {
                    got += socket->read(sink.data(), kChunk);
                }
                if (got == kBytes) {
                    socket->write("OK\n");
                }
            });
            QObject::connect(socket, &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
        });
        listening.release();
        loop.exec();
    });
    receiver->start();
    listening.acquire();

    QElapsedTimer timer;
    timer.start();
    QThread* sender = QThread::create([&] {
        QSslSocket socket;
        socket.setSslConfiguration(tlsFor(client, QSslSocket::VerifyPeer));
        QObject::connect(&socket, &QSslSocket::sslErrors, &socket, [&] { socket.ignoreSslErrors(); });
        QEventLoop loop;
        qint64 sent = 0;
        const auto pump = [&] {
            while (sent < kBytes && socket.bytesToWrite() + socket.encryptedBytesToWrite() < kHighWater) {
                const qint64 piece = std::min(kChunk, kBytes - sent);
                socket.write(bytes.constData() + sent, piece);
                sent += piece;
            }
        };
        QObject::connect(&socket, &QSslSocket::encrypted, &loop, pump);
        QObject::connect(&socket, &QIODevice::bytesWritten, &loop, pump);
        QObject::connect(&socket, &QSslSocket::encryptedBytesWritten, &loop, pump);
        QObject::connect(&socket, &QIODevice::readyRead, &loop, [&] {
            if (socket.canReadLine()) {
                loop.quit();
            }
        });
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        loop.exec();
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState) {
            socket.waitForDisconnected(5000);
        }
    });
    sender->start();
    sender->wait();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    receiver->wait();
    delete sender;
    delete receiver;
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray bytes = payload();
    QTemporaryDir folder;
    const QString zip = folder.filePath(QStringLiteral("Transfer.Zip"));
    {
        QFile file(zip);
        // On the disk before the clock runs: the kernel's late writeback of it would otherwise compete
        // with the first runs' own.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
            ::fsync(file.handle()) != 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(zip));
            return 1;
        }
    }

    const quint16 udpA = freeUdpPort();
    const quint16 udpB = freeUdpPort();
    LanCopy a(QStringLiteral("PictoriaApp1:Ann 7"), udpA, udpB);
    LanCopy b(QStringLiteral("PictoriaApp1:Carl 99"), udpB, udpA);
    if (!startBoth(a, b) || !pairBoth(a, b)) {
        std::fprintf(stderr, "the two copies did not find or pair each other\n");
        return 1;
    }
    const Identity identityA =
        loadOrCreateIdentity(a.secrets, a.data.filePath(QStringLiteral("LanIdentity.pem")));
    const Identity identityB =
        loadOrCreateIdentity(b.secrets, b.data.filePath(QStringLiteral("LanIdentity.pem")));

    std::vector<double> service;
    std::vector<double> bare;
    // Run 0 warms both paths up (the payload file still going to the disk, first allocations) and is
    // not counted.
    for (int run = 0; run <= kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        const quint64 id = a.service->sendPackage(b.fingerprint(), QStringLiteral("FileTrip"), zip);
        const bool answered = QTest::qWaitFor([&] { return a.result(id).has_value(); }, 600000);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!answered || !a.result(id)->first) {
            std::fprintf(stderr, "send failed: %s\n",
                         a.result(id) ? qPrintable(a.result(id)->second) : "no answer");
            return 1;
        }
        if (!QTest::qWaitFor([&] { return b.packages->size() > run; }, 10000)) {
            std::fprintf(stderr, "the receiver reported no package\n");
            return 1;
        }
        const QString received = b.packages->last().at(1).toString();
        if (QFileInfo(received).size() != kBytes) {
            std::fprintf(stderr, "the received package has %lld bytes\n", QFileInfo(received).size());
            return 1;
        }
        QFile::remove(received);
        const double reference = bareRun(identityB, identityA, bytes);
        std::printf("run %d%s: service %.0f ms, bare pair %.0f ms\n", run, run == 0 ? " (warm-up)" : "", ms,
                    reference);
        std::fflush(stdout);
        if (run > 0) {
            service.push_back(ms);
            bare.push_back(reference);
        }
    }
    printRatioResult("lan", "stream", median(service), median(bare), 1.5);
    return 0;
}
