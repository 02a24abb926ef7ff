/*
 * Tests the LAN pairing code through its public functions, with no network connection made.
 * Pairing codes and password proofs are recomputed with Qt's own hash classes, and certificates
 * are checked against the openssl tool, so the expected values do not come from the code under
 * test. The identity and peer tests work on files in temporary folders and reload them to see what
 * was really stored. The failure limiter gets its time from a variable in the test, so no test has
 * to wait.
 */
#include "CertificateFacts.h"
#include "app/IoError.h"
#include "lan/LanIdentity.h"
#include "lan/LanProtocol.h"
#include "lan/PairedPeers.h"
#include "sharing/MemorySecretStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;
using namespace lumetra::lan;

namespace {

// The first characters matter: kFpA starts with '0' and kFpB with 'a', so kFpA sorts before kFpB.
// The pairing code test relies on that order when it joins the two for its own digest.
const QString kFpA = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
const QString kFpB = QStringLiteral("a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90");
const QString kFpC = QStringLiteral("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff00");

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncating matters when a test overwrites a longer file: without it the old tail would stay
// behind the new bytes.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Qt Test runs the private slots as test functions. A slot whose name ends in _data is not a test
// itself but supplies the rows for the slot without that ending, which then runs once per row. The
// slots that touch files each make their own QTemporaryDir, so they do not depend on the order
// they run in.
class LanPairingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both sides compute the same six digits whichever fingerprint is theirs; computed here with Qt's
    // own SHA-256 as an independent check of the digits.
    void pairingCodeIsSymmetricSixDigits() {
        const QString code = pairingCode(kFpA, kFpB);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(code).hasMatch());
        QCOMPARE(pairingCode(kFpB, kFpA), code);
        // Letter case must not change the code, so a fingerprint shown in upper case leads to the
        // same digits.
        QCOMPARE(pairingCode(kFpA.toUpper(), kFpB), code);
        QVERIFY(pairingCode(kFpA, kFpC) != code);
        QVERIFY(pairingCode(kFpB, kFpC) != code);

        // The input is the text of both fingerprints, 128 hex characters, not the 64 bytes they
        // stand for.
        const QByteArray digest =
            QCryptographicHash::hash((kFpA + kFpB).toLatin1(), QCryptographicHash::Sha256);
        quint64 number = 0;
        for (int i = 0; i < 8; ++i) {
            // Reads the first eight digest bytes as one big-endian number. The cast to quint8 is
            // needed because char may be signed: a byte such as 0x80 would otherwise widen to a
            // negative value and set all the higher bits.
            number = (number << 8) | quint8(digest[i]);
        }
        // The remainder is padded to six places, so 1234 becomes "001234". Leading zeros are part
        // of the code.
        QCOMPARE(code, QStringLiteral("%1").arg(number % 1000000, 6, 10, QLatin1Char('0')));
    }

    // The rows are compared with a base proof for "2413", kFpA, kFpB and "00112233". All but
    // "sides swapped" change exactly one input, so a failing row names the input that was left out
    // of the proof. The swapped row shows that the roles of client and server count, unlike in the
    // pairing code.
    void proofDependsOnEveryInput_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QByteArray>("nonce");
        QTest::newRow("password") << QStringLiteral("2414") << kFpA << kFpB << QByteArray("00112233");
        QTest::newRow("client") << QStringLiteral("2413") << kFpC << kFpB << QByteArray("00112233");
        QTest::newRow("server") << QStringLiteral("2413") << kFpA << kFpC << QByteArray("00112233");
        QTest::newRow("nonce") << QStringLiteral("2413") << kFpA << kFpB << QByteArray("00112234");
        QTest::newRow("sides swapped") << QStringLiteral("2413") << kFpB << kFpA << QByteArray("00112233");
        QTest::newRow("empty password") << QString() << kFpA << kFpB << QByteArray("00112233");
    }
    void proofDependsOnEveryInput() {
        QFETCH(QString, password);
        QFETCH(QString, client);
        QFETCH(QString, server);
        QFETCH(QByteArray, nonce);
        const QByteArray base = passwordProof(QStringLiteral("2413"), kFpA, kFpB, "00112233");
        const QByteArray other = passwordProof(password, client, server, nonce);
        // SHA-256 gives 32 bytes, so the hex text has 64 characters, also for the empty password.
        QCOMPARE(other.size(), 64);
        QVERIFY(!proofsMatch(base, other));
        // The same inputs must give the same proof again, or the two sides could never agree.
        QVERIFY(proofsMatch(other, passwordProof(password, client, server, nonce)));
    }

    // The proof is HMAC-SHA256 as any other implementation computes it, and never holds the password.
    void proofIsStandardHmac() {
        const QByteArray proof = passwordProof(QStringLiteral("2413"), kFpA, kFpB, "c0ffee");
        // The password is the HMAC key. The message is client fingerprint, newline, server
        // fingerprint, newline, nonce. The nonce goes in as the text "c0ffee", not as the three
        // bytes it could be decoded to.
        const QByteArray expected =
            QMessageAuthenticationCode::hash(
                QString(kFpA + QLatin1Char('\n') + kFpB + QLatin1Char('\n')).toLatin1() + "c0ffee", "2413",
                QCryptographicHash::Sha256)
                .toHex();
        QCOMPARE(proof, expected);
        // The inputs are fixed, so this result is the same on every run. With other inputs the hex
        // text could contain these four digits by chance.
        QVERIFY(!proof.contains("2413"));
    }

    void proofsMatchOnlyWhenEqual() {
        const QByteArray proof = passwordProof(QStringLiteral("2413"), kFpA, kFpB, "00");
        QByteArray changed = proof;
        // Changes only the last of the 64 characters, and always to a different one, so a
        // comparison that stops early would be caught.
        changed[63] = changed[63] == 'a' ? 'b' : 'a';
        QVERIFY(proofsMatch(proof, QByteArray(proof)));
        QVERIFY(!proofsMatch(proof, changed));
        QVERIFY(!proofsMatch(proof, proof.left(63)));
        // Two empty proofs are equal as arrays but must not match, so a missing proof is never
        // accepted against another missing one.
        QVERIFY(!proofsMatch(QByteArray(), QByteArray()));
    }

    // Five failures within ten minutes refuse a key; they count per key and age out of the window.
    void limiterCountsPerKeyWithinTheWindow() {
        QDateTime now = QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC);
        // The clock captures now by reference, so moving the variable forward moves the limiter's
        // time. The window is 600000 ms.
        FailureLimiter limiter(5, 10 * 60 * 1000, [&now] { return now; });
        for (int i = 0; i < 3; ++i) {
            limiter.recordFailure(QStringLiteral("peer"));
        }
        // At 10:09 the three failures from 10:00 still count. The next one makes four, which is
        // allowed, and the one after it makes five, which is refused.
        now = now.addSecs(9 * 60);
        limiter.recordFailure(QStringLiteral("peer"));
        QVERIFY(!limiter.refused(QStringLiteral("peer")));
        limiter.recordFailure(QStringLiteral("peer"));
        QVERIFY(limiter.refused(QStringLiteral("peer")));
        QVERIFY(!limiter.refused(QStringLiteral("other")));
        // The first three age out: two left.
        now = now.addSecs(60 + 1);
        // It is now 10:10:01. The failures from 10:00 are 601 seconds old and outside the 600
        // second window, while the two from 10:09 remain. Three more bring the count back to five.
        QVERIFY(!limiter.refused(QStringLiteral("peer")));
        for (int i = 0; i < 3; ++i) {
            limiter.recordFailure(QStringLiteral("peer"));
        }
        QVERIFY(limiter.refused(QStringLiteral("peer")));
        limiter.recordSuccess(QStringLiteral("peer"));
        QVERIFY(!limiter.refused(QStringLiteral("peer")));
    }

    // The fingerprint is the one the openssl tool shows for the certificate.
    void fingerprintMatchesOpenssl() {
        QTemporaryDir folder;
        const Identity identity = createIdentity(QStringLiteral("Test"));
        const QString pem = folder.filePath(QStringLiteral("cert.pem"));
        writeAll(pem, identity.certificate.toPem());
        // Colons are removed and letters lowered to get the form Identity uses: 64 lower-case hex
        // characters.
        const QString expected = test::opensslFingerprint(pem).remove(QLatin1Char(':')).toLower();
        QCOMPARE(expected.size(), 64);
        QCOMPARE(identity.fingerprint, expected);
        // The fingerprint is taken over the DER bytes, so the PEM wrapping of the file has no
        // influence on it.
        QCOMPARE(certificateFingerprint(identity.certificate.toDer()), expected);
    }

    // A P-256 key, a self-signed SHA-256 certificate for that very key, valid for years, a fresh serial.
    void createdIdentityIsSelfSignedP256() {
        QTemporaryDir folder;
        const Identity identity = createIdentity(QStringLiteral("Lumetra LAN"));
        QVERIFY(!identity.isNull());
        QCOMPARE(identity.privateKey.algorithm(), QSsl::Ec);
        QCOMPARE(identity.privateKey.length(), 256);
        QVERIFY(identity.certificate.isSelfSigned());
        QVERIFY(identity.certificate.expiryDate() > QDateTime::currentDateTimeUtc().addYears(2));
        // A start date in the future would make a peer that checks dates reject a new certificate
        // as not yet valid.
        QVERIFY(identity.certificate.effectiveDate() <= QDateTime::currentDateTimeUtc());

        const QString cert = folder.filePath(QStringLiteral("cert.pem"));
        const QString key = folder.filePath(QStringLiteral("key.pem"));
        writeAll(cert, identity.certificate.toPem());
        writeAll(key, identity.privateKey.toPem());
        const QByteArray text =
            test::opensslOutput(QStringLiteral("openssl x509 -in '%1' -noout -text").arg(cert));
        QVERIFY(text.contains("ecdsa-with-SHA256"));
        // The curve goes by two names, prime256v1 and P-256, and either one in the text is enough.
        QVERIFY(text.contains("prime256v1") || text.contains("P-256"));
        const QByteArray certKey =
            test::opensslOutput(QStringLiteral("openssl x509 -in '%1' -noout -pubkey").arg(cert));
        const QByteArray ownKey =
            test::opensslOutput(QStringLiteral("openssl pkey -in '%1' -pubout").arg(key));
        // Checked before the comparison because two failed openssl calls could both return nothing
        // and would then compare as equal.
        QVERIFY(certKey.startsWith("-----BEGIN PUBLIC KEY-----"));
        QCOMPARE(ownKey, certKey);

        const Identity other = createIdentity(QStringLiteral("Lumetra LAN"));
        QVERIFY(other.fingerprint != identity.fingerprint);
        QVERIFY(other.certificate.serialNumber() != identity.certificate.serialNumber());
    }

    // Made once, then loaded; the key lives in the secret store only; a lost or foreign key, or a damaged
    // certificate, gives a new identity.
    void identityIsKeptAndReplacedWhenItsKeyIsGone() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("LanIdentity.pem"));
        MemorySecretStore secrets(true);
        const Identity first = loadOrCreateIdentity(secrets, file);
        QVERIFY(!first.isNull());
        QVERIFY(secrets.contains(kIdentityKeyName));
        QVERIFY(!readAll(file).contains("PRIVATE KEY"));
        QCOMPARE(loadOrCreateIdentity(secrets, file).fingerprint, first.fingerprint);

        secrets.remove(kIdentityKeyName);
        const Identity second = loadOrCreateIdentity(secrets, file);
        QVERIFY(second.fingerprint != first.fingerprint);
        // The replacement must also have reached the disk: the certificate in the file has to be
        // the second one.
        QCOMPARE(QSslCertificate(readAll(file)).digest(QCryptographicHash::Sha256).toHex(),
                 second.fingerprint.toLatin1());

        // Stores a valid key that belongs to another certificate. Finding and parsing a key is
        // therefore not enough; loading has to notice that it does not fit the certificate on
        // disk.
        secrets.write(kIdentityKeyName,
                      QString::fromLatin1(createIdentity(QStringLiteral("x")).privateKey.toPem()));
        const Identity third = loadOrCreateIdentity(secrets, file);
        QVERIFY(third.fingerprint != second.fingerprint);
        QCOMPARE(loadOrCreateIdentity(secrets, file).fingerprint, third.fingerprint);

        // The PEM markers are intact and the matching key is still stored, so only the certificate
        // body is at fault here.
        writeAll(file, "-----BEGIN CERTIFICATE-----\ngarbage\n-----END CERTIFICATE-----\n");
        const Identity fourth = loadOrCreateIdentity(secrets, file);
        QVERIFY(!fourth.isNull());
        QVERIFY(fourth.fingerprint != third.fingerprint);
    }

    // A keyring that cannot be reached may still hold the key: the identity on disk stays for later.
    void unreachableKeyringKeepsTheStoredIdentity() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("LanIdentity.pem"));
        MemorySecretStore secrets(true);
        const Identity kept = loadOrCreateIdentity(secrets, file);
        const QByteArray certificate = readAll(file);
        secrets.setUnavailable(true);
        // Unlike a removed key, an unavailable store does not prove that the key is gone. The
        // caller gets a working identity for now, but the file must stay byte for byte the same,
        // or the kept key would no longer fit it.
        const Identity passing = loadOrCreateIdentity(secrets, file);
        QVERIFY(!passing.isNull());
        QVERIFY(passing.fingerprint != kept.fingerprint);
        QCOMPARE(readAll(file), certificate);
        secrets.setUnavailable(false);
        QCOMPARE(loadOrCreateIdentity(secrets, file).fingerprint, kept.fingerprint);
    }

    void pairedPeersRoundTrip() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("LanPairedPeers.json"));
        PairedPeers peers(file);
        // No file exists yet, and loading then gives an empty list rather than an error.
        peers.load();
        QVERIFY(peers.peers().isEmpty());
        peers.add(kFpA, QStringLiteral("PictoriaApp1:Ann 7"));
        peers.add(kFpB, QStringLiteral("PictoriaApp1:Carl 99"));

        // A second object reads the file without any save call on the first, so add has to write
        // at once. The same holds for remove further down.
        PairedPeers again(file);
        again.load();
        QCOMPARE(again.peers().size(), 2);
        QVERIFY(again.isPaired(kFpA));
        QVERIFY(again.isPaired(kFpB));
        QVERIFY(!again.isPaired(kFpC));
        QCOMPARE(again.peers().at(1).profile, QStringLiteral("PictoriaApp1:Carl 99"));
        QVERIFY(again.peers().at(0).pairedAt.isValid());
        // A change is reported only for a profile that is already paired under another
        // fingerprint. The same fingerprint, or a profile never paired, gives false.
        QVERIFY(again.identityChanged(QStringLiteral("PictoriaApp1:Ann 7"), kFpC));
        QVERIFY(!again.identityChanged(QStringLiteral("PictoriaApp1:Ann 7"), kFpA));
        QVERIFY(!again.identityChanged(QStringLiteral("PictoriaApp1:Dora 1"), kFpC));

        // Pairing the profile again under the new certificate replaces the old one.
        again.add(kFpC, QStringLiteral("PictoriaApp1:Ann 7"));
        again.remove(kFpB);
        PairedPeers third(file);
        third.load();
        // Ann's entry moved from kFpA to kFpC and Carl's was removed, so one is left. Had add
        // appended instead of replacing by profile, kFpA would still be paired.
        QCOMPARE(third.peers().size(), 1);
        QVERIFY(third.isPaired(kFpC));
        QVERIFY(!third.isPaired(kFpA));
    }

    void damagedPairedPeersFileIsEmpty_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("peers: everybody");
        QTest::newRow("cut off") << QByteArray("{\"peers\":[{\"fingerprint\":\"");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("peers not a list") << QByteArray("{\"peers\":\"x\"}");
        // The first entry is well formed and only the second is bad, yet the test expects no peers
        // at all: one bad entry voids the whole list.
        QTest::newRow("bad fingerprint")
            << QByteArray("{\"peers\":[{\"fingerprint\":\"" + kFpA.toLatin1() +
                          "\",\"profile\":\"a\"},{\"fingerprint\":\"xyz\",\"profile\":\"b\"}]}");
        // The explicit length is needed because the first byte is zero and would otherwise end the
        // string at once, leaving an empty array.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3);
    }
    void damagedPairedPeersFileIsEmpty() {
        QFETCH(QByteArray, content);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("LanPairedPeers.json"));
        writeAll(file, content);
        PairedPeers peers(file);
        peers.load();
        QVERIFY(peers.peers().isEmpty());
        QVERIFY(!peers.isPaired(kFpA));
        peers.add(kFpB, QStringLiteral("b")); // the user pairs again: the file is whole once more
        PairedPeers again(file);
        again.load();
        QCOMPARE(again.peers().size(), 1);
    }

    void unwritablePairedPeersFileThrowsButHoldsForTheRun() {
        QTemporaryDir folder;
        // The folder "missing" is never created, so the file cannot be opened for writing.
        PairedPeers peers(folder.filePath(QStringLiteral("missing/LanPairedPeers.json")));
        QVERIFY_THROWS_EXCEPTION(IoError, peers.add(kFpA, QStringLiteral("a")));
        // The peer must be in memory although add threw, so the failed write must not undo or skip
        // the change to the list.
        QVERIFY(peers.isPaired(kFpA));
    }
};

// Runs the tests under QCoreApplication, so no display is needed. The moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(LanPairingTest)
#include "tst_lanpairing.moc"
