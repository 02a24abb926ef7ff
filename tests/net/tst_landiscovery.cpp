// Discovery of other copies: the announcement datagram, the LAN address rules, two finders talking over
// loopback (always to explicit unicast targets: nothing here broadcasts on the host's network), and a
// real broadcast between two network namespaces.

#include "NetNamespaces.h"
#include "lan/LanAddresses.h"
#include "lan/LanDiscovery.h"
#include "lan/LanProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <unistd.h>

using namespace lumetra::lan;

namespace {

// Makes a distinct, well-formed fingerprint for each number by padding its lower-case hex form to
// 64 digits: fingerprint(10) is 63 zeros and an "a", fingerprint(100) ends in "64".
QString fingerprint(int n) {
    return QString::number(n, 16).rightJustified(64, QLatin1Char('0'));
}

// Letters rather than digits, so that toUpper() really changes the text in the upper-case rows.
const QString kFingerprintA = QString(64, QLatin1Char('a'));
const QString kFingerprintB = QString(64, QLatin1Char('b'));
const QHostAddress kLoopback(QStringLiteral("127.0.0.1"));
const QHostAddress kOtherLoopback(QStringLiteral("127.0.0.2"));

QNetworkAddressEntry subnet(const QString& address, int prefix) {
    QNetworkAddressEntry entry;
    // The address has to be set before the prefix length, because Qt applies the length according
    // to the protocol of the address.
    entry.setIp(QHostAddress(address));
    entry.setPrefixLength(prefix);
    return entry;
}

// The valid base that the decoding rows vary one field at a time. It has no "bye" field on
// purpose: the "good" row shows that a missing one is accepted and read as false.
QJsonObject goodObject() {
    return QJsonObject{{QStringLiteral("v"), 1},
                       {QStringLiteral("manager"), QStringLiteral("Pictoria")},
                       {QStringLiteral("profile"), QStringLiteral("PictoriaApp1:Ann 42")},
                       {QStringLiteral("port"), 40123},
                       {QStringLiteral("fp"), kFingerprintA},
                       {QStringLiteral("reply"), false}};
}

QByteArray json(const QJsonObject& object) {
    // Compact output puts the opening brace at index 0 with nothing around it, and padded() relies
    // on this when it inserts blanks at index 1.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The good announcement with one field set (or removed, for an undefined value).
QByteArray with(const QString& field, const QJsonValue& value) {
    // Undefined and null are different here: undefined takes the field out, while a null value is
    // inserted as a JSON null, as in the "bye null" row.
    QJsonObject object = goodObject();
    if (value.isUndefined()) {
        object.remove(field);
    } else {
        object.insert(field, value);
    }
    return json(object);
}

// Valid JSON stretched with blanks to exactly `size` bytes.
QByteArray padded(int size) {
    QByteArray bytes = json(goodObject());
    // Blanks after the opening brace are legal JSON, so the size is the one thing that changes.
    // The good announcement has 159 bytes and gets 865 blanks to reach 1024. The requested size
    // must not be smaller than the document.
    bytes.insert(1, QByteArray(size - bytes.size(), ' '));
    return bytes;
}

QByteArray announcementFrom(const QString& fp, const QString& profile = QStringLiteral("PictoriaApp1:x 1"),
                            quint16 port = 5000, bool reply = false, bool bye = false,
                            const QString& manager = kManagerText) {
    // The fields are matched by position, and the two flags at the end have the same type, so
    // swapping reply and bye would compile without complaint.
    return encodeAnnouncement(Announcement{manager, profile, port, fp, reply, bye});
}

// Binding to port 0 makes the system choose a free port. The socket closes on return, which lets a
// finder bind that number itself. Tests need the number in advance, because the configurations
// name ports before the finders start.
quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(kLoopback, 0);
    return probe.localPort();
}

// A finder that only ever sends to the given loopback port and hears senders from `subnets`.
LanDiscovery::Config loopbackConfig(const QString& fp, quint16 port, quint16 targetPort,
                                    QList<QNetworkAddressEntry> subnets = {
                                        subnet(QStringLiteral("127.0.0.0"), 8)}) {
    LanDiscovery::Config config;
    config.udpPort = port;
    config.fingerprint = fp;
    // Derived from the fingerprint, so a test can tell which finder an entry came from:
    // kFingerprintB gives "PictoriaApp1:bbbb".
    config.profile = QStringLiteral("PictoriaApp1:") + fp.left(4);
    // Differs from the UDP port on purpose. A test that finds port + 1 in a peer entry knows that
    // the announced port was stored and not the port the datagram came from.
    config.streamPort = quint16(port + 1);
    // An explicit unicast target takes the place of the default broadcast addresses, which keeps
    // these tests off the host's network.
    config.targets = {{kLoopback, targetPort}};
    config.subnets = std::move(subnets);
    return config;
}

// Keeps the order of the list, so comparing the result also checks the order of the peers and
// reveals duplicates.
QStringList fingerprintsOf(const QList<DiscoveredPeer>& peers) {
    QStringList fps;
    for (const DiscoveredPeer& peer : peers) {
        fps.append(peer.fingerprint);
    }
    return fps;
}

bool waitForDatagram(QUdpSocket& socket) {
    // qWaitFor() runs the event loop while it waits. The finder lives in this same thread and
    // could not read or answer anything if the test simply blocked.
    return QTest::qWaitFor([&] { return socket.hasPendingDatagrams(); }, 10000);
}

} // namespace

// Goes from the pure encoding and address functions to live finders, and last to separate
// processes. The slots share no members: each live test makes its own sockets and finders on fresh
// ports, so a test can be run alone.
class LanDiscoveryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A warning from Qt (a socket used after close, a bad bind) is a fault here.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".+"))); }

    void decodesOnlyWellFormedAnnouncements_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("bye");

        // A marker for with() to remove the field. A default-constructed QJsonValue would be null
        // instead and leave the field in place.
        const QJsonValue absent(QJsonValue::Undefined);
        QTest::newRow("good") << json(goodObject()) << true << false;
        QTest::newRow("goodbye") << with(QStringLiteral("bye"), true) << true << true;
        QTest::newRow("upper-case fingerprint")
            << with(QStringLiteral("fp"), kFingerprintA.toUpper()) << true << false;
        // Unknown fields must be ignored, not refused, so that a sender may add one without
        // becoming invisible to this decoder.
        QTest::newRow("unknown field") << with(QStringLiteral("later"), 3) << true << false;
        QTest::newRow("exactly 1 KiB") << padded(kMaxDatagramBytes) << true << false;
        QTest::newRow("longest profile")
            << with(QStringLiteral("profile"), QString(kMaxProfileChars, QLatin1Char('p'))) << true << false;
        QTest::newRow("highest port") << with(QStringLiteral("port"), 65535) << true << false;

        // Together with the "exactly 1 KiB" row this pins the limit as inclusive. The JSON itself
        // is valid, so size is the sole reason for refusal.
        QTest::newRow("one byte over 1 KiB") << padded(kMaxDatagramBytes + 1) << false << false;
        QTest::newRow("empty") << QByteArray() << false << false;
        QTest::newRow("not JSON") << QByteArray("hello Pictoria") << false << false;
        QTest::newRow("cut short") << json(goodObject()).chopped(1) << false << false;
        QTest::newRow("trailing bytes") << json(goodObject()) + "x" << false << false;
        QTest::newRow("array") << QByteArray("[") + json(goodObject()) + "]" << false << false;
        QTest::newRow("string") << QByteArray("\"Pictoria\"") << false << false;
        QTest::newRow("version 2") << with(QStringLiteral("v"), 2) << false << false;
        // Types are strict: a number sent as text is refused rather than converted. The port,
        // reply and bye fields have rows for the same rule.
        QTest::newRow("version as text") << with(QStringLiteral("v"), QStringLiteral("1")) << false << false;
        QTest::newRow("no version") << with(QStringLiteral("v"), absent) << false << false;
        QTest::newRow("manager a number") << with(QStringLiteral("manager"), 7) << false << false;
        QTest::newRow("no manager") << with(QStringLiteral("manager"), absent) << false << false;
        QTest::newRow("no profile") << with(QStringLiteral("profile"), absent) << false << false;
        QTest::newRow("profile an object")
            << with(QStringLiteral("profile"), QJsonObject()) << false << false;
        QTest::newRow("profile too long")
            << with(QStringLiteral("profile"), QString(kMaxProfileChars + 1, QLatin1Char('p'))) << false
            << false;
        QTest::newRow("port 0") << with(QStringLiteral("port"), 0) << false << false;
        // Stored in 16 bits this would wrap round to 0, so the range has to be checked on the
        // wider value. The accepted ports are 1 to 65535.
        QTest::newRow("port 65536") << with(QStringLiteral("port"), 65536) << false << false;
        QTest::newRow("port -1") << with(QStringLiteral("port"), -1) << false << false;
        // A fraction must be refused, not cut down to port 80.
        QTest::newRow("port 80.5") << with(QStringLiteral("port"), 80.5) << false << false;
        QTest::newRow("port as text") << with(QStringLiteral("port"), QStringLiteral("80")) << false << false;
        // Far beyond any integer type. Converting such a double to an integer is undefined
        // behaviour in C++, so the range check has to come first.
        QTest::newRow("huge port") << with(QStringLiteral("port"), 1e300) << false << false;
        QTest::newRow("no port") << with(QStringLiteral("port"), absent) << false << false;
        QTest::newRow("fingerprint of 63")
            << with(QStringLiteral("fp"), kFingerprintA.left(63)) << false << false;
        QTest::newRow("fingerprint of 65")
            << with(QStringLiteral("fp"), QString(kFingerprintA + QLatin1Char('a'))) << false << false;
        // The right length with one wrong character, so a check of the length alone would let it
        // through.
        QTest::newRow("fingerprint not hex")
            << with(QStringLiteral("fp"), QString(kFingerprintA.left(63) + QLatin1Char('g'))) << false
            << false;
        QTest::newRow("fingerprint a number") << with(QStringLiteral("fp"), 12) << false << false;
        QTest::newRow("no fingerprint") << with(QStringLiteral("fp"), absent) << false << false;
        QTest::newRow("reply as text")
            << with(QStringLiteral("reply"), QStringLiteral("false")) << false << false;
        QTest::newRow("no reply") << with(QStringLiteral("reply"), absent) << false << false;
        QTest::newRow("bye as text") << with(QStringLiteral("bye"), QStringLiteral("yes")) << false << false;
        QTest::newRow("bye null") << with(QStringLiteral("bye"), QJsonValue()) << false << false;
    }
    void decodesOnlyWellFormedAnnouncements() {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, valid);
        QFETCH(bool, bye);
        const std::optional<Announcement> announcement = decodeAnnouncement(datagram);
        QCOMPARE(announcement.has_value(), valid);
        if (valid) {
            // The expected profile and port come from the datagram that was sent, so the rows need
            // not repeat them.
            const QJsonObject sent = QJsonDocument::fromJson(datagram).object();
            QCOMPARE(announcement->manager, kManagerText);
            QCOMPARE(announcement->profile, sent.value(QStringLiteral("profile")).toString());
            QCOMPARE(int(announcement->port), sent.value(QStringLiteral("port")).toInt());
            QCOMPARE(announcement->fingerprint, kFingerprintA); // lower case, whatever was sent
            // None of the valid rows sets reply to true. The round trip in
            // encodesWithinOneDatagram() covers that value.
            QCOMPARE(announcement->reply, false);
            QCOMPARE(announcement->bye, bye);
        }
    }

    // Whatever the profile text, what goes out fits one datagram and reads back.
    void encodesWithinOneDatagram_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("PictoriaApp1:Ann 42")
                               << QStringLiteral("PictoriaApp1:Ann 42");
        QTest::newRow("quotes and markup")
            << QStringLiteral("PictoriaApp1:\"<b>\\</b> 1") << QStringLiteral("PictoriaApp1:\"<b>\\</b> 1");
        // JSON writes U+0001 as a six-byte escape, so this profile takes six times its length in
        // the datagram. It shows that the limit on characters also keeps heavily escaped text
        // within the limit on bytes.
        QTest::newRow("control characters") << QString(1000, QChar(1)) << QString(kMaxProfileChars, QChar(1));
        const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xB7"); // two UTF-16 units
        // A cut at exactly kMaxProfileChars would keep the first half of the emoji's surrogate
        // pair. The whole pair has to go, which leaves a text one unit shorter than the limit.
        QTest::newRow("pair at the cut") << QString(kMaxProfileChars - 1, QLatin1Char('a')) + emoji + emoji
                                         << QString(kMaxProfileChars - 1, QLatin1Char('a'));
        // Each of these characters takes three bytes in UTF-8, so the uncut text would need 1800
        // bytes and exceed the datagram on its own.
        QTest::newRow("long non-Latin")
            << QString(600, QChar(0x4E2D)) << QString(kMaxProfileChars, QChar(0x4E2D));
    }
    void encodesWithinOneDatagram() {
        QFETCH(QString, profile);
        QFETCH(QString, expected);
        for (const bool flag : {false, true}) {
            // Port 65535 has the most digits a port can have, which makes the size check below
            // stricter.
            const QByteArray datagram =
                encodeAnnouncement({kManagerText, profile, 65535, kFingerprintB, flag, flag});
            QVERIFY(!datagram.isEmpty());
            QVERIFY(datagram.size() <= kMaxDatagramBytes);
            const std::optional<Announcement> back = decodeAnnouncement(datagram);
            // Ends the test function when decoding failed, so the lines below do not dereference
            // an empty optional.
            QVERIFY(back);
            QCOMPARE(back->profile, expected);
            QCOMPARE(back->fingerprint, kFingerprintB);
            QCOMPARE(int(back->port), 65535);
            QCOMPARE(back->reply, flag);
            QCOMPARE(back->bye, flag);
        }
        // Nothing at all rather than a datagram every receiver drops.
        QVERIFY(encodeAnnouncement({QString(2000, QLatin1Char('m')), profile, 1, kFingerprintB, false, false})
                    .isEmpty());
    }

    void knowsLanAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("lan");
        const QList<std::pair<const char*, bool>> cases = {
            {"10.0.0.1", true},
            {"10.255.255.255", true},
            {"9.255.255.255", false},
            {"11.0.0.0", false},
            {"172.16.0.1", true},
            {"172.31.255.255", true},
            {"172.15.255.255", false},
            {"172.32.0.0", false},
            {"192.168.1.1", true},
            {"192.169.0.1", false},
            {"192.167.255.255", false},
            {"169.254.10.1", true},
            {"169.255.0.1", false},
            {"100.64.0.1", false},
            {"127.0.0.1", false},
            {"8.8.8.8", false},
            {"0.0.0.0", false},
            {"255.255.255.255", false},
            {"fc00::1", true},
            {"fdab:1::2", true},
            {"fbff::1", false},
            {"fe80::1", true},
            {"fe80::1%lo", true},
            {"febf::1", true},
            {"fec0::1", false},
            {"::1", false},
            {"::", false},
            {"2001:db8::1", false},
            {"::ffff:192.168.1.5", true},
            {"::ffff:172.20.0.1", true},
            {"::ffff:8.8.8.8", false},
            {"::ffff:127.0.0.1", false},
            {"", false},
        };
        for (const auto& [address, lan] : cases) {
            // The empty text makes a null QHostAddress. Its row is called "null", since an empty
            // row name would be useless in the output.
            QTest::newRow(*address ? address : "null") << QString::fromLatin1(address) << lan;
        }
    }
    void knowsLanAddresses() {
        QFETCH(QString, address);
        QFETCH(bool, lan);
        QCOMPARE(isLanAddress(QHostAddress(address)), lan);
    }

    void checksSendersAgainstSubnets_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("inside");
        QTest::newRow("in the /24") << QStringLiteral("192.168.7.200") << true;
        QTest::newRow("next /24") << QStringLiteral("192.168.8.1") << false;
        // An IPv4 sender can show up in this form on a socket that serves both protocols, and has
        // to match the plain IPv4 subnet.
        QTest::newRow("mapped, in the /24") << QStringLiteral("::ffff:192.168.7.9") << true;
        QTest::newRow("loopback subnet") << QStringLiteral("127.3.2.1") << true;
        // The subnet below carries no scope, so a sender's scope such as %eth0 must not prevent
        // the match.
        QTest::newRow("link-local v6") << QStringLiteral("fe80::1234%eth0") << true;
        // A valid private address, yet not part of a listed subnet: being a LAN address is not
        // enough here.
        QTest::newRow("other v6") << QStringLiteral("fd00::1") << false;
        QTest::newRow("far away") << QStringLiteral("8.8.8.8") << false;
        QTest::newRow("null") << QString() << false;
    }
    void checksSendersAgainstSubnets() {
        QFETCH(QString, sender);
        QFETCH(bool, inside);
        const QList<QNetworkAddressEntry> subnets = {subnet(QStringLiteral("192.168.7.1"), 24),
                                                     subnet(QStringLiteral("127.0.0.1"), 8),
                                                     subnet(QStringLiteral("fe80::9"), 64)};
        QCOMPARE(isInSubnets(QHostAddress(sender), subnets), inside);
        // With no subnets nobody is inside, not even the senders accepted above.
        QVERIFY(!isInSubnets(QHostAddress(sender), {}));
    }

    // Reading this machine's interfaces sends nothing; whatever they are, the lists obey their rules.
    void interfaceListsKeepTheirRules() {
        // The loops pass trivially on a machine without a LAN interface, so the test depends on no
        // particular network setup.
        for (const QHostAddress& target : broadcastTargets()) {
            // IPv6 has no broadcast, so a target of that family could not work.
            QCOMPARE(target.protocol(), QAbstractSocket::IPv4Protocol);
            QVERIFY2(target != QHostAddress(QHostAddress::Broadcast), qPrintable(target.toString()));
            QVERIFY2(!target.isLoopback(), qPrintable(target.toString()));
        }
        for (const QHostAddress& address : lanListenAddresses()) {
            QVERIFY2(isLanAddress(address) && !address.isLoopback(), qPrintable(address.toString()));
        }
        const QList<QNetworkAddressEntry> subnets = localSubnets();
        // Loopback is missing from the listen addresses above but has to be among the subnets, or
        // two copies on one machine would drop each other's datagrams.
        QVERIFY(isInSubnets(kLoopback, subnets)); // this machine talks to itself
    }

    // Two copies announce to each other's port, each finds the other; FindList forgets and finds again;
    // a goodbye removes the copy at once.
    void twoCopiesFindEachOtherAndPart() {
        // Both ports are fixed before either finder exists, because each configuration names the
        // other's port as its target.
        const quint16 portA = freeUdpPort();
        const quint16 portB = freeUdpPort();
        LanDiscovery a(loopbackConfig(kFingerprintA, portA, portB));
        LanDiscovery b(loopbackConfig(kFingerprintB, portB, portA));
        QSignalSpy changedA(&a, &LanDiscovery::peersChanged);
        QString error;
        // a starts while nothing is bound to b's port, so its first announcement may go unheard.
        // b's announcement then reaches a, and a's answer to it is enough for b to list a.
        QVERIFY2(a.start(&error), qPrintable(error));
        QVERIFY2(b.start(&error), qPrintable(error));

        QTRY_COMPARE(fingerprintsOf(a.peers()), QStringList{kFingerprintB});
        QTRY_COMPARE(fingerprintsOf(b.peers()), QStringList{kFingerprintA});
        const DiscoveredPeer seenByA = a.peers().constFirst();
        QCOMPARE(seenByA.profile, QStringLiteral("PictoriaApp1:bbbb"));
        QCOMPARE(seenByA.address, kLoopback);
        // The announced stream port, not the UDP port portB that the datagram came from.
        QCOMPARE(seenByA.port, quint16(portB + 1));
        QCOMPARE(b.peers().constFirst().port, quint16(portA + 1));

        changedA.clear();
        a.announce();
        // announce() empties the list before it returns. No event loop has run since the call, so
        // an answer from b cannot have refilled the list yet, and the single signal belongs to the
        // clearing.
        QVERIFY(a.peers().isEmpty());
        QCOMPARE(changedA.count(), 1);
        QTRY_COMPARE(fingerprintsOf(a.peers()), QStringList{kFingerprintB});
        QCOMPARE(fingerprintsOf(b.peers()), QStringList{kFingerprintA}); // kept, not listed twice

        // The test calls no announce() after this: changing the profile must by itself send the
        // news to a.
        b.setProfile(QStringLiteral("PictoriaApp1:Carl 7"));
        // The check for an empty list has to come first, because constFirst() must not be called
        // on one.
        QTRY_VERIFY(!a.peers().isEmpty() &&
                    a.peers().constFirst().profile == QStringLiteral("PictoriaApp1:Carl 7"));

        changedA.clear();
        b.goodbye();
        QTRY_VERIFY(a.peers().isEmpty());
        QCOMPARE(changedA.count(), 1);
        // Saying goodbye also clears the leaving copy's own list, and does so without waiting for
        // the event loop.
        QVERIFY(b.peers().isEmpty());
    }

    // An announcement is answered by unicast to its sender; an answer is not answered again.
    void answersAnnouncementsButNotAnswers() {
        QUdpSocket replySender;
        QUdpSocket announcer;
        QVERIFY(replySender.bind(kLoopback, 0));
        QVERIFY(announcer.bind(kLoopback, 0));
        const quint16 port = freeUdpPort();
        // replySender is the finder's one target and so receives the start announcement. The
        // announcer is not a target, so a datagram that reaches it must be an answer.
        LanDiscovery a(loopbackConfig(kFingerprintA, port, replySender.localPort()));
        QVERIFY(a.start());
        QVERIFY(waitForDatagram(replySender)); // the start announcement
        // Takes the start announcement out of the queue. Left there, it would make the last check
        // on replySender fail.
        replySender.receiveDatagram();

        // Marked as an answer and sent first. The plain announcement after it acts as a marker:
        // once that is answered, this one has been dealt with.
        replySender.writeDatagram(announcementFrom(fingerprint(1), QStringLiteral("one"), 7001, true),
                                  kLoopback, port);
        announcer.writeDatagram(announcementFrom(fingerprint(2), QStringLiteral("two"), 7002, false),
                                kLoopback, port);
        QVERIFY(waitForDatagram(announcer));
        const QNetworkDatagram answer = announcer.receiveDatagram();
        // The answer leaves from the finder's listening port, not from some temporary one.
        QCOMPARE(answer.senderPort(), int(port));
        const std::optional<Announcement> decoded = decodeAnnouncement(answer.data());
        QVERIFY(decoded);
        QCOMPARE(decoded->manager, kManagerText);
        QCOMPARE(decoded->fingerprint, kFingerprintA);
        QCOMPARE(decoded->profile, QStringLiteral("PictoriaApp1:aaaa"));
        QCOMPARE(int(decoded->port), port + 1);
        QVERIFY(decoded->reply);
        QVERIFY(!decoded->bye);
        // Both were handled in order, so an answer to the first would be here by now.
        QVERIFY(!replySender.hasPendingDatagrams());
        // An answer earns no answer but still counts as news of a peer, so both senders are
        // listed, in the order in which they arrived.
        QCOMPARE(fingerprintsOf(a.peers()), (QStringList{fingerprint(1), fingerprint(2)}));
    }

    // What is not a peer neither joins the list nor gets an answer. Each case is followed by a good
    // announcement from another socket; once that is answered, the case has been handled.
    void dropsWhatIsNotAPeer_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("from");
        const QString near = kLoopback.toString();
        const QString other = fingerprint(7);
        const auto fromManager = [&](const QString& manager) {
            return announcementFrom(other, QStringLiteral("PictoriaApp1:m 1"), 5000, false, false, manager);
        };
        QTest::newRow("another manager") << fromManager(QStringLiteral("Pictoria2")) << near;
        QTest::newRow("manager in lower case") << fromManager(QStringLiteral("pictoria")) << near;
        QTest::newRow("manager with a blank") << fromManager(QStringLiteral("Pictoria ")) << near;
        QTest::newRow("no manager text") << fromManager(QString()) << near;
        // A finder can hear its own broadcast, and must not list itself.
        QTest::newRow("own fingerprint") << announcementFrom(kFingerprintA) << near;
        QTest::newRow("own fingerprint, upper case") << announcementFrom(kFingerprintA.toUpper()) << near;
        QTest::newRow("outside the subnets") << announcementFrom(other) << kOtherLoopback.toString();
        QByteArray big = announcementFrom(other);
        // The blanks keep the JSON valid, so the size is the reason for dropping it. The next row
        // is the reverse: small enough, but not JSON.
        big.insert(1, QByteArray(3000, ' '));
        QTest::newRow("over 1 KiB") << big << near;
        QTest::newRow("not JSON") << QByteArray(512, 'x') << near;
        // A goodbye for a fingerprint that is not listed must change nothing: no entry, no signal
        // and no answer.
        QTest::newRow("goodbye of a stranger") << announcementFrom(other, {}, 5000, false, true) << near;
    }
    void dropsWhatIsNotAPeer() {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, from);
        QUdpSocket dropped;
        QUdpSocket marker;
        // The address bound here becomes the sender address that the finder checks against its
        // subnets.
        QVERIFY(dropped.bind(QHostAddress(from), 0));
        QVERIFY(marker.bind(kLoopback, 0));
        const quint16 port = freeUdpPort();
        // Only this one address counts as local, so that 127.0.0.2 is a stranger.
        LanDiscovery a(loopbackConfig(kFingerprintA, port, marker.localPort(),
                                      {subnet(QStringLiteral("127.0.0.1"), 32)}));
        QSignalSpy changed(&a, &LanDiscovery::peersChanged);
        QVERIFY(a.start());
        QVERIFY(waitForDatagram(marker));
        // Removes the start announcement, so that the next datagram on marker can be taken as the
        // answer to the good announcement.
        marker.receiveDatagram();

        // Makes sure that the whole datagram went out. One that was not sent would otherwise pass
        // as one that was dropped.
        QCOMPARE(dropped.writeDatagram(datagram, kLoopback, port), qint64(datagram.size()));
        marker.writeDatagram(announcementFrom(fingerprint(9)), kLoopback, port);
        QVERIFY(waitForDatagram(marker));
        QCOMPARE(fingerprintsOf(a.peers()), QStringList{fingerprint(9)});
        // The single change is the marker joining, so the dropped datagram did not even cause a
        // signal for an unchanged list.
        QCOMPARE(changed.count(), 1);
        QVERIFY(!dropped.hasPendingDatagrams());
    }

    // At most 64 peers, each once by fingerprint however often and from wherever it announces; a changed
    // address, port or profile is news, a repeat is not; a goodbye makes room.
    void keepsAtMost64PeersByFingerprint() {
        QUdpSocket near;
        QUdpSocket moved;
        QVERIFY(near.bind(kLoopback, 0));
        QVERIFY(moved.bind(kOtherLoopback, 0));
        const quint16 port = freeUdpPort();
        LanDiscovery a(loopbackConfig(kFingerprintA, port, near.localPort()));
        QSignalSpy changed(&a, &LanDiscovery::peersChanged);
        QVERIFY(a.start());

        QStringList first64;
        // With a limit of 64 this sends fingerprints 0 to 69, six too many. They are marked as
        // answers, so the finder does not reply to them and near's queue stays small.
        for (int i = 0; i < kMaxPeers + 6; ++i) {
            near.writeDatagram(announcementFrom(fingerprint(i), QStringLiteral("p"), 5000, true), kLoopback,
                               port);
            if (i < kMaxPeers) {
                first64.append(fingerprint(i));
            }
        }
        // Fingerprint 0 is already listed, so its update has to work although the list is full. It
        // is also sent last, so seeing it applied shows that the 70 datagrams before it were
        // handled.
        const QByteArray update = announcementFrom(fingerprint(0), QStringLiteral("moved"), 6000, true);
        moved.writeDatagram(update, kLoopback, port);
        QTRY_VERIFY(!a.peers().isEmpty() && a.peers().constFirst().profile == QStringLiteral("moved"));
        // Fingerprint 0 keeps its first place after the update, and the six late ones are refused
        // instead of pushing out older peers.
        QCOMPARE(fingerprintsOf(a.peers()), first64);
        QCOMPARE(a.peers().constFirst().address, kOtherLoopback);
        QCOMPARE(a.peers().constFirst().port, quint16(6000));
        // 64 additions and one update make 65 signals. The six refused peers cause none.
        QCOMPARE(changed.count(), kMaxPeers + 1);

        moved.writeDatagram(update, kLoopback, port); // the same again: no news
        // Sent after the repeat, so once this goodbye has taken effect the repeat has been handled
        // as well, and the signal count below covers both.
        near.writeDatagram(announcementFrom(fingerprint(1), {}, 5000, true, true), kLoopback, port);
        QTRY_COMPARE(a.peers().size(), kMaxPeers - 1);
        QVERIFY(!fingerprintsOf(a.peers()).contains(fingerprint(1)));
        // 66 in total: the 65 from before and one for the goodbye. The repeated update added
        // nothing.
        QCOMPARE(changed.count(), kMaxPeers + 2);

        near.writeDatagram(announcementFrom(fingerprint(100), QStringLiteral("late"), 5000, true), kLoopback,
                           port);
        QTRY_COMPARE(a.peers().size(), kMaxPeers);
        // A new peer goes to the end of the list. It does not take the position that fingerprint 1
        // had.
        QCOMPARE(a.peers().constLast().fingerprint, fingerprint(100));
    }

    // Real broadcast: each copy runs with its default targets in a namespace of its own, joined by a
    // veth pair; the one started second is heard by broadcast and answered by unicast, and its goodbye
    // reaches the first. Both orders, so that broadcast works both ways.
    void findsPeersByBroadcastBetweenNamespaces() {
        if (::geteuid() != 0) {
            QSKIP("creating network namespaces needs root");
        }
        // Gives a number from 20 to 219 that depends on the process id, so test runs going on at
        // the same time seldom pick the same one. Process 12345, for example, gets 165.
        test::NamespacePair pair(::getpid() % 200 + 20, QStringLiteral("lmd"));
        const QString failure = pair.create();
        if (!failure.isEmpty()) {
            // A machine or container may forbid namespaces even to root, so a failed setup skips
            // the test and shows the reason.
            QSKIP(qPrintable(QStringLiteral("no network namespaces here: ") + failure));
        }
        const QString testPort = QString::number(kDiscoveryPort + 11);
        const QStringList fingerprints = {kFingerprintA, kFingerprintB};

        for (const int first : {0, 1}) {
            const int second = 1 - first;
            // Starts the probe program inside the namespace of the given side. The profile names
            // both the side and the round, for example "PictoriaApp1:side1 0", so that the
            // expected line below can be built from the same numbers.
            const auto probe = [&](QProcess& process, int side, const QString& until) {
                process.start(QStringLiteral("ip"),
                              {QStringLiteral("netns"), QStringLiteral("exec"), pair.name(side),
                               QStringLiteral(LAN_DISCOVERY_PROBE), testPort, fingerprints.at(side),
                               QStringLiteral("PictoriaApp1:side%1 %2").arg(side).arg(first),
                               QString::number(7000 + side), until, QStringLiteral("60")});
            };
            QProcess waiting;
            QProcess leaving;
            // This side runs until it hears a goodbye, the other until it has found a peer. The
            // second one's departure therefore ends the first.
            probe(waiting, first, QStringLiteral("bye"));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    waiting.waitForReadyRead(100);
                    // peek() leaves the output in the buffer, because the TARGET and LISTEN lines
                    // are parsed from it later. A process that has ended also stops the wait, and
                    // its exit code is checked further down.
                    return waiting.state() != QProcess::Running || waiting.peek(1 << 16).contains("READY\n");
                },
                30000));
            // Started after the first side has reported READY, so that its broadcast finds a
            // listener.
            probe(leaving, second, QStringLiteral("peer"));
            // waitForFinished() is false for a process that has already finished.
            for (QProcess* process : {&leaving, &waiting}) {
                QVERIFY(process->state() == QProcess::NotRunning || process->waitForFinished(90000));
            }
            const QString waitingOut = QString::fromUtf8(waiting.readAllStandardOutput());
            const QString leavingOut = QString::fromUtf8(leaving.readAllStandardOutput());
            const QString warnings =
                QString::fromUtf8(waiting.readAllStandardError() + leaving.readAllStandardError());
            const QString context = waitingOut + QStringLiteral("----\n") + leavingOut + warnings;
            QVERIFY2(waiting.exitCode() == 0 && leaving.exitCode() == 0, qPrintable(context));
            // The init() rule about Qt warnings cannot see into child processes, so here any text
            // on their error output counts as a failure.
            QVERIFY2(warnings.isEmpty(), qPrintable(context));

            for (const auto& [out, side] : {std::pair{waitingOut, first}, std::pair{leavingOut, second}}) {
                const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                QStringList targets;
                QStringList listening;
                for (const QString& line : lines) {
                    if (line.startsWith(QLatin1String("TARGET "))) {
                        // Both "TARGET " and "LISTEN " are seven characters long, so mid(7) leaves
                        // just the address.
                        targets.append(line.mid(7));
                    } else if (line.startsWith(QLatin1String("LISTEN "))) {
                        listening.append(line.mid(7));
                    }
                }
                // Compares the whole list: the broadcast address of the pair has to be the single
                // default target in the namespace.
                QCOMPARE(targets, QStringList{pair.broadcast()});
                // Tests for membership rather than equality, because the probe may listen on
                // further addresses, such as a link-local IPv6 one.
                QVERIFY2(listening.contains(pair.address(side)), qPrintable(out));
                const int other = 1 - side;
                // What this side must have printed about the other one. For side 0 in the first
                // round that is kFingerprintB, the address of side 1, port 7001 and
                // "PictoriaApp1:side1 0".
                const QString peerLine = QStringLiteral("PEER %1 %2 %3 PictoriaApp1:side%4 %5")
                                             .arg(fingerprints.at(other), pair.address(other))
                                             .arg(7000 + other)
                                             .arg(other)
                                             .arg(first);
                QVERIFY2(lines.contains(peerLine), qPrintable(peerLine + QStringLiteral("\n") + context));
            }
            // Checked for the waiting side alone, as the leaving one is the side that says
            // goodbye.
            QVERIFY2(waitingOut.contains(QStringLiteral("GONE ") + fingerprints.at(second)),
                     qPrintable(context));
        }
    }
};

// Provides a QCoreApplication, whose event loop the sockets need, without requiring a display.
QTEST_GUILESS_MAIN(LanDiscoveryTest)
#include "tst_landiscovery.moc"
