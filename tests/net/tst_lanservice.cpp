// Two copies of the LAN service in one process, on 127.0.0.1, each with its own data folder, keyring
// and thread, finding each other by unicast announcements. Hand-made peers (a raw TLS client and a
// receiver that lies) check what the service does with peers that do not follow the protocol.
#include "FullDisk.h"
#include "LanCopy.h"
#include "lan/LanDiscovery.h"
#include "lan/LanIdentity.h"
#include "lan/PairedPeers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>

using namespace lumetra;
using namespace lumetra::lan;
using namespace lumetra::test;

namespace {

const QString kAnn = QStringLiteral("PictoriaApp1:Ann 7");
const QString kCarl = QStringLiteral("PictoriaApp1:Carl 99");

QByteArray randomBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
    return path;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage testPicture() {
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
        }
    }
    return picture;
}

QByteArray png(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Every name in the folder, hidden ones included.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray line(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// A TLS client written by hand against a copy's stream port: it follows the protocol as far as a test
// wants and then misbehaves.
class RawClient {
public:
    RawClient()
        : identity(createIdentity(QStringLiteral("raw"))) {}

    bool connectTo(quint16 port) {
        socket.setSslConfiguration(tlsFor(identity, QSslSocket::VerifyNone));
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        return socket.waitForEncrypted(10000);
    }
    QJsonObject readLine() {
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(10000)) {
                return {};
            }
        }
        return QJsonDocument::fromJson(socket.readLine()).object();
    }
    void write(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    // Greets, proves the password and says it is paired; returns the answer to that.
    QJsonObject authenticate(const QString& serverFingerprint, const QString& password = kDefaultPassword) {
        const QJsonObject hello = readLine();
        const QByteArray nonce = hello.value(QStringLiteral("nonce")).toString().toLatin1();
        write(line({{QStringLiteral("profile"), QStringLiteral("PictoriaApp1:Raw 1")},
                    {QStringLiteral("proof"), QString::fromLatin1(passwordProof(
                                                  password, identity.fingerprint, serverFingerprint, nonce))},
                    {QStringLiteral("paired"), true}}));
        return readLine();
    }
    bool closedByPeer() {
        return socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(10000);
    }

    Identity identity;
    QSslSocket socket;
};

// A receiver written by hand: it announces itself like a copy, takes the connection, and answers as a
// test wants (or not at all).
class FakeReceiver {
public:
    // udpPort: where it hears announcements; senderUdpPort: where it announces itself.
    FakeReceiver(quint16 udpPort, quint16 senderUdpPort, const QString& announcedFingerprint = QString())
        : identity(createIdentity(QStringLiteral("fake"))) {
        server.setSslConfiguration(tlsFor(identity, QSslSocket::QueryPeer));
        server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        LanDiscovery::Config config;
        config.udpPort = udpPort;
        config.profile = QStringLiteral("PictoriaApp1:Fake 3");
        config.fingerprint = announcedFingerprint.isEmpty() ? identity.fingerprint : announcedFingerprint;
        config.streamPort = server.serverPort();
        config.targets = {{QHostAddress(QStringLiteral("127.0.0.1")), senderUdpPort}};
        config.subnets = {loopbackSubnet()};
        discovery = std::make_unique<LanDiscovery>(config);
        discovery->start();
        announced = config.fingerprint;
    }

    // Waits for the connection and greets; false when none came.
    bool accept() {
        if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, 10000)) {
            return false;
        }
        socket = qobject_cast<QSslSocket*>(server.nextPendingConnection());
        return socket != nullptr;
    }
    void write(const QByteArray& bytes) {
        socket->write(bytes);
        socket->flush();
    }
    QJsonObject readLine() {
        while (!socket->canReadLine()) {
            if (!socket->waitForReadyRead(10000)) {
                return {};
            }
        }
        return QJsonDocument::fromJson(socket->readLine()).object();
    }
    // Hello, the sender's proof, "no pairing needed", the header, and accept: returns the header.
    QJsonObject acceptStream() {
        write(line({{QStringLiteral("v"), 1},
                    {QStringLiteral("nonce"), QStringLiteral("00112233445566778899aabbccddeeff")},
                    {QStringLiteral("profile"), QStringLiteral("PictoriaApp1:Fake 3")}}));
        readLine();
        write(line({{QStringLiteral("auth"), true}, {QStringLiteral("pair"), false}}));
        const QJsonObject header = readLine();
        write(line({{QStringLiteral("accept"), true}}));
        return header;
    }
    qint64 drain(qint64 size) {
        qint64 got = 0;
        while (got < size && (socket->bytesAvailable() > 0 || socket->waitForReadyRead(10000))) {
            got += socket->read(size - got).size();
        }
        return got;
    }

    Identity identity;
    QString announced;
    QSslServer server;
    QSslSocket* socket = nullptr;
    std::unique_ptr<LanDiscovery> discovery;
};

void markPaired(LanCopy& copy, const QString& fingerprint, const QString& profile) {
    PairedPeers peers(copy.data.filePath(QStringLiteral("LanPairedPeers.json")));
    peers.load();
    peers.add(fingerprint, profile);
}

// Starts the copy with client paired and lets the client prove the password.
bool pairedAndSignedIn(LanCopy& copy, RawClient& client) {
    markPaired(copy, client.identity.fingerprint, QStringLiteral("PictoriaApp1:Raw 1"));
    return copy.start() && client.connectTo(copy.service->streamPort()) &&
           client.authenticate(copy.fingerprint()).value(QStringLiteral("auth")).toBool();
}

} // namespace

class LanServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(QSslSocket::supportsSsl());
        const QByteArray runtime = QDir::temp().filePath(QStringLiteral("lumetra-runtime")).toLocal8Bit();
        QDir().mkpath(QString::fromLocal8Bit(runtime));
        QFile::setPermissions(QString::fromLocal8Bit(runtime),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime);
    }

    // Found by announcement, then paired by both users after comparing the same code; the pairing is
    // remembered and not asked again.
    void discoverAndPair() {
        const quint16 udpA = freeUdpPort();
        const quint16 udpB = freeUdpPort();
        LanCopy a(kAnn, udpA, udpB);
        LanCopy b(kCarl, udpB, udpA);
        QVERIFY(startBoth(a, b));
        QCOMPARE(a.peer(b.fingerprint()).profile, kCarl);
        QVERIFY(!a.peer(b.fingerprint()).paired);

        QVERIFY(pairBoth(a, b));
        QCOMPARE(a.pairing->size(), 1);
        QCOMPARE(b.pairing->size(), 1);
        QCOMPARE(a.pairing->at(0).at(0).toString(), b.fingerprint());
        QCOMPARE(a.pairing->at(0).at(1).toString(), kCarl);
        QCOMPARE(b.pairing->at(0).at(0).toString(), a.fingerprint());
        QCOMPARE(b.pairing->at(0).at(1).toString(), kAnn);
        const QString code = a.pairing->at(0).at(2).toString();
        QCOMPARE(code.size(), 6);
        QCOMPARE(b.pairing->at(0).at(2).toString(), code);
        QCOMPARE(code, pairingCode(a.fingerprint(), b.fingerprint()));
        QTRY_VERIFY(a.peer(b.fingerprint()).paired && b.peer(a.fingerprint()).paired);

        // The other way round, and again: no question.
        b.service->connectPeer(a.fingerprint());
        QTRY_COMPARE_WITH_TIMEOUT(b.checked->size(), 1, 15000);
        QVERIFY(b.checked->at(0).at(1).toBool());
        QCOMPARE(a.pairing->size(), 1);
        QCOMPARE(b.pairing->size(), 1);

        // Both remember it across a restart.
        QVERIFY(b.start());
        QTRY_VERIFY_WITH_TIMEOUT(b.sees(a.fingerprint()), 15000);
        QVERIFY(b.peer(a.fingerprint()).paired);
    }

    // A photo and a package arrive whole; the sender hears success once the receiver said OK.
    void sendPhotoAndPackage() {
        const quint16 udpA = freeUdpPort();
        const quint16 udpB = freeUdpPort();
        LanCopy a(kAnn, udpA, udpB);
        LanCopy b(kCarl, udpB, udpA);
        QVERIFY(startBoth(a, b));
        QVERIFY(pairBoth(a, b));

        const QImage picture = testPicture();
        const quint64 photo = a.service->sendPhoto(
            b.fingerprint(), QStringLiteral("Picture") + kCarl + QStringLiteral("|beach.png"), png(picture));
        QTRY_VERIFY_WITH_TIMEOUT(a.result(photo).has_value(), 15000);
        QVERIFY2(a.result(photo)->first, qPrintable(a.result(photo)->second));
        QTRY_COMPARE_WITH_TIMEOUT(b.photos->size(), 1, 15000);
        QCOMPARE(b.photos->at(0).at(0).toString(),
                 QStringLiteral("Picture") + kCarl + QStringLiteral("|beach.png"));
        QCOMPARE(b.photos->at(0).at(1).value<QImage>().convertToFormat(QImage::Format_RGB32), picture);

        // Several pieces and an odd tail.
        const QByteArray bytes = randomBytes((qint64(3) << 20) + 1237);
        const QString zip = writeFile(a.data.filePath(QStringLiteral("Transfer.Zip")), bytes);
        const quint64 package =
            a.service->sendPackage(b.fingerprint(), QStringLiteral("FileTrip^|^") + kCarl, zip);
        QTRY_VERIFY_WITH_TIMEOUT(a.result(package).has_value(), 15000);
        QVERIFY2(a.result(package)->first, qPrintable(a.result(package)->second));
        QTRY_COMPARE_WITH_TIMEOUT(b.packages->size(), 1, 15000);
        QCOMPARE(b.packages->at(0).at(0).toString(), QStringLiteral("FileTrip^|^") + kCarl);
        const QString path = b.packages->at(0).at(1).toString();
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(b.config.receiveFolder).absoluteFilePath());
        QCOMPARE(readFile(path), bytes);
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        QCOMPARE(filesIn(b.config.receiveFolder), QStringList{QFileInfo(path).fileName()});

        // Progress for the package, rising to its size.
        qint64 last = -1;
        for (const QList<QVariant>& call : *a.progress) {
            if (call.at(0).toULongLong() == package) {
                QVERIFY(call.at(1).toLongLong() > last);
                QCOMPARE(call.at(2).toLongLong(), bytes.size());
                last = call.at(1).toLongLong();
            }
        }
        QCOMPARE(last, bytes.size());
        QVERIFY(b.failed->isEmpty());
    }

    // A wrong password is refused before any question; after five, even the right one is refused.
    void wrongPasswordIsRefused() {
        const quint16 udpA = freeUdpPort();
        const quint16 udpB = freeUdpPort();
        LanCopy a(kAnn, udpA, udpB);
        LanCopy b(kCarl, udpB, udpA);
        b.config.password = QStringLiteral("9999");
        QVERIFY(startBoth(a, b));
        for (int attempt = 1; attempt <= 5; ++attempt) {
            a.service->connectPeer(b.fingerprint());
            QTRY_COMPARE_WITH_TIMEOUT(a.checked->size(), attempt, 15000);
            QVERIFY(!a.checked->last().at(1).toBool());
            QVERIFY2(a.checked->last().at(2).toString().contains(QStringLiteral("password")),
                     qPrintable(a.checked->last().at(2).toString()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(b.failed->size(), 5, 15000);
        a.service->setPassword(QStringLiteral("9999"));
        a.service->connectPeer(b.fingerprint());
        QTRY_COMPARE_WITH_TIMEOUT(a.checked->size(), 6, 15000);
        QVERIFY(!a.checked->last().at(1).toBool());
        QVERIFY2(a.checked->last().at(2).toString().contains(QStringLiteral("Too many")),
                 qPrintable(a.checked->last().at(2).toString()));
        QVERIFY(a.pairing->isEmpty());
        QVERIFY(b.pairing->isEmpty());

        // A fresh receiver with the same password pairs at once.
        LanCopy c(QStringLiteral("PictoriaApp1:Dora 5"), freeUdpPort(), udpA);
        c.config.password = QStringLiteral("9999");
        a.config.discoveryTargets.append({QHostAddress(QStringLiteral("127.0.0.1")), c.config.udpPort});
        a.config.password = QStringLiteral("9999");
        QVERIFY(startBoth(a, c));
        QVERIFY(pairBoth(a, c));
    }

    // A refused pairing, on either side, ends the send before any byte of it.
    void refusedPairingSendsNothing_data() {
        QTest::addColumn<bool>("senderAccepts");
        QTest::addColumn<bool>("receiverAccepts");
        QTest::newRow("receiver refuses") << true << false;
        QTest::newRow("sender refuses") << false << true;
        QTest::newRow("both refuse") << false << false;
    }
    void refusedPairingSendsNothing() {
        QFETCH(bool, senderAccepts);
        QFETCH(bool, receiverAccepts);
        const quint16 udpA = freeUdpPort();
        const quint16 udpB = freeUdpPort();
        LanCopy a(kAnn, udpA, udpB);
        LanCopy b(kCarl, udpB, udpA);
        QVERIFY(startBoth(a, b));
        const quint64 id =
            a.service->sendPhoto(b.fingerprint(), QStringLiteral("Picture"), png(testPicture()));
        QTRY_VERIFY_WITH_TIMEOUT(!a.pairing->isEmpty() && !b.pairing->isEmpty(), 15000);
        a.service->answerPairing(b.fingerprint(), senderAccepts);
        b.service->answerPairing(a.fingerprint(), receiverAccepts);
        QTRY_VERIFY_WITH_TIMEOUT(a.result(id).has_value(), 15000);
        QVERIFY(!a.result(id)->first);
        QVERIFY(a.progress->isEmpty());
        QTest::qWait(200);
        QVERIFY(b.photos->isEmpty());
        QVERIFY(!a.peer(b.fingerprint()).paired);
        QVERIFY(!b.peer(a.fingerprint()).paired);
        QVERIFY(!QFile::exists(a.data.filePath(QStringLiteral("LanPairedPeers.json"))));
        QVERIFY(!QFile::exists(b.data.filePath(QStringLiteral("LanPairedPeers.json"))));
    }

    // A paired copy that comes back under a new certificate is refused both ways, with no question.
    void changedIdentityIsRefused() {
        const quint16 udpA = freeUdpPort();
        const quint16 udpB = freeUdpPort();
        LanCopy a(kAnn, udpA, udpB);
        LanCopy b(kCarl, udpB, udpA);
        QVERIFY(startBoth(a, b));
        QVERIFY(pairBoth(a, b));
        const QString old = b.fingerprint();

        b.secrets.remove(kIdentityKeyName); // the keyring was reset: a new identity, the same profile
        QVERIFY(b.start());
        QVERIFY(b.fingerprint() != old);
        QTRY_VERIFY_WITH_TIMEOUT(a.sees(b.fingerprint()), 15000); // announced at its start
        QVERIFY(a.peer(b.fingerprint()).identityChanged);
        QVERIFY(!a.peer(b.fingerprint()).paired);

        const quint64 id =
            a.service->sendPhoto(b.fingerprint(), QStringLiteral("Picture"), png(testPicture()));
        QTRY_VERIFY_WITH_TIMEOUT(a.result(id).has_value(), 15000);
        QVERIFY(!a.result(id)->first);
        QVERIFY2(a.result(id)->second.contains(QStringLiteral("identity")), qPrintable(a.result(id)->second));

        b.service->connectPeer(a.fingerprint());
        QTRY_COMPARE_WITH_TIMEOUT(b.checked->size(), 1, 15000);
        QVERIFY(!b.checked->at(0).at(1).toBool());
        QVERIFY2(b.checked->at(0).at(2).toString().contains(QStringLiteral("dentity")),
                 qPrintable(b.checked->at(0).at(2).toString()));
        QTest::qWait(200);
        QCOMPARE(a.pairing->size(), 1);
        QVERIFY(b.pairing->isEmpty());
        QVERIFY(b.photos->isEmpty());
    }

    // Headers the receiver refuses before a byte of the stream, from a client that is paired and knows
    // the password; and a client that is not paired cannot skip the pairing.
    void refusedHeaders_data() {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<QByteArray>("header");
        const auto header = [](const char* kind, double size) {
            return line({{QStringLiteral("kind"), QLatin1String(kind)},
                         {QStringLiteral("description"), QStringLiteral("x")},
                         {QStringLiteral("size"), size}});
        };
        QTest::newRow("photo over 256 MiB") << true << header("photo", double(kMaxPhotoBytes + 1));
        QTest::newRow("package over 4 GiB") << true << header("package", double(kMaxPackageBytes + 1));
        QTest::newRow("empty photo") << true << header("photo", 0);
        QTest::newRow("negative size") << true << header("package", -5);
        QTest::newRow("fractional size") << true << header("package", 10.5);
        QTest::newRow("unknown kind") << true << header("script", 10);
        QTest::newRow("line over 4 KiB") << true << QByteArray(kMaxHeaderLineBytes + 10, 'x');
        QTest::newRow("line over 4 KiB, never ended")
            << true
            << QByteArray("{\"kind\":\"photo\",\"description\":\"") + QByteArray(kMaxHeaderLineBytes, 'a');
        QTest::newRow("not paired") << false << header("photo", 100);
    }
    void refusedHeaders() {
        QFETCH(bool, paired);
        QFETCH(QByteArray, header);
        const quint16 udpB = freeUdpPort();
        LanCopy b(kCarl, udpB, freeUdpPort());
        RawClient client;
        if (paired) {
            markPaired(b, client.identity.fingerprint, QStringLiteral("PictoriaApp1:Raw 1"));
        }
        QVERIFY(b.start());
        QVERIFY(client.connectTo(b.service->streamPort()));
        const QJsonObject auth = client.authenticate(b.fingerprint());
        QVERIFY(auth.value(QStringLiteral("auth")).toBool());
        QCOMPARE(auth.value(QStringLiteral("pair")).toBool(), !paired);
        client.write(header);
        const QJsonObject answer = client.readLine();
        QVERIFY(!answer.value(QStringLiteral("accept")).toBool());
        QVERIFY(answer.contains(QStringLiteral("error")) || answer.isEmpty());
        QVERIFY(client.closedByPeer());
        QTRY_VERIFY(!b.failed->isEmpty());
        QVERIFY(b.photos->isEmpty());
        QVERIFY(b.packages->isEmpty());
        QVERIFY(filesIn(b.config.receiveFolder).isEmpty());
    }

    // A package larger than the free space of the receive folder is refused before it is sent.
    void packageBeyondFreeSpaceIsRefused() {
        FullDisk disk(1024);
        if (!disk.isMounted()) {
            QSKIP("Mounting a small file system needs root.");
        }
        LanCopy b(kCarl, freeUdpPort(), freeUdpPort());
        b.config.receiveFolder = disk.path();
        RawClient client;
        QVERIFY(pairedAndSignedIn(b, client));
        client.write(line({{QStringLiteral("kind"), QStringLiteral("package")},
                           {QStringLiteral("description"), QStringLiteral("x")},
                           {QStringLiteral("size"), double(disk.freeBytes() + 4096)}}));
        const QJsonObject answer = client.readLine();
        QVERIFY2(answer.value(QStringLiteral("error")).toString().contains(QStringLiteral("space")),
                 answer.value(QStringLiteral("error")).toString().toUtf8());
        QVERIFY(client.closedByPeer());
    }

    // The disk filling up while a package arrives ends the transfer with the system's reason; nothing
    // of it stays in the receive folder.
    void diskFullMidStreamKeepsNothing() {
        FullDisk disk(2048);
        if (!disk.isMounted()) {
            QSKIP("Mounting a small file system needs root.");
        }
        LanCopy b(kCarl, freeUdpPort(), freeUdpPort());
        b.config.receiveFolder = disk.path();
        RawClient client;
        QVERIFY(pairedAndSignedIn(b, client));
        const qint64 size = 1 << 20;
        client.write(line({{QStringLiteral("kind"), QStringLiteral("package")},
                           {QStringLiteral("description"), QStringLiteral("x")},
                           {QStringLiteral("size"), double(size)}}));
        QVERIFY(client.readLine().value(QStringLiteral("accept")).toBool());
        QVERIFY(disk.leaveFree(64 * 1024)); // someone else takes the space meanwhile
        client.write(randomBytes(size));
        const QJsonObject answer = client.readLine();
        QVERIFY(!answer.value(QStringLiteral("ok")).toBool());
        QVERIFY(client.closedByPeer());
        QTRY_VERIFY_WITH_TIMEOUT(!b.failed->isEmpty(), 15000);
        QVERIFY2(b.failed->last().at(0).toString().contains(QStringLiteral("No space left")),
                 qPrintable(b.failed->last().at(0).toString()));
        QVERIFY(b.packages->isEmpty());
        QTRY_COMPARE(filesIn(disk.path()), QStringList{QStringLiteral(".filler")});
    }

    // A sender that vanishes mid-stream leaves no file behind, and the receiver says so.
    void brokenStreamKeepsNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("package") << QStringLiteral("package");
        QTest::newRow("photo") << QStringLiteral("photo");
    }
    void brokenStreamKeepsNothing() {
        QFETCH(QString, kind);
        LanCopy b(kCarl, freeUdpPort(), freeUdpPort());
        RawClient client;
        markPaired(b, client.identity.fingerprint, QStringLiteral("PictoriaApp1:Raw 1"));
        QVERIFY(b.start());
        QVERIFY(client.connectTo(b.service->streamPort()));
        QVERIFY(client.authenticate(b.fingerprint()).value(QStringLiteral("auth")).toBool());
        const qint64 size = 2 << 20;
        client.write(line({{QStringLiteral("kind"), kind},
                           {QStringLiteral("description"), QStringLiteral("x")},
                           {QStringLiteral("size"), double(size)}}));
        QVERIFY(client.readLine().value(QStringLiteral("accept")).toBool());
        client.write(randomBytes(size / 2));
        if (kind == QLatin1String("package")) {
            QTRY_VERIFY(!filesIn(b.config.receiveFolder).isEmpty()); // its temporary file
        }
        client.socket.abort(); // the sender is gone
        QTRY_VERIFY_WITH_TIMEOUT(!b.failed->isEmpty(), 15000);
        QVERIFY2(b.failed->last().at(0).toString().contains(QStringLiteral("broke off")),
                 qPrintable(b.failed->last().at(0).toString()));
        QTRY_VERIFY(filesIn(b.config.receiveFolder).isEmpty());
        QVERIFY(b.photos->isEmpty());
        QVERIFY(b.packages->isEmpty());
    }

    // Success is the receiver's OK and nothing less: a receiver that takes every byte and then closes,
    // or answers an error, or says nothing, leaves the send failed.
    void successOnlyOnTheReceiversOk_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("closes") << QStringLiteral("close");
        QTest::newRow("answers an error") << QStringLiteral("error");
        QTest::newRow("stays silent") << QStringLiteral("silent");
    }
    void successOnlyOnTheReceiversOk() {
        QFETCH(QString, ending);
        const quint16 udpA = freeUdpPort();
        const quint16 udpFake = freeUdpPort();
        LanCopy a(kAnn, udpA, udpFake);
        a.config.idleTimeoutMs = 1500;
        FakeReceiver fake(udpFake, udpA);
        markPaired(a, fake.identity.fingerprint, QStringLiteral("PictoriaApp1:Fake 3"));
        QVERIFY(a.start());
        QTRY_VERIFY_WITH_TIMEOUT(a.sees(fake.identity.fingerprint), 15000);
        const QByteArray bytes = randomBytes(300000);
        const QString zip = writeFile(a.data.filePath(QStringLiteral("Transfer.Zip")), bytes);
        const quint64 id = a.service->sendPackage(fake.identity.fingerprint, QStringLiteral("File"), zip);
        QVERIFY(fake.accept());
        const QJsonObject header = fake.acceptStream();
        QCOMPARE(header.value(QStringLiteral("kind")).toString(), QStringLiteral("package"));
        QCOMPARE(header.value(QStringLiteral("size")).toDouble(), double(bytes.size()));
        QCOMPARE(fake.drain(bytes.size()), bytes.size());
        if (ending == QLatin1String("close")) {
            fake.socket->disconnectFromHost();
        } else if (ending == QLatin1String("error")) {
            fake.write(line({{QStringLiteral("error"), QStringLiteral("Disk full.")}}));
        }
        QTRY_VERIFY_WITH_TIMEOUT(a.result(id).has_value(), 15000);
        QVERIFY(!a.result(id)->first);
        if (ending == QLatin1String("error")) {
            QVERIFY(a.result(id)->second.contains(QStringLiteral("Disk full.")));
        }
    }

    // A listener that does not hold the announced certificate gets no byte from the sender.
    void wrongCertificateGetsNothing() {
        const quint16 udpA = freeUdpPort();
        const quint16 udpFake = freeUdpPort();
        LanCopy a(kAnn, udpA, udpFake);
        const QString claimed = createIdentity(QStringLiteral("someone else")).fingerprint;
        FakeReceiver fake(udpFake, udpA, claimed);
        markPaired(a, claimed, QStringLiteral("PictoriaApp1:Fake 3"));
        QVERIFY(a.start());
        QTRY_VERIFY_WITH_TIMEOUT(a.sees(claimed), 15000);
        const quint64 id = a.service->sendPhoto(claimed, QStringLiteral("Picture"), png(testPicture()));
        QTRY_VERIFY_WITH_TIMEOUT(a.result(id).has_value(), 15000);
        QVERIFY(!a.result(id)->first);
        QVERIFY2(a.result(id)->second.contains(QStringLiteral("certificate")),
                 qPrintable(a.result(id)->second));
        // The sender hung up during or right after the handshake, before its first line.
        if (fake.server.hasPendingConnections() ||
            QTest::qWaitFor([&] { return fake.server.hasPendingConnections(); }, 500)) {
            QSslSocket* socket = qobject_cast<QSslSocket*>(fake.server.nextPendingConnection());
            socket->waitForReadyRead(300);
            QCOMPARE(socket->bytesAvailable(), 0);
        }
    }

    // Cancel stops a send that is under way; it is reported as failed and the stream stops short.
    void cancelStopsTheSend() {
        const quint16 udpA = freeUdpPort();
        const quint16 udpFake = freeUdpPort();
        LanCopy a(kAnn, udpA, udpFake);
        FakeReceiver fake(udpFake, udpA);
        markPaired(a, fake.identity.fingerprint, QStringLiteral("PictoriaApp1:Fake 3"));
        QVERIFY(a.start());
        QTRY_VERIFY_WITH_TIMEOUT(a.sees(fake.identity.fingerprint), 15000);
        const QByteArray bytes = randomBytes(32 << 20);
        const QString zip = writeFile(a.data.filePath(QStringLiteral("Transfer.Zip")), bytes);
        const quint64 id = a.service->sendPackage(fake.identity.fingerprint, QStringLiteral("File"), zip);
        QVERIFY(fake.accept());
        // Small buffers on the receiving side, in Qt and in the kernel: loopback buffers may otherwise
        // grow to tens of MiB and take the whole package before the cancel comes.
        fake.socket->setReadBufferSize(256 * 1024);
        fake.socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 256 * 1024);
        fake.acceptStream();
        // The receiver reads nothing more: the sender fills the connection and waits.
        QTRY_VERIFY_WITH_TIMEOUT(!a.progress->isEmpty(), 15000);
        QVERIFY(!a.result(id).has_value());
        a.service->cancelSend(id);
        QTRY_VERIFY_WITH_TIMEOUT(a.result(id).has_value(), 15000);
        QVERIFY(!a.result(id)->first);
        QCOMPARE(a.result(id)->second, QStringLiteral("Cancelled."));
        fake.socket->setReadBufferSize(0);
        QVERIFY(fake.drain(bytes.size()) < bytes.size());
    }
};

QTEST_GUILESS_MAIN(LanServiceTest)
#include "tst_lanservice.moc"
