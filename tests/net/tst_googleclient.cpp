// The Google Photos client against the local stand-in of the service (tests/support/cloudmock/google.py):
// sign-in from stored tokens, refresh and the browser; lists over several pages; uploads confirmed only
// by the item's own status; the Picker; caps; sign-out.

#include "RecordedCloudSignals.h"
#include "cloud/CloudHttp.h"
#include "cloud/GoogleClient.h"
#include "cloud/OAuth2Flow.h"
#include "cloud/TokenVault.h"
#include "sharing/MemorySecretStore.h"

#include "CloudMock.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

using namespace lumetra;
using namespace lumetra::cloud;
using lumetra::test::CloudMock;
using lumetra::test::onClientThread;
using lumetra::test::RecordedCloudSignals;

namespace {

// In milliseconds. It bounds each wait, and a passing test goes on as soon as its condition holds.
constexpr int kWait = 20000;

// The system picks an unused port, and the probe gives it up again when it is destroyed on return,
// so the client can listen on it.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One client with its own keyring stand-in and data folder, on a cloud thread or on the test's thread.
struct Google {
    explicit Google(bool onCloudThread) {
        vault = std::make_unique<TokenVault>(&secrets, data.path());
        ClientSetup setup;
        setup.key =
            QStringLiteral("123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com");
        setup.secret = QStringLiteral("GOCSPX-mock-secret-0123456");
        setup.tokens = vault.get();
        setup.redirectPort = freePort();
        auto made = std::make_unique<GoogleClient>(setup);
        // The recorder is connected before the client can move to another thread and before any
        // call is made, so it misses no signal.
        events.watch(made.get());
        if (onCloudThread) {
            thread = std::make_unique<CloudThread>();
            // Ownership goes to the thread, and client keeps a bare pointer for the calls. Exactly
            // one of thread and own is set, and whichever it is deletes the client.
            client = thread->adopt(std::move(made));
        } else {
            own = std::move(made);
            client = own.get();
        }
    }

    // Calls to the client go through here because it may live on another thread. The work captures
    // a copy of the pointer and not this object; the tests likewise capture their albums, photos
    // and uploads by value, so nothing refers to a local variable of another thread.
    void run(std::function<void(GoogleClient*)> work) {
        GoogleClient* target = client;
        onClientThread(target, [target, work] { work(target); });
    }

    // Writes to the secret store directly, past the vault, the way an earlier run would have left
    // it. Only the two tokens are taken over from what was issued.
    void storeTokens(const QJsonObject& issued) {
        OAuthTokens tokens;
        tokens.accessToken = issued.value(QLatin1String("access_token")).toString();
        tokens.refreshToken = issued.value(QLatin1String("refresh_token")).toString();
        secrets.write(TokenVault::key(Service::Google), tokens.toJson());
    }

    OAuthTokens storedTokens() {
        return OAuthTokens::fromJson(secrets.read(TokenVault::key(Service::Google)).value);
    }

    // Members are destroyed from the bottom up: first the client, through own or thread, then the
    // recorder, then the vault the client points to, and last the folder and the store the vault
    // uses. Moving a member can break this order.
    MemorySecretStore secrets{true};
    QTemporaryDir data;
    std::unique_ptr<TokenVault> vault;
    RecordedCloudSignals events;
    std::unique_ptr<CloudThread> thread; // deletes the client on its thread
    std::unique_ptr<GoogleClient> own;
    GoogleClient* client = nullptr;
};

QByteArray exchange(QNetworkAccessManager& network, QNetworkReply* reply) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kWait, &loop, &QEventLoop::quit);
    // A reply that has already finished does not emit finished again, so entering the loop would
    // cost the full wait. The timer ends the loop if no answer comes, and the caller then gets
    // whatever has been read, possibly nothing.
    if (!reply->isFinished()) {
        loop.exec();
    }
    // deleteLater() only marks the reply; it is deleted when control is back in an event loop, so
    // reading from it below still works. The callers keep the network manager alive until then, as
    // it owns the reply.
    reply->deleteLater();
    Q_UNUSED(network);
    return reply->readAll();
}

// Besides reading the service's state, this plays the user's visit to the picker page in
// pickerPolledUntilPicked().
QByteArray fetch(const QUrl& address) {
    QNetworkAccessManager network;
    return exchange(network, network.get(QNetworkRequest(address)));
}

QByteArray post(const QUrl& address, const QJsonObject& body) {
    QNetworkAccessManager network;
    QNetworkRequest request(address);
    // Without this header Qt would label the body as form data.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return exchange(network, network.post(request, QJsonDocument(body).toJson()));
}

QByteArray jpegBytes() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

} // namespace

// Each test builds its own Google, with its own secret store and folder, so no tokens pass from
// one test to the next; only the service is shared, and init() resets it. Calls go through run(),
// possibly to another thread, and the results gather in events under the request's number.
// answered() turns true for a success as well as a failure, so a test waits for it first and then
// looks at which of the two it was.
class GoogleClientTest : public QObject {
    Q_OBJECT

private:
    CloudMock mock{{QStringLiteral("google")}};

    // Fills the service's library. The tests compare exact totals, such as 120 albums, so they
    // rely on init() having dropped what an earlier test put there.
    void seed(const QJsonObject& what) { post(QUrl(mock.base() + QLatin1String("/_google/seed")), what); }

    // Changes how the service behaves, not what it holds: the status given to new items, the
    // Picker's poll interval, the number of picked items.
    void configure(const QJsonObject& what) {
        post(QUrl(mock.base() + QLatin1String("/_google/config")), what);
    }

    // Asks the service anew at each call, so it can stand inside a QTRY macro that waits for a
    // change.
    QJsonObject state() {
        return QJsonDocument::fromJson(fetch(QUrl(mock.base() + QLatin1String("/_google/state")))).object();
    }

    // Signed in from tokens a previous run stored.
    void signInStored(Google& google) {
        google.storeTokens(mock.issueTokens());
        google.run([](GoogleClient* c) { c->signIn(); });
        QTRY_COMPARE_WITH_TIMEOUT(google.events.signedIn.size(), 1, kWait);
    }

private Q_SLOTS:
    void initTestCase() {
        // Needed before a client exists: arguments of signals that cross threads are stored and
        // delivered later, which Qt can do only for types it knows.
        registerCloudTypes();
        const QString why = mock.start();
        if (!why.isEmpty()) {
            QFAIL(qPrintable(why));
        }
    }

    void init() { mock.control(QStringLiteral("reset")); }

    void storedTokensListWithoutBrowser() {
        seed({{"albums", 3}, {"photos", 2}});
        Google google(true);
        signInStored(google);
        // The first value separates the two ways in: true for stored tokens, false after the
        // browser, as browserSignIn() expects.
        QCOMPARE(google.events.signedIn.first(), qMakePair(true, true));

        google.run([](GoogleClient* c) { c->listAlbums(7); });
        QTRY_VERIFY_WITH_TIMEOUT(google.events.answered(7), kWait);
        QVERIFY(!google.events.failures.contains(7));
        const QList<Album> albums = google.events.albums.value(7);
        QCOMPARE(albums.size(), 3);
        QCOMPARE(albums.first().title, QStringLiteral("Album 001"));
        // Both seeded photos are in the first album, so the first count is 2 and the second 0. An
        // album without photos must come out as 0.
        QCOMPARE(albums.first().count, 2);
        QVERIFY(albums.first().coverUrl.startsWith(QLatin1String("https://lh3.googleusercontent.com/")));
        QCOMPARE(albums.at(1).count, 0);
        QVERIFY(google.events.browser.isEmpty());
        QVERIFY(mock.callsTo(QStringLiteral("/o/oauth2/v2/auth")).isEmpty());
        // No call to the token address either: an access token that still works is used as it is,
        // not refreshed first.
        QVERIFY(mock.callsTo(QStringLiteral("oauth2.googleapis.com/token")).isEmpty());
    }

    // A refused access token is refreshed once, at sign-in and later on any call; no browser.
    void refusedTokenRefreshedOnce() {
        // The client lives on the test's own thread here. It still makes progress, because the
        // QTRY macros run the event loop while they wait.
        Google google(false);
        google.storeTokens(mock.issueTokens());
        const QString before = google.storedTokens().accessToken;
        // From now on the service refuses the access token, while the refresh token still works.
        mock.control(QStringLiteral("expire"));
        google.run([](GoogleClient* c) { c->signIn(); });
        QTRY_COMPARE_WITH_TIMEOUT(google.events.signedIn.size(), 1, kWait);
        QCOMPARE(google.events.signedIn.first().first, true);
        QCOMPARE(mock.callsTo(QStringLiteral("oauth2.googleapis.com/token")).size(), 1);
        QVERIFY(google.events.browser.isEmpty());
        const OAuthTokens after = google.storedTokens();
        QVERIFY(!after.accessToken.isEmpty());
        QVERIFY(after.accessToken != before);
        // The refresh token must survive the refresh. If saving the new access token dropped it,
        // the next expiry below could not be handled without the browser.
        QVERIFY(!after.refreshToken.isEmpty());

        mock.control(QStringLiteral("expire"));
        google.run([](GoogleClient* c) { c->listAlbums(3); });
        QTRY_VERIFY_WITH_TIMEOUT(google.events.answered(3), kWait);
        QVERIFY(google.events.albums.contains(3));
        // The total over the whole test: one refresh at sign-in and one for the list. The list
        // then succeeded under its own number, so the refused call was sent again with the new
        // token.
        QCOMPARE(mock.callsTo(QStringLiteral("oauth2.googleapis.com/token")).size(), 2);
        QVERIFY(mock.callsTo(QStringLiteral("/o/oauth2/v2/auth")).isEmpty());
    }

    // A refresh the service refuses ends the call with signInNeeded, after exactly one try.
    void refusedRefreshNeedsSignIn() {
        Google google(false);
        QJsonObject issued = mock.issueTokens();
        // Only the refresh token is bad. The access token is good, so the sign-in passes without a
        // refresh and the fault shows up later, in the middle of the session.
        issued.insert(QStringLiteral("refresh_token"), QStringLiteral("r-never-issued"));
        google.storeTokens(issued);
        google.run([](GoogleClient* c) { c->signIn(); });
        QTRY_COMPARE_WITH_TIMEOUT(google.events.signedIn.size(), 1, kWait);

        mock.control(QStringLiteral("expire"));
        google.run([](GoogleClient* c) { c->listAlbums(4); });
        QTRY_VERIFY_WITH_TIMEOUT(google.events.answered(4), kWait);
        const Failure failure = google.events.failures.value(4);
        QVERIFY(failure.signInNeeded);
        QVERIFY(!failure.message.isEmpty());
        QCOMPARE(mock.callsTo(QStringLiteral("oauth2.googleapis.com/token")).size(), 1);
        // The refused list is not sent a second time, since there was no new token to send it
        // with.
        QCOMPARE(mock.callsTo(QStringLiteral("/v1/albums")).size(), 2); // the sign-in's test and the one list
    }

    void browserSignIn() {
        Google google(true);
        google.run([](GoogleClient* c) { c->signIn(); });
        QTRY_COMPARE_WITH_TIMEOUT(google.events.browser.size(), 1, kWait);
        const QUrl authorize = google.events.browser.first();
        const QUrlQuery query(authorize);
        // The service is addressed by paths that start with the real host's name, so only the end
        // of the path is compared.
        QVERIFY(authorize.path().endsWith(QLatin1String("/accounts.google.com/o/oauth2/v2/auth")));
        // Full decoding turns the encoded blanks between the three scopes, and the colons and
        // slashes in them, back into plain text for the comparison.
        QCOMPARE(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
                 QStringLiteral("https://www.googleapis.com/auth/photoslibrary.appendonly "
                                "https://www.googleapis.com/auth/photoslibrary.readonly.appcreateddata "
                                "https://www.googleapis.com/auth/photospicker.mediaitems.readonly"));
        // Google hands out a refresh token only for offline access, and asking for consent makes
        // it do so again for a user who agreed before. Without a refresh token, each expiry would
        // lead back to the browser.
        QCOMPARE(query.queryItemValue(QStringLiteral("access_type")), QStringLiteral("offline"));
        QCOMPARE(query.queryItemValue(QStringLiteral("prompt")), QStringLiteral("consent"));
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));

        QCOMPARE(mock.browse(authorize), 200);
        QTRY_COMPARE_WITH_TIMEOUT(google.events.signedIn.size(), 1, kWait);
        QCOMPARE(google.events.signedIn.first(), qMakePair(false, true));
        const OAuthTokens stored = google.storedTokens();
        QVERIFY(!stored.accessToken.isEmpty());
        QVERIFY(!stored.refreshToken.isEmpty());
        // Hidden files and subfolders are searched too, so tokens written anywhere under the data
        // folder are found. They belong in the secret store alone.
        QDirIterator files(google.data.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QVERIFY2(!files.hasNext(), "a token file was written");

        google.run([](GoogleClient* c) { c->listAlbums(1); });
        QTRY_VERIFY_WITH_TIMEOUT(google.events.albums.contains(1), kWait);
    }

    // A sign-in an older version kept in "picasa.ini" is used once, moved into the keyring and the file
    // deleted.
    void oldTokenFileMovedIntoKeyring() {
        Google google(false);
        const QJsonObject issued = mock.issueTokens();
        // The file has to be in the folder the vault was given, which is where it is looked for.
        const QString oldFile = QDir(google.data.path()).filePath(QStringLiteral("picasa.ini"));
        QFile file(oldFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "[tokens]\nACCESS_TOKEN=" + issued.value(QLatin1String("access_token")).toString().toUtf8() +
            "\nREFRESH_TOKEN=" + issued.value(QLatin1String("refresh_token")).toString().toUtf8() + "\n");
        // Closed before the sign-in, so that the text is on disk when it is read and no open
        // handle hinders the deletion.
        file.close();
        google.run([](GoogleClient* c) { c->signIn(); });
        QTRY_COMPARE_WITH_TIMEOUT(google.events.signedIn.size(), 1, kWait);
        // Tokens from the old file count as stored ones, so the first value is true.
        QCOMPARE(google.events.signedIn.first(), qMakePair(true, true));
        QVERIFY(google.events.browser.isEmpty());
        QVERIFY(!QFile::exists(oldFile));
        QCOMPARE(google.storedTokens().refreshToken, issued.value(QLatin1String("refresh_token")).toString());
    }

    // A service that cannot be reached is no reason to sign in again: its text, and no browser.
    void serviceDownAtSignIn() {
        Google google(false);
        google.storeTokens(mock.issueTokens());
        // The sign-in tests its tokens with a call to /v1/albums, so failing that path makes the
        // sign-in meet a 503. The text the user should see is the message inside the error object.
        mock.control(
            QStringLiteral("fail"),
            {{"path", "/v1/albums"},
             {"status", 503},
             {"body", QJsonObject{{"error", QJsonObject{{"code", 503},
                                                        {"message", "The service is currently unavailable."},
                                                        {"status", "UNAVAILABLE"}}}}}});
        google.run([](GoogleClient* c) { c->signIn(); });
        QTRY_COMPARE_WITH_TIMEOUT(google.events.signInFailed.size(), 1, kWait);
        QCOMPARE(google.events.signInFailed.first(), QStringLiteral("The service is currently unavailable."));
        QVERIFY(google.events.browser.isEmpty());
        QVERIFY(google.events.signedIn.isEmpty());
        // The tokens stay stored, as a 503 says nothing about them. Dropping them would force a
        // new sign-in once the service is back.
        QVERIFY(google.secrets.contains(TokenVault::key(Service::Google)));
    }

    void albumsPaged() {
        seed({{"albums", 120}});
        Google google(false);
        signInStored(google);
        google.run([](GoogleClient* c) { c->listAlbums(9); });
        QTRY_VERIFY_WITH_TIMEOUT(google.events.answered(9), kWait);
        const QList<Album> albums = google.events.albums.value(9);
        QCOMPARE(albums.size(), 120);
        for (int i = 0; i < albums.size(); ++i) {
            // Numbers are padded to three digits: index 0 is "Album 001" and index 119 "Album
            // 120". Checking each title shows that no page was lost, repeated or put out of order.
            QCOMPARE(albums.at(i).title, QStringLiteral("Album %1").arg(i + 1, 3, 10, QLatin1Char('0')));
        }
        QJsonArray pages;
        for (const auto& call : mock.callsTo(QStringLiteral("/photoslibrary.googleapis.com/v1/albums"))) {
            const QJsonObject query = call.toObject().value(QLatin1String("query")).toObject();
            // The sign-in's test call goes to the same address, and the page size tells the two
            // apart.
            if (query.value(QLatin1String("pageSize")).toString() == QLatin1String("50")) {
                pages.append(call);
            }
        }
        // 120 albums at 50 a page are 50 + 50 + 20.
        QCOMPARE(pages.size(), 3);
    }

    void photosPagedWithVideos() {
        seed({{"albums", 1}, {"photos", 60}, {"videos", 2}});
        Google google(false);
        signInStored(google);
        google.run([](GoogleClient* c) { c->listAlbums(1); });
        QTRY_VERIFY_WITH_TIMEOUT(google.events.albums.contains(1), kWait);
        const Album album = google.events.albums.value(1).first();
        google.run([album](GoogleClient* c) { c->listPhotos(2, album); });
        QTRY_VERIFY_WITH_TIMEOUT(google.events.answered(2), kWait);
        const QList<Photo> photos = google.events.photos.value(2);
        // Sixty pictures and two videos: videos are listed along with the photos and only marked
        // as such.
        QCOMPARE(photos.size(), 62);
        QCOMPARE(mock.callsTo(QStringLiteral("mediaItems:search")).size(), 2);
        const Photo first = photos.first();
        QCOMPARE(first.name, QStringLiteral("photo-001.jpg"));
        QCOMPARE(first.description, QStringLiteral("Photo 1"));
        QCOMPARE(first.mimeType, QStringLiteral("image/jpeg"));
        QVERIFY(!first.video);
        QVERIFY(first.pictureUrl.endsWith(QLatin1String("=d")));
        QVERIFY(first.created.isValid());
        const Photo video = photos.last();
        QVERIFY(video.video);
        // Google's addresses need an ending that says what to deliver: "=d" for the picture's
        // bytes, "=dv" for the video's.
        QVERIFY(video.pictureUrl.endsWith(QLatin1String("=dv")));
    }

    // An upload counts only when the item's own status says so; its bytes come back unchanged.
    void uploadConfirmedOrRefused_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("confirmed") << false;
        QTest::newRow("item status error") << true;
    }

    void uploadConfirmedOrRefused() {
        QFETCH(bool, refused);
        const QString refusal = QStringLiteral("Resource has been exhausted (e.g. check quota).");
        if (refused) {
            // The request as a whole succeeds and only the entry for the item carries an error, so
            // a client that looked at the HTTP status alone would report a lost photo as uploaded.
            configure({{"item_status", QJsonObject{{"code", 8}, {"message", refusal}}}});
        }
        Google google(true);
        signInStored(google);
        google.run([](GoogleClient* c) { c->createAlbum(1, QStringLiteral("Summer Trip"), {}); });
        QTRY_VERIFY_WITH_TIMEOUT(google.events.answered(1), kWait);
        const Album album = google.events.created.value(1);
        QCOMPARE(album.title, QStringLiteral("Summer Trip"));
        QVERIFY(!album.id.isEmpty());

        // JPEG bytes under a .png name: the type sent is the bytes' own.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("holiday.png"));
        const QByteArray bytes = jpegBytes();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        Upload upload;
        upload.file = path;
        upload.name = QStringLiteral("Beach.jpg");
        upload.description = QStringLiteral("At the beach");
        upload.albumId = album.id;
        google.run([upload](GoogleClient* c) { c->uploadPhoto(2, upload); });
        QTRY_VERIFY_WITH_TIMEOUT(google.events.answered(2), kWait);
        // The number of bytes sent equals the file's size, so the picture was not encoded again on
        // its way.
        QCOMPARE(mock.callsTo(QStringLiteral("/v1/uploads"))
                     .first()
                     .toObject()
                     .value(QLatin1String("length"))
                     .toInt(),
                 bytes.size());
        // Holds for both rows: a refused item is not tried a second time.
        QCOMPARE(mock.callsTo(QStringLiteral("mediaItems:batchCreate")).size(), 1);

        if (refused) {
            QVERIFY(!google.events.uploaded.contains(2));
            QCOMPARE(google.events.failures.value(2).message, refusal);
            // No photo came out of the refused row, so there is nothing to fetch or list.
            return;
        }
        QVERIFY(!google.events.failures.contains(2));
        const Photo photo = google.events.uploaded.value(2);
        QCOMPARE(photo.name, QStringLiteral("Beach.jpg"));
        QCOMPARE(photo.description, QStringLiteral("At the beach"));
        QCOMPARE(photo.mimeType, QStringLiteral("image/jpeg"));

        // Uses the Photo that came with the upload's answer, so that answer has to contain all
        // that a download needs.
        google.run([photo](GoogleClient* c) { c->fetchPicture(3, photo); });
        QTRY_VERIFY_WITH_TIMEOUT(google.events.answered(3), kWait);
        QCOMPARE(google.events.pictures.value(3).first, bytes);
        QCOMPARE(google.events.pictures.value(3).second, QStringLiteral("image/jpeg"));

        google.run([album](GoogleClient* c) { c->listPhotos(4, album); });
        QTRY_VERIFY_WITH_TIMEOUT(google.events.answered(4), kWait);
        QCOMPARE(google.events.photos.value(4).size(), 1);
    }

    void serviceErrorText() {
        Google google(false);
        signInStored(google);
        const QString quota = QStringLiteral(
            "Quota exceeded for quota metric 'All requests' and limit 'All requests per day' of service "
            "'photoslibrary.googleapis.com'.");
        // Set up only after the sign-in, which calls the same path and would fail as well.
        mock.control(QStringLiteral("fail"),
                     {{"path", "/v1/albums"},
                      {"status", 429},
                      {"body", QJsonObject{{"error", QJsonObject{{"code", 429},
                                                                 {"message", quota},
                                                                 {"status", "RESOURCE_EXHAUSTED"}}}}}});
        google.run([](GoogleClient* c) { c->listAlbums(5); });
        QTRY_VERIFY_WITH_TIMEOUT(google.events.answered(5), kWait);
        const Failure failure = google.events.failures.value(5);
        QCOMPARE(failure.httpStatus, 429);
        // The service's text has to be in the message, but the client may put words of its own
        // around it.
        QVERIFY2(failure.message.contains(quota), qPrintable(failure.message));
        QVERIFY(!failure.signInNeeded);
    }

    void picturesBounded_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("fault");
        // Asks for one byte more than the cap, the smallest size that must be refused.
        QTest::newRow("over the cap")
            << QStringLiteral("https://lh3.googleusercontent.com/size/%1").arg(kPictureCap + 1) << false;
        QTest::newRow("error page") << QStringLiteral("https://lh3.googleusercontent.com/lib/gone=d") << true;
    }

    void picturesBounded() {
        QFETCH(QString, address);
        QFETCH(bool, fault);
        if (fault) {
            // The status is 200, so only the type and the content show that this is a page and not
            // a picture. A client that checked the status alone would save the page as a photo.
            mock.control(QStringLiteral("fail"), {{"path", "/lib/gone"},
                                                  {"status", 200},
                                                  {"body", "<html><body>Sign in to continue</body></html>"},
                                                  {"content_type", "text/html"}});
        }
        Google google(false);
        signInStored(google);
        Photo photo;
        photo.pictureUrl = address;
        google.run([photo](GoogleClient* c) { c->fetchPicture(6, photo); });
        QTRY_VERIFY_WITH_TIMEOUT(google.events.answered(6), kWait);
        QVERIFY(!google.events.pictures.contains(6));
        const Failure failure = google.events.failures.value(6);
        QVERIFY(!failure.message.isEmpty());
        // A transfer stopped at the cap is an error to report, not a cancel by the user, even
        // though the client ends both itself.
        QVERIFY(!failure.cancelled);
        if (fault) {
            QCOMPARE(failure.message, QStringLiteral("Google Photos did not return a picture."));
        }
    }

    // The Picker: a session opened in the browser, polled until the user picked, every page of the
    // picked items, the session deleted.
    void pickerPolledUntilPicked() {
        // The short interval keeps the test quick, since the client waits as long between polls as
        // the service tells it to.
        configure({{"poll_interval", "0.2s"}, {"picked", 105}});
        Google google(true);
        signInStored(google);
        google.run([](GoogleClient* c) { c->pickPhotos(11); });
        QTRY_COMPARE_WITH_TIMEOUT(google.events.browser.size(), 1, kWait);
        const QUrl picker = google.events.browser.first();
        // Google's picker closes its own window after the choice when the address ends in
        // "/autoclose".
        QVERIFY2(picker.path().endsWith(QLatin1String("/autoclose")), qPrintable(picker.toString()));

        // The user takes a while: the client asks at least once before the choice is made.
        auto polls = [this] {
            int count = 0;
            for (const auto& call :
                 mock.callsTo(QStringLiteral("photospicker.googleapis.com/v1/sessions/"))) {
                // Counts GET calls only, because the session is deleted at the same address. The
                // comparison adds 1 when it is true and 0 when not.
                count += call.toObject().value(QLatin1String("method")).toString() == QLatin1String("GET");
            }
            return count;
        };
        QTRY_VERIFY_WITH_TIMEOUT(polls() >= 1, kWait);
        QVERIFY(!google.events.answered(11));
        // Opening the page stands for the user's choice; the next poll finds the items picked.
        fetch(picker);

        QTRY_VERIFY_WITH_TIMEOUT(google.events.answered(11), kWait);
        QVERIFY(!google.events.failures.contains(11));
        const QList<Photo> photos = google.events.photos.value(11);
        QCOMPARE(photos.size(), 105);
        // The 105 items need a second page, so the client has to follow the first answer's link to
        // the next one.
        QCOMPARE(mock.callsTo(QStringLiteral("photospicker.googleapis.com/v1/mediaItems")).size(), 2);
        QCOMPARE(photos.first().name, QStringLiteral("picked-000.jpg"));
        QVERIFY(photos.first().pictureUrl.endsWith(QLatin1String("=d")));
        QVERIFY(photos.first().created.isValid());
        QVERIFY(photos.at(3).video);
        QVERIFY(photos.at(3).pictureUrl.endsWith(QLatin1String("=dv")));
        // Retried, because the photos may be reported before the session is deleted. The test
        // opened just one session, so the first entry is the right one.
        QTRY_VERIFY_WITH_TIMEOUT(state()
                                     .value(QLatin1String("sessions"))
                                     .toObject()
                                     .begin()
                                     ->toObject()
                                     .value(QLatin1String("deleted"))
                                     .toBool(),
                                 kWait);

        // Picked items are served only with the bearer.
        const Photo picked = photos.first();
        google.run([picked](GoogleClient* c) { c->fetchPicture(12, picked); });
        QTRY_VERIFY_WITH_TIMEOUT(google.events.answered(12), kWait);
        // FF D8 are the two bytes a JPEG starts with, so a page or an error text would not pass.
        QVERIFY(google.events.pictures.value(12).first.startsWith("\xff\xd8"));
    }

    void pickerCancelled() {
        // The picker page is never opened in this test, so the session would stay unfinished and
        // only the cancel can end the request.
        configure({{"poll_interval", "0.2s"}});
        Google google(false);
        signInStored(google);
        google.run([](GoogleClient* c) { c->pickPhotos(13); });
        QTRY_COMPARE_WITH_TIMEOUT(google.events.browser.size(), 1, kWait);
        google.run([](GoogleClient* c) { c->cancel(13); });
        QTRY_VERIFY_WITH_TIMEOUT(google.events.answered(13), kWait);
        QVERIFY(google.events.failures.value(13).cancelled);
        // A cancelled session must not be left behind at the service either, so the client deletes
        // it here too.
        QTRY_VERIFY_WITH_TIMEOUT(state()
                                     .value(QLatin1String("sessions"))
                                     .toObject()
                                     .begin()
                                     ->toObject()
                                     .value(QLatin1String("deleted"))
                                     .toBool(),
                                 kWait);
    }

    void signOutRevokes() {
        Google google(true);
        signInStored(google);
        // Read before signing out, as the store is empty afterwards.
        const QString refresh = google.storedTokens().refreshToken;
        google.run([](GoogleClient* c) { c->signOut(); });
        QTRY_COMPARE_WITH_TIMEOUT(google.events.signedOut, 1, kWait);
        // Exactly one token is revoked, the refresh token. Google then drops the access tokens
        // that came from it as well. There is no retry here, so signedOut must come only after the
        // service has been told.
        QCOMPARE(state().value(QLatin1String("revoked")).toArray(), QJsonArray{refresh});
        QVERIFY(!google.secrets.contains(TokenVault::key(Service::Google)));

        google.run([](GoogleClient* c) { c->listAlbums(8); });
        QTRY_VERIFY_WITH_TIMEOUT(google.events.answered(8), kWait);
        // After signing out, a call fails with signInNeeded instead of opening the browser by
        // itself.
        QVERIFY(google.events.failures.value(8).signInNeeded);
    }
};

// An event loop is all these tests need; the pictures are made with QImage, which works without a
// GUI application.
QTEST_GUILESS_MAIN(GoogleClientTest)
#include "tst_googleclient.moc"
