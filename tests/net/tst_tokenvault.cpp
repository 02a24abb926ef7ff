// Where sign-ins are kept: the keyring through SecretStore, never a file; old token files moved in once;
// without a keyring, for this run only. The last case uses the real keyring (with-keyring.sh).
#include "cloud/TokenVault.h"
#include "secrets/KeychainSecretStore.h"
#include "sharing/MemorySecretStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;
using namespace lumetra::cloud;

namespace {

// The checks return from this helper only, so on failure the case is marked failed but its caller
// goes on. The file is closed when the function ends, so a vault created afterwards sees the whole
// text.
void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
}

// Every file under folder whose bytes hold needle.
QStringList filesHolding(const QString& folder, const QByteArray& needle) {
    // A raw byte search that takes in hidden files and folders. Files that cannot be opened are
    // passed over, and encrypted or otherwise encoded text is not recognised, so an empty list
    // means that no readable file holds the needle as plain bytes.
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) {
            found.append(file.fileName());
        }
    }
    return found;
}

// In this ini format [General] adds no prefix, while other sections do: the entries are called
// "user", "Token/AccessToken" and "Token/RefreshToken", the names looked up after the move.
const QByteArray kOldFile = "[General]\nuser=someone\n\n[Token]\nAccessToken=a-old\nRefreshToken=r-old\n";

} // namespace

// Each case that needs a vault has its own data folder. A second vault on the same store and
// folder, called nextRun, stands for a restart of the program: what it can load was really kept,
// not just remembered by the first object.
class TokenVaultTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // These names are the link to sign-ins stored earlier; changing one would leave the old entry
    // or file unfound. Google's old file is picasa.ini, so file names cannot be derived from the
    // keys.
    void namesOfKeysAndOldFiles() {
        QCOMPARE(TokenVault::key(Service::Google), QStringLiteral("cloud/google"));
        QCOMPARE(TokenVault::key(Service::Flickr), QStringLiteral("cloud/flickr"));
        QCOMPARE(TokenVault::key(Service::Facebook), QStringLiteral("cloud/facebook"));
        QCOMPARE(TokenVault::key(Service::Dropbox), QStringLiteral("cloud/dropbox"));
        QCOMPARE(TokenVault::oldFileName(Service::Google), QStringLiteral("picasa.ini"));
        QCOMPARE(TokenVault::oldFileName(Service::Flickr), QStringLiteral("flickr.ini"));
        QCOMPARE(TokenVault::oldFileName(Service::Facebook), QStringLiteral("facebook.ini"));
        QCOMPARE(TokenVault::oldFileName(Service::Dropbox), QStringLiteral("dropbox.ini"));
    }

    void keyringKeepsTokens() {
        QTemporaryDir data;
        // With true the store counts as one that keeps its content; false gives the forgetting
        // store used in the next case.
        MemorySecretStore keyring(true);
        TokenVault vault(&keyring, data.path());
        QCOMPARE(vault.load(Service::Dropbox), std::nullopt);
        QVERIFY(vault.save(Service::Dropbox, QStringLiteral("{\"access_token\":\"a\"}")));
        QVERIFY(vault.remembered());
        QVERIFY(keyring.contains(QStringLiteral("cloud/dropbox")));

        TokenVault nextRun(&keyring, data.path());
        QCOMPARE(nextRun.load(Service::Dropbox), QStringLiteral("{\"access_token\":\"a\"}"));
        QCOMPARE(nextRun.load(Service::Google), std::nullopt);
        nextRun.clear(Service::Dropbox);
        QCOMPARE(nextRun.load(Service::Dropbox), std::nullopt);
        QCOMPARE(keyring.size(), 0);
        // Hidden entries count as well, so a dot file or a leftover temporary file would be
        // noticed.
        QVERIFY(QDir(data.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    void withoutKeyringOnlyThisRun_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("no store") << 0;
        QTest::newRow("store that forgets") << 1;
        QTest::newRow("keyring unavailable") << 2;
    }

    // Three ways to have no lasting store: a null pointer, a store that does not keep things, and
    // one that keeps them but is unavailable. The outcome must be the same for all: save() returns
    // false, yet the token stays usable until clear() or the end of the vault.
    void withoutKeyringOnlyThisRun() {
        QFETCH(int, kind);
        QTemporaryDir data;
        // Kind 1 gives a working store that forgets, kind 2 a keeping one that is switched off.
        // For kind 0 the store exists but is not handed over.
        MemorySecretStore store(kind == 2);
        store.setUnavailable(kind == 2);
        TokenVault vault(kind == 0 ? nullptr : &store, data.path());
        QVERIFY(!vault.save(Service::Google, QStringLiteral("secret-token")));
        QVERIFY(!vault.remembered());
        QCOMPARE(vault.load(Service::Google), QStringLiteral("secret-token"));
        // The store that forgets must not be given the token either, although it could take it.
        QCOMPARE(store.size(), 0);
        QVERIFY(QDir(data.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        vault.clear(Service::Google);
        QCOMPARE(vault.load(Service::Google), std::nullopt);

        // The token was cleared above, so this vault also shows that nothing comes back from the
        // store or the folder.
        TokenVault nextRun(kind == 0 ? nullptr : &store, data.path());
        QCOMPARE(nextRun.load(Service::Google), std::nullopt);
    }

    // A keyring that comes back later in the run takes the sign-in from then on.
    void keyringBackLaterTakesOver() {
        QTemporaryDir data;
        MemorySecretStore keyring(true);
        keyring.setUnavailable(true);
        TokenVault vault(&keyring, data.path());
        // Here t1 lives in the vault alone. The later save must both reach the keyring and replace
        // that copy, or load() would still return t1.
        QVERIFY(!vault.save(Service::Flickr, QStringLiteral("t1")));
        keyring.setUnavailable(false);
        QVERIFY(vault.save(Service::Flickr, QStringLiteral("t2")));
        QVERIFY(vault.remembered());
        QCOMPARE(vault.load(Service::Flickr), QStringLiteral("t2"));
        // Read from the store directly, since load() could be answering from the vault's own
        // memory.
        QCOMPARE(keyring.read(QStringLiteral("cloud/flickr")).value, QStringLiteral("t2"));
    }

    void oldTokenFileMovesIntoTheKeyring_data() {
        QTest::addColumn<int>("service");
        QTest::newRow("Google") << int(Service::Google);
        QTest::newRow("flickr") << int(Service::Flickr);
        QTest::newRow("Facebook") << int(Service::Facebook);
        QTest::newRow("Dropbox") << int(Service::Dropbox);
    }

    void oldTokenFileMovesIntoTheKeyring() {
        QFETCH(int, service);
        // The row carries the service as an int, which is turned back into the enum here.
        const auto which = Service(service);
        QTemporaryDir data;
        const QString oldFile = QDir(data.path()).filePath(TokenVault::oldFileName(which));
        writeText(oldFile, kOldFile);
        MemorySecretStore keyring(true);
        TokenVault vault(&keyring, data.path());

        // The first load() finds nothing in the keyring and takes the old file instead: its
        // entries become one JSON object, which is stored under the service's key, and then the
        // file is removed.
        const std::optional<QString> loaded = vault.load(which);
        QVERIFY(loaded);
        const QJsonObject fields = QJsonDocument::fromJson(loaded->toUtf8()).object();
        QCOMPARE(fields.value(QStringLiteral("Token/AccessToken")).toString(), QStringLiteral("a-old"));
        QCOMPARE(fields.value(QStringLiteral("Token/RefreshToken")).toString(), QStringLiteral("r-old"));
        QCOMPARE(fields.value(QStringLiteral("user")).toString(), QStringLiteral("someone"));
        QVERIFY(!QFile::exists(oldFile));
        // The stored text must be exactly what load() returned, so that this run and the next see
        // the same sign-in.
        QCOMPARE(keyring.read(TokenVault::key(which)).value, *loaded);
        QVERIFY(vault.remembered());

        TokenVault nextRun(&keyring, data.path());
        // The old file is gone by now, so this value can come only from the keyring.
        QCOMPARE(nextRun.load(which), loaded);
    }

    // Nowhere safe to move it: the file stays (deleting it would lose the sign-in) and nothing is written.
    void oldTokenFileStaysWithoutKeyring() {
        QTemporaryDir data;
        const QString oldFile = QDir(data.path()).filePath(QStringLiteral("dropbox.ini"));
        writeText(oldFile, kOldFile);
        MemorySecretStore keyring(true);
        keyring.setUnavailable(true);
        TokenVault vault(&keyring, data.path());
        // The sign-in still works for this run, read from the old file.
        QVERIFY(vault.load(Service::Dropbox));
        QVERIFY(!vault.remembered());
        QVERIFY(QFile::exists(oldFile));
        // The full listing, so a converted copy or a backup beside the old file would fail the
        // case.
        QCOMPARE(QDir(data.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("dropbox.ini")});
        QFile file(oldFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kOldFile);
    }

    void signOutForgetsAnOldFileToo() {
        QTemporaryDir data;
        const QString oldFile = QDir(data.path()).filePath(QStringLiteral("flickr.ini"));
        writeText(oldFile, kOldFile);
        // No store and no load() beforehand: clear() has to remove the file by itself, otherwise
        // the next load() would bring the sign-in back.
        TokenVault vault(nullptr, data.path());
        vault.clear(Service::Flickr);
        QVERIFY(!QFile::exists(oldFile));
        QCOMPARE(vault.load(Service::Flickr), std::nullopt);
    }

    // The desktop keyring for real: the token is read back in a new vault and is in no file of the data
    // folder (nor anywhere in the throw-away home, where the keyring keeps its own encrypted file).
    void realKeyringHoldsTheTokenAndNoFileDoes() {
        // Unless the variable is set to 1 the case is skipped, so a run without the script does
        // not touch the user's own keyring.
        if (qEnvironmentVariable("LUMETRA_KEYRING") != QLatin1String("1")) {
            QSKIP("no dbus-run-session or gnome-keyring-daemon: run through with-keyring.sh");
        }
        QTemporaryDir data;
        // Old and new tokens all contain MARKER, so one search covers the migrated sign-in as well
        // as the saved one.
        writeText(QDir(data.path()).filePath(QStringLiteral("picasa.ini")),
                  "[Token]\nAccessToken=a-old-MARKER-7f3c\nRefreshToken=r-old-MARKER-7f3c\n");
        KeychainSecretStore keyring(QStringLiteral("LumetraTest"));
        const QString token =
            QStringLiteral("{\"access_token\":\"a-MARKER-91be\",\"refresh_token\":\"r-MARKER-91be\"}");
        {
            // The block ends this vault before nextRun is made, so nothing held in its memory can
            // help the second one.
            TokenVault vault(&keyring, data.path());
            QVERIFY(vault.save(Service::Dropbox, token));
            QVERIFY(vault.remembered());
            const std::optional<QString> migrated = vault.load(Service::Google);
            QVERIFY(migrated && migrated->contains(QStringLiteral("a-old-MARKER-7f3c")));
        }
        TokenVault nextRun(&keyring, data.path());
        QCOMPARE(nextRun.load(Service::Dropbox), token);
        QVERIFY(nextRun.load(Service::Google)->contains(QStringLiteral("a-old-MARKER-7f3c")));
        QVERIFY(nextRun.remembered());

        // Searched before the clear() calls, while the keyring still holds the tokens; afterwards
        // a clean result would prove little.
        QCOMPARE(filesHolding(data.path(), "MARKER"), QStringList());
        QCOMPARE(filesHolding(QDir::homePath(), "MARKER"), QStringList());

        // Also leaves no test entries behind in the keyring.
        nextRun.clear(Service::Dropbox);
        nextRun.clear(Service::Google);
        // NotFound means that the keyring answered and has no such entry, which a failed read
        // would not show.
        QCOMPARE(keyring.read(TokenVault::key(Service::Dropbox)).status, SecretStore::Status::NotFound);
        QCOMPARE(nextRun.load(Service::Dropbox), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TokenVaultTest)
#include "tst_tokenvault.moc"
