// The Facebook client against the local stand-in of the Graph API (tests/support/cloudmock/facebook.py):
// sign-in (a stored token tested, the browser when refused), albums and photos over several cursor
// pages, the feed from an offset, posting that sends nothing, sign-out.

#include "RecordedCloudSignals.h"
#include "cloud/FacebookClient.h"
#include "cloud/OAuth2Flow.h"
#include "cloud/TokenVault.h"
#include "sharing/MemorySecretStore.h"

#include "CloudMock.h"

#include <QEventLoop>
#include <QHostAddress>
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

// In milliseconds, and only an upper limit: the QTRY macros and the timer in post() stop waiting
// as soon as their condition holds.
constexpr int kWait = 20000;

// Asks the system for an unused port by listening on port 0 and reading back the number it chose.
// The probe closes when the function returns, which leaves the port for the client's sign-in
// redirect.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One client with its own secret store, vault and recorder, so no stored token passes from one
// test to the next. The flag decides whether the client lives on a CloudThread or on the test's
// own thread.
struct Facebook {
    explicit Facebook(bool onCloudThread) {
        vault = std::make_unique<TokenVault>(&secrets, data.path());
        ClientSetup setup;
        setup.key = QStringLiteral("123456789012345");
        setup.secret = QStringLiteral("0123456789abcdef0123456789abcdef");
        setup.tokens = vault.get();
        setup.redirectPort = freePort();
        auto made = std::make_unique<FacebookClient>(setup);
        // Both hook-ups come before the client changes thread and before any work is given to it,
        // so no signal can be missed.
        events.watch(made.get());
        connect(made.get());
        if (onCloudThread) {
            thread = std::make_unique<CloudThread>();
            client = thread->adopt(std::move(made));
        } else {
            own = std::move(made);
            client = own.get();
        }
    }

    // Records the two Facebook signals that the tests look up here. With &events as context, a
    // signal emitted on the cloud thread is queued to the test thread, so the hashes are changed
    // only there.
    void connect(FacebookClient* made) {
        QObject::connect(made, &FacebookClient::accountShown, &events,
                         [this](Request r, const QString& name) { accounts.insert(r, name); });
        QObject::connect(made, &FacebookClient::feedListed, &events,
                         [this](Request r, const QList<FeedItem>& items) { feeds.insert(r, items); });
    }

    // Captures the client pointer and the work by value, so nothing in the closure refers to this
    // call's locals. Tests then wait for the recorded answer instead of relying on the work being
    // done when run() returns.
    void run(std::function<void(FacebookClient*)> work) {
        FacebookClient* target = client;
        onClientThread(target, [target, work] { work(target); });
    }

    // Writes under the vault's own key, past the client, as if an earlier session had left the
    // token there. It must come before signIn(). Only the access token is set.
    void storeToken(const QString& accessToken) {
        OAuthTokens tokens;
        tokens.accessToken = accessToken;
        secrets.write(TokenVault::key(Service::Facebook), tokens.toJson());
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // client goes before the recorder it signals, the vault it was given a plain pointer to, and
    // the store beneath that vault.
    MemorySecretStore secrets{true};
    QTemporaryDir data;
    std::unique_ptr<TokenVault> vault;
    RecordedCloudSignals events;
    // Keyed by request number, so contains() tells a request still unanswered from one answered
    // with an empty value.
    QHash<Request, QString> accounts;
    QHash<Request, QList<FeedItem>> feeds;
    std::unique_ptr<CloudThread> thread;
    std::unique_ptr<FacebookClient> own;
    // Not an owner: it points at the client held by either thread or own, whichever the
    // constructor filled.
    FacebookClient* client = nullptr;
};

// Posts JSON and blocks until the reply finishes or kWait runs out. The timer has the loop as
// context, so it does nothing once the loop is gone.
void post(const QUrl& address, const QJsonObject& body) {
    QNetworkAccessManager network;
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kWait, &loop, &QEventLoop::quit);
    // A reply that had already finished would not emit finished again, and the loop would then sit
    // until the timer fired.
    if (!reply->isFinished()) {
        loop.exec();
    }
    delete reply;
}

} // namespace

// The tests share one mock but build a Facebook each. Every request carries its own number, by
// which its answer or failure is found again.
class FacebookClientTest : public QObject {
    Q_OBJECT

private:
    CloudMock mock{{QStringLiteral("facebook")}};

    void seed(const QJsonObject& what) { post(QUrl(mock.base() + QLatin1String("/_facebook/seed")), what); }

    // Expects a fresh Facebook: it waits for the count of sign-ins to reach exactly 1.
    void signInStored(Facebook& facebook) {
        facebook.storeToken(mock.issueTokens().value(QLatin1String("access_token")).toString());
        facebook.run([](FacebookClient* c) { c->signIn(); });
        QTRY_COMPARE_WITH_TIMEOUT(facebook.events.signedIn.size(), 1, kWait);
    }

private Q_SLOTS:
    void initTestCase() {
        // Needed before a client runs on another thread, since queued signals can carry only
        // argument types known to the meta-object system.
        registerCloudTypes();
        // start() returns the reason for a failure, or an empty string. Failing here keeps the
        // test functions from running without a mock.
        const QString why = mock.start();
        if (!why.isEmpty()) {
            QFAIL(qPrintable(why));
        }
    }

    // Runs before each test function and each data row. The exact call counts checked below depend
    // on starting afresh.
    void init() { mock.control(QStringLiteral("reset")); }

    void storedTokenThenRefusedToken() {
        Facebook facebook(true);
        signInStored(facebook);
        // The first value is true for a stored token; after the browser, further down, it is
        // false.
        QCOMPARE(facebook.events.signedIn.first(), qMakePair(true, true));
        QVERIFY(mock.callsTo(QStringLiteral("/dialog/oauth")).isEmpty());
        facebook.run([](FacebookClient* c) { c->showAccount(1); });
        QTRY_VERIFY_WITH_TIMEOUT(facebook.accounts.contains(1), kWait);
        QCOMPARE(facebook.accounts.value(1), QStringLiteral("Ada Lovelace"));

        // No refresh token at Facebook: a refused token sends the user to the browser.
        mock.control(QStringLiteral("expire"));
        facebook.run([](FacebookClient* c) { c->signIn(); });
        QTRY_COMPARE_WITH_TIMEOUT(facebook.events.browser.size(), 1, kWait);
        const QUrl authorize = facebook.events.browser.first();
        const QUrlQuery query(authorize);
        QVERIFY(authorize.path().endsWith(QLatin1String("/www.facebook.com/v19.0/dialog/oauth")));
        QCOMPARE(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
                 QStringLiteral("public_profile,user_photos,user_posts"));
        // Plays the user's part: opens the address the client asked for and returns the final HTTP
        // status. Only then can the second sign-in arrive.
        QCOMPARE(mock.browse(authorize), 200);
        QTRY_COMPARE_WITH_TIMEOUT(facebook.events.signedIn.size(), 2, kWait);
        QCOMPARE(facebook.events.signedIn.last(), qMakePair(false, true));
        // One call over both sign-ins: the browser's way needs the exchange, the stored token did
        // without it.
        QCOMPARE(mock.callsTo(QStringLiteral("/oauth/access_token")).size(), 1);

        // Shows that the client now uses the new token, as the old one has been refused.
        facebook.run([](FacebookClient* c) { c->showAccount(2); });
        QTRY_VERIFY_WITH_TIMEOUT(facebook.accounts.contains(2), kWait);
    }

    void refusedTokenNeedsSignIn() {
        Facebook facebook(false);
        signInStored(facebook);
        // The token goes bad after a good sign-in, so the refusal meets an ordinary request and
        // must come back as its failure, with the service's own text.
        mock.control(QStringLiteral("expire"));
        facebook.run([](FacebookClient* c) { c->listAlbums(3); });
        QTRY_VERIFY_WITH_TIMEOUT(facebook.events.answered(3), kWait);
        const Failure failure = facebook.events.failures.value(3);
        QVERIFY(failure.signInNeeded);
        QVERIFY2(failure.message.contains(QLatin1String("Error validating access token")),
                 qPrintable(failure.message));
    }

    void albumsAndPhotosPaged() {
        seed({{"albums", 120}, {"photos", 230}});
        Facebook facebook(true);
        signInStored(facebook);
        facebook.run([](FacebookClient* c) { c->listAlbums(4); });
        QTRY_VERIFY_WITH_TIMEOUT(facebook.events.answered(4), kWait);
        const QList<Album> albums = facebook.events.albums.value(4);
        QCOMPARE(albums.size(), 120);
        // Three calls mean the first page and two cursors followed; the 230 photos below take
        // three as well.
        QCOMPARE(mock.callsTo(QStringLiteral("/me/albums")).size(), 3);
        const Album first = albums.first();
        QCOMPARE(first.title, QStringLiteral("FB Album 001"));
        QCOMPARE(first.description, QStringLiteral("About album 1"));
        QCOMPARE(first.count, 230);
        QCOMPARE(first.updated, QDateTime(QDate(2024, 2, 1), QTime(9, 30), Qt::UTC));
        QVERIFY2(first.coverUrl.contains(QLatin1String("_2048.jpg")), qPrintable(first.coverUrl));
        QCOMPARE(albums.last().title, QStringLiteral("FB Album 120"));
        // An album without a cover is still listed, with an empty address.
        QVERIFY(albums.at(1).coverUrl.isEmpty());

        facebook.run([first](FacebookClient* c) { c->listPhotos(5, first); });
        QTRY_VERIFY_WITH_TIMEOUT(facebook.events.answered(5), kWait);
        const QList<Photo> photos = facebook.events.photos.value(5);
        QCOMPARE(photos.size(), 230);
        QCOMPARE(mock.callsTo(QStringLiteral("/photos")).size(), 3);
        QVERIFY(photos.first().name.isEmpty()); // no caption
        // The caption serves as both name and description.
        QCOMPARE(photos.at(1).name, QStringLiteral("Caption 2"));
        QCOMPARE(photos.at(1).description, QStringLiteral("Caption 2"));
        QCOMPARE(photos.at(1).created, QDateTime(QDate(2023, 5, 2), QTime(12, 0), Qt::UTC));
        QVERIFY(photos.at(1).pictureUrl.contains(QLatin1String("_2048.jpg")));

        const Photo photo = photos.at(1);
        facebook.run([photo](FacebookClient* c) { c->fetchPicture(6, photo); });
        QTRY_VERIFY_WITH_TIMEOUT(facebook.events.answered(6), kWait);
        // The mock's picture bytes end in the photo's id and size, which proves that the right
        // picture was fetched.
        QVERIFY(
            facebook.events.pictures.value(6).first.endsWith(QByteArray(photo.id.toUtf8() + "_2048.jpg")));
        // The picture address is not the Graph API: no token goes with it.
        const QJsonArray picture = mock.callsTo(QStringLiteral("fbcdn.net"));
        QCOMPARE(picture.size(), 1);
        QVERIFY(picture.first().toObject().value(QLatin1String("authorization")).toString().isEmpty());
    }

    void feedFromOffset_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");
        // Calls needed to reach the wanted items, counting those skipped. With pages of 25, for
        // example, items 30 to 39 lie on the second page and 55 to 59 on the third.
        QTest::addColumn<int>("pages");
        QTest::newRow("first ten") << 0 << 10 << 10 << 1;
        QTest::newRow("past the first page") << 30 << 10 << 10 << 2;
        // Only 5 of the 10 asked for exist, as the feed is seeded with 60: a short list, not a
        // failure.
        QTest::newRow("the end") << 55 << 10 << 5 << 3;
    }

    void feedFromOffset() {
        QFETCH(int, offset);
        QFETCH(int, count);
        QFETCH(int, expected);
        QFETCH(int, pages);
        seed({{"feed", 60}});
        Facebook facebook(false);
        signInStored(facebook);
        facebook.run([offset, count](FacebookClient* c) { c->listFeed(7, offset, count); });
        // Waiting for a failure too ends the wait early; the size check then reports it.
        QTRY_VERIFY_WITH_TIMEOUT(facebook.feeds.contains(7) || facebook.events.failures.contains(7), kWait);
        const QList<FeedItem> items = facebook.feeds.value(7);
        QCOMPARE(items.size(), expected);
        QCOMPARE(mock.callsTo(QStringLiteral("/me/feed")).size(), pages);
        for (int i = 0; i < items.size(); ++i) {
            // Seeded posts are numbered from 0, so offset 30 and i = 1 give post 31: 31 likes, and
            // a story because 31 is odd. A list shifted by one place would fail here.
            const int n = offset + i;
            const FeedItem& item = items.at(i);
            QCOMPARE(item.likes, n);
            QCOMPARE(item.user, QStringLiteral("Friend %1").arg(n));
            // The message where there is one, else the story.
            QCOMPARE(item.text, n % 2 == 0 ? QStringLiteral("Post %1").arg(n)
                                           : QStringLiteral("Friend %1 shared a memory.").arg(n));
            QVERIFY(item.time.isValid());
        }
    }

    void postingSendsNothing() {
        Facebook facebook(true);
        signInStored(facebook);
        // Taken after sign-in, so that its calls don't count.
        const int before = mock.calls().size();
        Upload upload;
        // No such file exists, yet the message expected below is the one about posting, so the
        // refusal must not come from trying to read it.
        upload.file = QStringLiteral("/nonexistent/photo.jpg");
        upload.albumId = QStringLiteral("900001");
        facebook.run([upload](FacebookClient* c) {
            c->uploadPhoto(8, upload);
            c->createAlbum(9, QStringLiteral("Trip"), QStringLiteral("Trip Description"));
        });
        QTRY_VERIFY_WITH_TIMEOUT(facebook.events.answered(8) && facebook.events.answered(9), kWait);
        QCOMPARE(facebook.events.failures.value(8).message, QString::fromUtf8(kFacebookNoPosting));
        QCOMPARE(facebook.events.failures.value(9).message, QString::fromUtf8(kFacebookNoPosting));
        QCOMPARE(mock.calls().size(), before);
    }

    void signOutTakesPermissionsBack() {
        Facebook facebook(false);
        signInStored(facebook);
        facebook.run([](FacebookClient* c) { c->signOut(); });
        QTRY_COMPARE_WITH_TIMEOUT(facebook.events.signedOut, 1, kWait);
        const QJsonArray revoke = mock.callsTo(QStringLiteral("/me/permissions"));
        QCOMPARE(revoke.size(), 1);
        QCOMPARE(revoke.first().toObject().value(QLatin1String("method")).toString(),
                 QStringLiteral("DELETE"));
        // Sign-out must clear the store as well as revoke at the service; the request after it
        // then fails as needing sign-in.
        QVERIFY(!facebook.secrets.contains(TokenVault::key(Service::Facebook)));
        facebook.run([](FacebookClient* c) { c->showAccount(10); });
        QTRY_VERIFY_WITH_TIMEOUT(facebook.events.failures.contains(10), kWait);
        QVERIFY(facebook.events.failures.value(10).signInNeeded);
    }
};

// Gives the tests a QCoreApplication, whose event loop the network and the QTRY waits need,
// without a display.
QTEST_GUILESS_MAIN(FacebookClientTest)
#include "tst_facebookclient.moc"
