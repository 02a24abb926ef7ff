// The Dropbox client against the local Dropbox stand-in (tests/support/cloudmock/dropbox.py): sign-in
// with stored tokens, refresh and the browser; listings over several pages; names outside ASCII; uploads
// whole and in a session; downloads into a file and into memory; folders; Dropbox's error texts.

#include "CloudMock.h"
#include "FullDisk.h"

#include "cloud/CloudThread.h"
#include "cloud/DropboxClient.h"
#include "cloud/OAuth2Flow.h"
#include "cloud/TokenVault.h"
#include "sharing/MemorySecretStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace lumetra;
using namespace lumetra::cloud;

namespace {

// Draws a gradient with a fine XOR texture and encodes it as JPEG at quality 90. At width 40,
// column 20 gets red 20 * 255 / 40 = 127. JPEG loses detail, so tests compare the encoded bytes
// and not the pixels.
QByteArray jpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xFF));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Bytes that differ all through, so a piece sent twice or skipped shows.
QByteArray pattern(qsizetype size, int seed) {
    // The memory starts unset, which is fine because the loop below writes each byte.
    QByteArray bytes(size, Qt::Uninitialized);
    // The seed changes the starting state, so tests with different seeds work on different data,
    // while the same seed gives the same bytes in each run.
    quint32 state = 2166136261u ^ static_cast<quint32>(seed);
    for (auto& byte : bytes) {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on any
        // platform. The top byte is used because the low bits of such a generator repeat after a
        // short period.
        state = state * 16777619u + 0x9E3779B9u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

} // namespace

// Runs a DropboxClient against a local server and checks three sides of each operation: the
// signals, the requests the server recorded, and the files left behind. The server process is
// shared by the tests and reset before each one, while the client, token vault, secret store and
// folder are built anew. A test usually stores issued tokens, signs in, places files on the server
// through control calls, starts an operation and waits in the event loop. Spies must be set up
// before the call they watch, and cleared before they are used for a second answer.
class DropboxClientTest : public QObject {
    Q_OBJECT

private:
    // Started once in initTestCase; init resets its state, so call counts in a test begin at zero.
    test::CloudMock mock_{{QStringLiteral("dropbox")}};
    std::unique_ptr<MemorySecretStore> secrets_;
    // Holds a plain pointer to secrets_, and the client holds one to the vault. The order of these
    // members lets each user be destroyed before what it points to.
    std::unique_ptr<TokenVault> vault_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<DropboxClient> client_;
    // Watches the current client for the whole test, so that the helpers below can see a failure
    // without a spy of their own.
    std::unique_ptr<QSignalSpy> failed_;

    // Needs vault_ to exist, as the setup carries its raw pointer. The spy on failures is renewed
    // with the client, because a spy stays bound to the object it was made for.
    void makeClient() {
        ClientSetup setup;
        setup.key = QStringLiteral("dropboxtestkey1");
        setup.tokens = vault_.get();
        setup.redirectPort = 0;
        client_ = std::make_unique<DropboxClient>(setup);
        failed_ = std::make_unique<QSignalSpy>(client_.get(), &CloudClient::failed);
    }

    // Meant for the message of a failed check: "no answer" tells a timeout from a failure that
    // Dropbox or the client reported. It leaves the failure in the spy.
    QString lastFailure() const {
        if (!failed_ || failed_->isEmpty()) {
            return QStringLiteral("no answer");
        }
        return failed_->last().at(1).value<Failure>().message;
    }

    // Waits for the wanted signal or a failure; true when the wanted one came.
    bool await(QSignalSpy& wanted) {
        // Counts the failures already there, so an old one does not end this wait. The wanted spy
        // is different: an entry it already holds makes the wait succeed at once, so a reused spy
        // must be cleared first.
        const qsizetype failures = failed_->size();
        (void)QTest::qWaitFor([&] { return !wanted.isEmpty() || failed_->size() > failures; }, 20000);
        return !wanted.isEmpty();
    }

    // Takes the failure out of the spy, so a second call in the same test waits for the next one.
    // After 20 seconds without a failure it returns a default one, which the callers' checks on
    // the text then reject.
    Failure awaitFailure() {
        (void)QTest::qWaitFor([&] { return !failed_->isEmpty(); }, 20000);
        return failed_->isEmpty() ? Failure{} : failed_->takeLast().at(1).value<Failure>();
    }

    // Puts tokens where the client's signIn() looks for them. A key absent from the JSON becomes
    // an empty token.
    void storeTokens(QJsonObject issued) {
        OAuthTokens tokens;
        tokens.accessToken = issued.value(u"access_token").toString();
        tokens.refreshToken = issued.value(u"refresh_token").toString();
        vault_->save(Service::Dropbox, tokens.toJson());
    }

    // The usual first step of a test. It gives the client a fresh access token, so sign-in needs
    // neither a refresh nor a browser. A failure does not shorten the wait: the result is then
    // false after 20 seconds.
    bool signInWithStoredTokens() {
        storeTokens(mock_.issueTokens());
        QSignalSpy signedIn(client_.get(), &CloudClient::signedIn);
        client_->signIn();
        (void)QTest::qWaitFor([&] { return !signedIn.isEmpty(); }, 20000);
        return !signedIn.isEmpty();
    }

    // Places a file directly on the server, bypassing the client under test. The bytes go as
    // base64 because JSON cannot carry raw binary.
    void put(const QString& path, const QByteArray& bytes, const QString& clientModified = {}) {
        QJsonObject file{{QStringLiteral("path"), path},
                         {QStringLiteral("base64"), QString::fromLatin1(bytes.toBase64())}};
        // Left out when empty, so the server does not receive an empty string as a date.
        if (!clientModified.isEmpty()) {
            file.insert(QStringLiteral("client_modified"), clientModified);
        }
        mock_.control(QStringLiteral("dropbox/put"), file);
    }

    // Reads the stored bytes back without the client, so an upload is checked independently of its
    // download code. An answer without content gives an empty array.
    QByteArray remoteFile(const QString& path) {
        const QJsonObject answer =
            mock_.control(QStringLiteral("dropbox/file"), {{QStringLiteral("path"), path}}).object();
        return QByteArray::fromBase64(answer.value(u"base64").toString().toLatin1());
    }

    // Collects the JSON arguments of the calls to one endpoint, in the order the server lists
    // them. The name must match exactly and has no "/2/" prefix, unlike the paths given to
    // callsTo. Callers that take last() rely on at least one such call having been made.
    QList<QJsonObject> argsOf(const QString& endpoint) {
        QList<QJsonObject> found;
        for (const auto& call : mock_.control(QStringLiteral("dropbox/args")).array()) {
            if (call.toObject().value(u"endpoint").toString() == endpoint) {
                found.append(call.toObject().value(u"arg").toObject());
            }
        }
        return found;
    }

    // Returns an empty path when the file cannot be opened or fully handed over. The QFile closes
    // as the function ends, so the caller gets a path whose contents are flushed.
    QString writeLocal(const QString& name, const QByteArray& bytes) {
        const QString path = folder_->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            return {};
        }
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        // Comes before the first spy, which has to store values of these types as QVariants.
        registerCloudTypes();
        const QString why = mock_.start();
        if (!why.isEmpty()) {
            // Failing here keeps the tests from running against a server that is not there.
            QFAIL(qPrintable(why));
        }
    }

    // Builds from the bottom up: the vault needs the store and the folder, and the client needs
    // the vault. The server is reset first, so no tokens, files, prepared failures or call counts
    // of the previous test remain.
    void init() {
        mock_.control(QStringLiteral("reset"));
        secrets_ = std::make_unique<MemorySecretStore>(true);
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        vault_ = std::make_unique<TokenVault>(secrets_.get(), folder_->path());
        makeClient();
    }

    // Undoes init from the top down, so the client never outlives the vault it points to, nor the
    // vault its store.
    void cleanup() {
        failed_.reset();
        client_.reset();
        vault_.reset();
        secrets_.reset();
        folder_.reset();
    }

    void storedTokensNeedNoBrowser() {
        QSignalSpy browser(client_.get(), &CloudClient::browserNeeded);
        QSignalSpy signedIn(client_.get(), &CloudClient::signedIn);
        storeTokens(mock_.issueTokens());
        client_->signIn();
        QVERIFY2(await(signedIn), qPrintable(lastFailure()));
        QCOMPARE(signedIn.first().at(0).toBool(), true); // from the stored tokens
        QCOMPARE(signedIn.first().at(1).toBool(), true); // kept in the keyring
        QCOMPARE(browser.size(), 0);
        // One authorized call is enough to prove the stored token good; no request to the token
        // endpoint means that no refresh took place.
        QCOMPARE(mock_.callsTo(QStringLiteral("/2/users/get_space_usage")).size(), 1);
        QCOMPARE(mock_.callsTo(QStringLiteral("/oauth2/token")).size(), 0);
    }

    // Dropbox's access tokens last four hours: a refused one is refreshed once, at sign-in and in a call.
    void expiredAccessTokenIsRefreshedOnce() {
        QSignalSpy browser(client_.get(), &CloudClient::browserNeeded);
        QSignalSpy signedIn(client_.get(), &CloudClient::signedIn);
        // The tokens are stored first and then expired on the server, so the client finds a token
        // that looks usable and learns otherwise from the refusal.
        storeTokens(mock_.issueTokens());
        mock_.control(QStringLiteral("expire"));
        client_->signIn();
        QVERIFY2(await(signedIn), qPrintable(lastFailure()));
        QCOMPARE(signedIn.first().at(0).toBool(), true);
        QCOMPARE(browser.size(), 0);
        QCOMPARE(mock_.callsTo(QStringLiteral("/oauth2/token")).size(), 1);
        // The first call is refused, the second repeats it with the refreshed token.
        QCOMPARE(mock_.callsTo(QStringLiteral("/2/users/get_space_usage")).size(), 2);

        // The refreshed token was kept, with the refresh token the answer did not repeat.
        const auto kept = OAuthTokens::fromJson(vault_->load(Service::Dropbox).value_or(QString()));
        QVERIFY(!kept.accessToken.isEmpty());
        QVERIFY(!kept.refreshToken.isEmpty());

        // Gives the server one folder and one file: one album in the listing, two entries in the
        // tree below.
        put(QStringLiteral("/Trip/a.jpg"), "a");
        mock_.control(QStringLiteral("expire"));
        QSignalSpy albums(client_.get(), &CloudClient::albumsListed);
        client_->listAlbums(7);
        QVERIFY2(await(albums), qPrintable(lastFailure()));
        QCOMPARE(albums.first().at(0).value<Request>(), Request(7));
        QCOMPARE(albums.first().at(1).value<QList<Album>>().size(), 1);
        // The counts are totals since the reset: the refresh at sign-in plus this one. The listing
        // likewise was called twice, once refused and once repeated.
        QCOMPARE(mock_.callsTo(QStringLiteral("/oauth2/token")).size(), 2);
        QCOMPARE(mock_.callsTo(QStringLiteral("/2/files/list_folder")).size(), 2);

        // Two calls refused together wait for one refresh.
        mock_.control(QStringLiteral("expire"));
        albums.clear();
        QSignalSpy tree(client_.get(), &DropboxClient::treeListed);
        // Both calls are made before the event loop runs again, so neither can profit from a
        // refresh that the other has finished.
        client_->listAlbums(8);
        client_->listTree(9);
        QVERIFY2(await(albums), qPrintable(lastFailure()));
        QVERIFY2(await(tree), qPrintable(lastFailure()));
        QCOMPARE(tree.first().at(1).value<QList<DriveEntry>>().size(), 2);
        // Just one more than before; a refresh for each refused call would make it four.
        QCOMPARE(mock_.callsTo(QStringLiteral("/oauth2/token")).size(), 3);
    }

    void refusedRefreshOpensTheBrowser() {
        QSignalSpy browser(client_.get(), &CloudClient::browserNeeded);
        QSignalSpy signedIn(client_.get(), &CloudClient::signedIn);
        // The server never issued these tokens, so it refuses the access token and then the
        // refresh token as well.
        storeTokens({{QStringLiteral("access_token"), QStringLiteral("a-gone")},
                     {QStringLiteral("refresh_token"), QStringLiteral("r-gone")}});
        client_->signIn();
        (void)QTest::qWaitFor([&] { return !browser.isEmpty(); }, 20000);
        QCOMPARE(browser.size(), 1);
        QCOMPARE(signedIn.size(), 0);
        // A refused refresh is not tried again; the browser is the next step.
        QCOMPARE(mock_.callsTo(QStringLiteral("/oauth2/token")).size(), 1);
        // The sign-in is still waiting for the browser at this point, so it is ended before
        // cleanup destroys the client.
        client_->cancelSignIn();
    }

    void browserSignIn() {
        QSignalSpy browser(client_.get(), &CloudClient::browserNeeded);
        QSignalSpy signedIn(client_.get(), &CloudClient::signedIn);
        // Nothing was stored in the vault for this test, so sign-in has to go to the browser
        // straight away.
        client_->signIn();
        (void)QTest::qWaitFor([&] { return !browser.isEmpty(); }, 20000);
        QCOMPARE(browser.size(), 1);
        const QUrl address = browser.first().at(0).toUrl();
        const QUrlQuery query(address);
        QCOMPARE(query.queryItemValue(QStringLiteral("token_access_type")), QStringLiteral("offline"));
        QCOMPARE(query.queryItemValue(QStringLiteral("client_id")), QStringLiteral("dropboxtestkey1"));
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        const QStringList scopes =
            query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded).split(u' ');
        // Compared as sets because the order of scopes has no meaning; a missing or an additional
        // permission still fails the check.
        QCOMPARE(QSet<QString>(scopes.begin(), scopes.end()),
                 (QSet<QString>{QStringLiteral("files.metadata.read"), QStringLiteral("files.content.read"),
                                QStringLiteral("files.content.write")}));
        // The local server carries the real host name as part of its path, so the end of the path
        // shows which Dropbox address would be opened.
        QVERIFY(address.path().endsWith(QStringLiteral("/www.dropbox.com/oauth2/authorize")));

        // Plays the part of the user's browser: it opens the address and follows the sign-in to
        // its end.
        QCOMPARE(mock_.browse(address), 200);
        QVERIFY2(await(signedIn), qPrintable(lastFailure()));
        // False because these tokens came from the browser and not from the vault.
        QCOMPARE(signedIn.first().at(0).toBool(), false);
        // The stand-in grants a refresh token only to a sign-in that asked for offline access (PKCE
        // checked at the token exchange).
        const auto kept = OAuthTokens::fromJson(vault_->load(Service::Dropbox).value_or(QString()));
        QVERIFY(!kept.refreshToken.isEmpty());

        QSignalSpy tree(client_.get(), &DropboxClient::treeListed);
        // A call that needs authorization shows that the new access token works, not merely that
        // it was stored.
        client_->listTree(1);
        QVERIFY2(await(tree), qPrintable(lastFailure()));
    }

    // More entries than one page, with a name outside ASCII in every kind of call.
    void treeAlbumsAndPhotosPageThrough() {
        QVERIFY(signInWithStoredTokens());
        const QString accented = QStringLiteral("Café 日本 \U0001F305.jpg"); // and one beyond 16 bits
        const QByteArray picture = jpeg(40, 30);
        put(QStringLiteral("/Photos/") + accented, picture, QStringLiteral("2021-06-01T10:20:30Z"));
        put(QStringLiteral("/Photos/a.jpg"), "a-bytes");
        put(QStringLiteral("/Photos/b.png"), "b");
        put(QStringLiteral("/Photos/clip.mp4"), "v");
        put(QStringLiteral("/Photos/Sub/c.jpg"), "c");
        put(QStringLiteral("/Docs/x.txt"), "x");
        put(QStringLiteral("/top.jpg"), "t");
        // With 3 entries to a page, the 10 entries take four pages: one list_folder call and three
        // to continue.
        mock_.control(QStringLiteral("dropbox/page"), {{QStringLiteral("size"), 3}});

        QSignalSpy tree(client_.get(), &DropboxClient::treeListed);
        client_->listTree(3);
        QVERIFY2(await(tree), qPrintable(lastFailure()));
        const auto entries = tree.first().at(1).value<QList<DriveEntry>>();
        // Asks the server for its own count, so the client's list is measured against what is
        // really there.
        const int remote = mock_.control(QStringLiteral("dropbox/tree")).array().size();
        QCOMPARE(remote, 10); // 7 files, 3 folders
        QCOMPARE(entries.size(), remote);
        QVERIFY(mock_.callsTo(QStringLiteral("/2/files/list_folder/continue")).size() >= 3);
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const DriveEntry& e) { return e.name == accented; });
        QVERIFY(found != entries.end());
        QCOMPARE(found->path, QStringLiteral("/Photos/") + accented);
        QVERIFY(!found->folder);
        QCOMPARE(found->size, picture.size());
        // The created time is the client_modified given at the upload, read as UTC.
        QCOMPARE(found->created, QDateTime(QDate(2021, 6, 1), QTime(10, 20, 30), Qt::UTC));
        QVERIFY(found->modified.isValid());
        QCOMPARE(std::count_if(entries.begin(), entries.end(), [](const DriveEntry& e) { return e.folder; }),
                 3);

        QSignalSpy albums(client_.get(), &CloudClient::albumsListed);
        client_->listAlbums(4);
        QVERIFY2(await(albums), qPrintable(lastFailure()));
        QStringList titles;
        for (const auto& album : albums.first().at(1).value<QList<Album>>()) {
            titles << album.title + u'=' + album.id;
        }
        // Albums are the folders at the top level: neither the nested Sub nor the file top.jpg
        // appears.
        QCOMPARE(titles, (QStringList{QStringLiteral("Docs=/Docs"), QStringLiteral("Photos=/Photos")}));

        QSignalSpy photos(client_.get(), &CloudClient::photosListed);
        Album folder;
        folder.id = QStringLiteral("/Photos");
        client_->listPhotos(5, folder);
        QVERIFY2(await(photos), qPrintable(lastFailure()));
        const auto listed = photos.first().at(1).value<QList<Photo>>();
        QStringList names;
        for (const auto& photo : listed) {
            names << photo.name + (photo.video ? QStringLiteral(" (video)") : QString());
        }
        // The order ignores case: sorting by character code would put the capital C before
        // "a.jpg". The listing stays in the folder itself, so Sub/c.jpg is missing, and the clip
        // is marked as a video.
        QCOMPARE(names, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.png"), accented,
                                     QStringLiteral("clip.mp4 (video)")}));

        // The name travels in the Dropbox-API-Arg header, escaped to ASCII, and comes back whole.
        QSignalSpy fetched(client_.get(), &CloudClient::pictureFetched);
        // Index 2 is the accented name, by the order just checked.
        const Photo accentedPhoto = listed.at(2);
        client_->fetchPicture(6, accentedPhoto);
        QVERIFY2(await(fetched), qPrintable(lastFailure()));
        // Identical bytes show that the original is fetched, not a preview or a re-encoded
        // picture.
        QCOMPARE(fetched.first().at(1).toByteArray(), picture);
        QCOMPARE(fetched.first().at(2).toString(), QStringLiteral("image/jpeg"));
        QCOMPARE(argsOf(QStringLiteral("files/download")).last().value(u"path").toString(),
                 QStringLiteral("/Photos/") + accented);
    }

    // Mode add with autorename: an existing file of that name stays, the new one gets "pic (1).jpg".
    void uploadKeepsTheExistingFile() {
        QVERIFY(signInWithStoredTokens());
        put(QStringLiteral("/Album/pic.jpg"), "theirs");
        const QByteArray ours = jpeg(64, 48);
        const QString file = writeLocal(QStringLiteral("local.jpg"), ours);
        QSignalSpy uploaded(client_.get(), &CloudClient::photoUploaded);
        QSignalSpy progress(client_.get(), &CloudClient::progress);
        // The local file is called local.jpg, so the name asked for here must win over the file's
        // own.
        Upload upload;
        upload.file = file;
        upload.name = QStringLiteral("pic.jpg");
        upload.albumId = QStringLiteral("/Album");
        client_->uploadPhoto(11, upload);
        QVERIFY2(await(uploaded), qPrintable(lastFailure()));
        const Photo photo = uploaded.first().at(1).value<Photo>();
        // The photo's id is its path, taken from Dropbox's answer and so with the new name. Later
        // calls would otherwise reach the other file.
        QCOMPARE(photo.id, QStringLiteral("/Album/pic (1).jpg"));
        QCOMPARE(photo.name, QStringLiteral("pic (1).jpg"));
        QCOMPARE(remoteFile(QStringLiteral("/Album/pic.jpg")), QByteArray("theirs"));
        QCOMPARE(remoteFile(photo.id), ours);
        const QJsonObject arg = argsOf(QStringLiteral("files/upload")).last();
        // The client asks for the plain name; the "(1)" is added on the server, which avoids a
        // separate look for a free name.
        QCOMPARE(arg.value(u"path").toString(), QStringLiteral("/Album/pic.jpg"));
        QCOMPARE(arg.value(u"mode").toString(), QStringLiteral("add"));
        QCOMPARE(arg.value(u"autorename").toBool(), true);
        QCOMPARE(arg.value(u"mute").toBool(), false);
        QVERIFY(!progress.isEmpty());
        // The second argument is the bytes done and the third the total; both must end at the full
        // size.
        QCOMPARE(progress.last().at(1).toLongLong(), ours.size());
        QCOMPARE(progress.last().at(2).toLongLong(), ours.size());

        // No name given: the file's own, into the top folder.
        uploaded.clear();
        upload.name.clear();
        upload.albumId.clear();
        client_->uploadPhoto(12, upload);
        QVERIFY2(await(uploaded), qPrintable(lastFailure()));
        QCOMPARE(uploaded.first().at(1).value<Photo>().id, QStringLiteral("/local.jpg"));

        // An answer without the new file's metadata is no success.
        mock_.control(QStringLiteral("fail"), {{QStringLiteral("path"), QStringLiteral("files/upload$")},
                                               {QStringLiteral("status"), 200},
                                               {QStringLiteral("body"), QJsonObject{}}});
        uploaded.clear();
        client_->uploadPhoto(14, upload);
        // The prepared answer has status 200 and an empty object, so the HTTP status alone must
        // not count as success. Its pattern ends right after "upload", which keeps it off the
        // upload_session calls.
        QCOMPARE(awaitFailure().message, QStringLiteral("Dropbox did not confirm the upload."));
        QCOMPARE(uploaded.size(), 0);

        // A name with "/" would put the file elsewhere: refused before anything is sent.
        upload.name = QStringLiteral("../evil.jpg");
        // Counted just before the call, so an unchanged number proves that the refusal happened
        // without a request.
        const qsizetype sent = mock_.callsTo(QStringLiteral("/2/files/upload")).size();
        client_->uploadPhoto(13, upload);
        const Failure refused = awaitFailure();
        QVERIFY(refused.message.contains(u'/'));
        QCOMPARE(mock_.callsTo(QStringLiteral("/2/files/upload")).size(), sent);
    }

    // Over the threshold the file goes in pieces; a piece Dropbox did not take is sent again from the
    // offset Dropbox names.
    void uploadSessionSendsPiecesAtTheirOffsets() {
        QVERIFY(signInWithStoredTokens());
        // Files over 100 KiB go as a session in pieces of 64 KiB; the small limits let 300 KiB
        // exercise several pieces.
        client_->setSessionThreshold(100 * 1024, 64 * 1024);
        const QByteArray bytes = pattern(300 * 1024, 1);
        const QString file = writeLocal(QStringLiteral("big.raw"), bytes);
        // The first append is refused as if the start's piece had been lost on the way: Dropbox names
        // the offset it holds and the client goes on from there.
        const QJsonObject lost{
            {QStringLiteral("error_summary"), QStringLiteral("lookup_failed/incorrect_offset/..")},
            {QStringLiteral("error"),
             QJsonObject{{QStringLiteral(".tag"), QStringLiteral("lookup_failed")},
                         {QStringLiteral("lookup_failed"),
                          QJsonObject{{QStringLiteral(".tag"), QStringLiteral("incorrect_offset")},
                                      {QStringLiteral("correct_offset"), 65536}}}}}};
        mock_.control(QStringLiteral("fail"), {{QStringLiteral("path"), QStringLiteral("append_v2$")},
                                               {QStringLiteral("status"), 409},
                                               {QStringLiteral("body"), lost}});
        QSignalSpy uploaded(client_.get(), &CloudClient::photoUploaded);
        QSignalSpy progress(client_.get(), &CloudClient::progress);
        // The name is left empty, so the file's own name, big.raw, is used in /Raw.
        client_->uploadPhoto(21, Upload{file, {}, {}, QStringLiteral("/Raw"), {}});
        QVERIFY2(await(uploaded), qPrintable(lastFailure()));
        QCOMPARE(uploaded.first().at(1).value<Photo>().id, QStringLiteral("/Raw/big.raw"));
        QCOMPARE(remoteFile(QStringLiteral("/Raw/big.raw")), bytes);
        QCOMPARE(argsOf(QStringLiteral("files/upload")).size(), 0); // no whole-file upload

        QCOMPARE(argsOf(QStringLiteral("files/upload_session/start")).size(), 1);
        QList<qint64> offsets;
        for (const auto& arg : argsOf(QStringLiteral("files/upload_session/append_v2"))) {
            offsets << arg.value(u"cursor").toObject().value(u"offset").toInteger();
        }
        // The start carries the first 65536 bytes, so the appends begin there and move on by
        // 65536. The last one starts at 262144 and has 307200 - 262144 = 45056 bytes left to send.
        QCOMPARE(offsets, (QList<qint64>{65536, 131072, 196608, 262144}));
        // The refused append counts as a call but does not show among the arguments, which is why
        // this number is one higher than the list of offsets.
        QCOMPARE(mock_.callsTo(QStringLiteral("append_v2")).size(), 5); // the refused one and four
        const QJsonObject finish = argsOf(QStringLiteral("files/upload_session/finish")).last();
        // The offset at the finish is the whole size, as the appends have already delivered the
        // bytes up to the end.
        QCOMPARE(finish.value(u"cursor").toObject().value(u"offset").toInteger(), bytes.size());
        const QJsonObject commit = finish.value(u"commit").toObject();
        QCOMPARE(commit.value(u"path").toString(), QStringLiteral("/Raw/big.raw"));
        QCOMPARE(commit.value(u"mode").toString(), QStringLiteral("add"));
        QCOMPARE(commit.value(u"autorename").toBool(), true);
        QCOMPARE(progress.last().at(1).toLongLong(), bytes.size());
        QCOMPARE(progress.last().at(2).toLongLong(), bytes.size());
    }

    void downloadWritesTheFile() {
        QVERIFY(signInWithStoredTokens());
        // The additional 17 bytes make the size no multiple of a usual block, so a short last
        // block has to be written too.
        const QByteArray bytes = pattern(3 * 1024 * 1024 + 17, 2);
        put(QStringLiteral("/Photos/Café.raw"), bytes);
        const QString target = folder_->filePath(QStringLiteral("out.raw"));
        QSignalSpy downloaded(client_.get(), &DropboxClient::downloaded);
        QSignalSpy progress(client_.get(), &CloudClient::progress);
        client_->download(31, QStringLiteral("/Photos/Café.raw"), target);
        QVERIFY2(await(downloaded), qPrintable(lastFailure()));
        QCOMPARE(downloaded.first().at(1).toString(), target);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == bytes);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(1).toLongLong(), bytes.size());
        // Hidden files are listed as well, so a temporary file left beside the target would show.
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("out.raw")});
    }

    // Three ways to fail: before any content, with a server error, and in the middle of the
    // transfer.
    void failedDownloadLeavesNoFile_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("not found") << QStringLiteral("missing");
        QTest::newRow("server error") << QStringLiteral("error");
        QTest::newRow("cancelled") << QStringLiteral("cancel");
    }

    void failedDownloadLeavesNoFile() {
        QFETCH(QString, how);
        QVERIFY(signInWithStoredTokens());
        const QByteArray bytes = pattern(512 * 1024, 3);
        put(QStringLiteral("/a.raw"), bytes);
        // A file that was there before, to show that clearing up after a failure touches nothing
        // else in the folder.
        const QString kept = writeLocal(QStringLiteral("old.raw"), "old");
        const QString target = folder_->filePath(QStringLiteral("new.raw"));
        if (how == u"error") {
            mock_.control(QStringLiteral("fail"),
                          {{QStringLiteral("path"), QStringLiteral("files/download$")},
                           {QStringLiteral("status"), 500},
                           {QStringLiteral("body"), QStringLiteral("Internal error")},
                           {QStringLiteral("content_type"), QStringLiteral("text/plain")}});
        } else if (how == u"cancel") {
            // At 4096 bytes a second the 512 KiB would take 128 seconds, longer than the waits
            // here, so the cancel surely comes while data is still flowing.
            mock_.control(QStringLiteral("drip"),
                          {{QStringLiteral("path"), QStringLiteral("files/download$")},
                           {QStringLiteral("bytes_per_second"), 4096}});
        }
        QSignalSpy downloaded(client_.get(), &DropboxClient::downloaded);
        QSignalSpy progress(client_.get(), &CloudClient::progress);
        const QString path = how == u"missing" ? QStringLiteral("/nothing.raw") : QStringLiteral("/a.raw");
        client_->download(41, path, target);
        if (how == u"cancel") {
            (void)QTest::qWaitFor(
                [&] { return !progress.isEmpty() && progress.last().at(1).toLongLong() > 0; }, 20000);
            // Progress above zero means that part of the content has arrived, so the cancel meets
            // a download already under way.
            QVERIFY(!progress.isEmpty());
            // Names the request by the number given to download().
            client_->cancel(41);
        }
        const Failure failure = awaitFailure();
        QVERIFY(!failure.message.isEmpty());
        // The flag separates the user's own cancel from a real error, so it must stay false for
        // the other two rows.
        QCOMPARE(failure.cancelled, how == u"cancel");
        if (how == u"missing") {
            QCOMPARE(failure.message,
                     QStringLiteral("Dropbox has no file or folder at that place (path/not_found)."));
        }
        QCOMPARE(downloaded.size(), 0);
        // Neither the target nor a partial file under another name may remain.
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("old.raw")});
        QFile old(kept);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }

    void downloadOntoAFullDisk() {
        test::FullDisk disk(1024);
        if (!disk.isMounted()) {
            // A skip and not a failure, as the test cannot make its small disk without the right
            // to mount.
            QSKIP("mounting a small file system needs root");
        }
        QVERIFY(signInWithStoredTokens());
        put(QStringLiteral("/big.raw"), pattern(800 * 1024, 4));
        // The file of 800 KiB is over three times the free space, so writing must fail part of the
        // way.
        QVERIFY(disk.leaveFree(256 * 1024));
        QSignalSpy downloaded(client_.get(), &DropboxClient::downloaded);
        client_->download(45, QStringLiteral("/big.raw"), disk.filePath(QStringLiteral("big.raw")));
        const Failure failure = awaitFailure();
        // The system's own reason has to reach the user, not just a general note that the download
        // failed.
        QVERIFY2(failure.message.contains(QStringLiteral("No space left on device")),
                 qPrintable(failure.message));
        QCOMPARE(downloaded.size(), 0);
        // The partial file is gone again; what stays is the filler that takes up the disk.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral(".filler")});
    }

    // The preview comes from get_thumbnail_v2 into memory, at the smallest documented size that holds
    // the asked one.
    void thumbnailInMemory_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("size");
        // 480 by 320 would be too small in both directions, so the next size up is taken.
        QTest::newRow("preview") << 600 << 400 << QStringLiteral("w640h480");
        // A size that matches exactly is large enough; the comparison includes equality.
        QTest::newRow("exact") << 480 << 320 << QStringLiteral("w480h320");
        QTest::newRow("small square") << 100 << 100 << QStringLiteral("w128h128");
        // Both sides must fit: a width of 300 would allow a smaller size, but a height of 700
        // rules out 640 and leads to 768.
        QTest::newRow("tall") << 300 << 700 << QStringLiteral("w1024h768");
        // No size holds this one, so the largest is used and the request does not fail.
        QTest::newRow("huge") << 5000 << 4000 << QStringLiteral("w2048h1536");
    }

    void thumbnailInMemory() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, size);
        QVERIFY(signInWithStoredTokens());
        const QByteArray picture = jpeg(160, 120);
        // The accented name and the upper-case extension must both pass through unchanged.
        put(QStringLiteral("/Photos/Été.JPG"), picture);
        QSignalSpy fetched(client_.get(), &CloudClient::pictureFetched);
        client_->thumbnail(51, QStringLiteral("/Photos/Été.JPG"), width, height);
        QVERIFY2(await(fetched), qPrintable(lastFailure()));
        QImage image;
        // Decoding the bytes proves that a picture came back; its content is not compared, since a
        // thumbnail need not equal the original.
        QVERIFY(image.loadFromData(fetched.first().at(1).toByteArray()));
        QCOMPARE(fetched.first().at(2).toString(), QStringLiteral("image/jpeg"));
        const QJsonObject arg = argsOf(QStringLiteral("files/get_thumbnail_v2")).last();
        QCOMPARE(arg.value(u"size").toString(), size);
        QCOMPARE(arg.value(u"format").toString(), QStringLiteral("jpeg"));
        QCOMPARE(arg.value(u"resource").toObject().value(u".tag").toString(), QStringLiteral("path"));
        QCOMPARE(arg.value(u"resource").toObject().value(u"path").toString(),
                 QStringLiteral("/Photos/Été.JPG"));
        // The preview is read through the signed-in account, so no public link to the file may be
        // made for it.
        QCOMPARE(mock_.callsTo(QStringLiteral("shared_link")).size(), 0);
    }

    void createFolder() {
        QVERIFY(signInWithStoredTokens());
        put(QStringLiteral("/Photos/a.jpg"), "a");
        QSignalSpy created(client_.get(), &CloudClient::albumCreated);
        client_->createFolder(61, QStringLiteral("/Photos"), QStringLiteral("Summer 2024"));
        QVERIFY2(await(created), qPrintable(lastFailure()));
        QCOMPARE(created.first().at(1).value<Album>().id, QStringLiteral("/Photos/Summer 2024"));
        QCOMPARE(created.first().at(1).value<Album>().title, QStringLiteral("Summer 2024"));
        // Unlike an upload, a folder must not be renamed silently: a taken name has to come back
        // as a conflict.
        QCOMPARE(argsOf(QStringLiteral("files/create_folder_v2")).last().value(u"autorename").toBool(),
                 false);

        // Without this the next wait would succeed at once on the first folder's signal.
        created.clear();
        client_->createAlbum(62, QStringLiteral("Trip"), QStringLiteral("ignored"));
        QVERIFY2(await(created), qPrintable(lastFailure()));
        // An album is a folder at the top level, and the description has no effect on the path.
        QCOMPARE(created.first().at(1).value<Album>().id, QStringLiteral("/Trip"));

        // The same name again: Dropbox's conflict, in words.
        client_->createFolder(63, {}, QStringLiteral("Trip"));
        const Failure conflict = awaitFailure();
        QCOMPARE(conflict.message,
                 QStringLiteral(
                     "Dropbox already has a file or folder of that name there (path/conflict/folder)."));
        QCOMPARE(conflict.httpStatus, 409);
    }

    void createFolderRefusesBadNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("  ");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("leading slash") << QStringLiteral("/x");
        QTest::newRow("dot dot") << QStringLiteral("..");
    }

    void createFolderRefusesBadNames() {
        QFETCH(QString, name);
        QVERIFY(signInWithStoredTokens());
        QSignalSpy created(client_.get(), &CloudClient::albumCreated);
        client_->createFolder(71, QStringLiteral("/Photos"), name);
        const Failure refused = awaitFailure();
        QVERIFY(!refused.message.isEmpty());
        // The two names with a slash must be told what is wrong with them; for the others some
        // text is enough.
        if (name.contains(u'/')) {
            QVERIFY(refused.message.contains(QStringLiteral("\"/\"")));
        }
        QCOMPARE(created.size(), 0);
        // The names are checked in the client, so no request for a folder reaches Dropbox.
        QCOMPARE(mock_.callsTo(QStringLiteral("create_folder")).size(), 0);
    }

    // Dropbox's error_summary becomes a sentence; its plain-text answers to malformed calls are shown too.
    void errorTexts() {
        QVERIFY(signInWithStoredTokens());
        QJsonObject busy{
            {QStringLiteral("error_summary"), QStringLiteral("too_many_requests/...")},
            {QStringLiteral("error"),
             QJsonObject{{QStringLiteral("reason"),
                          QJsonObject{{QStringLiteral(".tag"), QStringLiteral("too_many_requests")}}},
                         {QStringLiteral("retry_after"), 1}}}};
        mock_.control(QStringLiteral("fail"), {{QStringLiteral("path"), QStringLiteral("list_folder$")},
                                               {QStringLiteral("status"), 429},
                                               {QStringLiteral("body"), busy}});
        // The prepared 429 has to surface as a failure. Were the client to repeat the call by
        // itself, the listing would succeed and no failure would arrive.
        client_->listAlbums(81);
        const Failure slowDown = awaitFailure();
        // The summary's trailing "/..." is dropped, leaving the bare reason in brackets.
        QCOMPARE(slowDown.message,
                 QStringLiteral("Dropbox asks to slow down; try again in a moment (too_many_requests)."));
        QCOMPARE(slowDown.httpStatus, 429);

        put(QStringLiteral("/notes.txt"), "text");
        client_->thumbnail(82, QStringLiteral("/notes.txt"), 64, 64);
        // This refusal comes from the server for a text file, so the client does not decide by
        // itself which kinds have a preview.
        QCOMPARE(awaitFailure().message,
                 QStringLiteral("Dropbox makes no preview of this kind of file (unsupported_extension)."));
    }

    // As the program uses it: on the cloud thread, answers queued back to this one.
    void worksOnTheCloudThread() {
        storeTokens(mock_.issueTokens());
        const QByteArray bytes = pattern(200 * 1024, 5);
        put(QStringLiteral("/Photos/t.raw"), bytes);
        ClientSetup setup;
        setup.key = QStringLiteral("dropboxtestkey1");
        // Shares the vault with the fixture's own client, which stays idle in this test.
        setup.tokens = vault_.get();
        CloudThread thread;
        // The thread takes over ownership, and the plain pointer is good as long as the thread
        // lives. The spies are declared later, so they go before the client does.
        DropboxClient* client = thread.adopt(std::make_unique<DropboxClient>(setup));
        QSignalSpy signedIn(client, &CloudClient::signedIn);
        QSignalSpy tree(client, &DropboxClient::treeListed);
        QSignalSpy downloaded(client, &DropboxClient::downloaded);
        QSignalSpy failed(client, &CloudClient::failed);
        const QString target = folder_->filePath(QStringLiteral("t.raw"));
        // The pointer and the path are captured by value, as the lambda runs on the other thread.
        // The listing and the download are asked for without waiting for the sign-in to be
        // answered.
        CloudThread::call(client, [client, target] {
            client->signIn();
            client->listTree(1);
            client->download(2, QStringLiteral("/Photos/t.raw"), target);
        });
        // Waits for the tree and for the end of the download in either order, since the calls run
        // side by side.
        QVERIFY(
            QTest::qWaitFor([&] { return downloaded.size() + failed.size() > 0 && !tree.isEmpty(); }, 20000));
        QCOMPARE(failed.size(), 0);
        QCOMPARE(signedIn.size(), 1);
        // The folder Photos and the file in it.
        QCOMPARE(tree.first().at(1).value<QList<DriveEntry>>().size(), 2);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == bytes);
    }

    void signOutRevokesAndForgets() {
        QVERIFY(signInWithStoredTokens());
        QSignalSpy signedOut(client_.get(), &CloudClient::signedOut);
        client_->signOut();
        QVERIFY(await(signedOut));
        // The token is revoked at Dropbox as well as removed here; deleting just the local copy
        // would leave it valid.
        QCOMPARE(mock_.callsTo(QStringLiteral("/2/auth/token/revoke")).size(), 1);
        QVERIFY(!vault_->load(Service::Dropbox).has_value());
        // A call after signing out must fail with a request to sign in, so the access token cannot
        // linger in the client's memory.
        client_->listAlbums(91);
        QVERIFY(awaitFailure().signInNeeded);
    }
};

QTEST_GUILESS_MAIN(DropboxClientTest)
#include "tst_dropboxclient.moc"
