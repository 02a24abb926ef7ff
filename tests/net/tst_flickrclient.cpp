// flickr against its stand-in (tests/support/cloudmock/flickr.py), which checks every OAuth 1.0a
// signature with its own, independent HMAC-SHA1 code.

#include "CloudMock.h"
#include "cloud/FlickrClient.h"
#include "cloud/OAuth1.h"
#include "cloud/TokenVault.h"
#include "sharing/MemorySecretStore.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

using namespace lumetra;
using namespace lumetra::cloud;

namespace {

// Each client made here signs with this key and secret except the one in wrongSecretIsRefused(),
// which passes another secret and keeps the key.
const QString kKey = QStringLiteral("flickr-test-key");
const QString kSecret = QStringLiteral("flickr-test-secret");
const QString kSummerTrip = QStringLiteral("72157700000000001");
// Needs 64 bits: 53000000000 is far above the 4294967295 a 32-bit number can hold.
constexpr quint64 kPhotoBase = 53000000000;

// Port 0 lets the system choose an unused port. The probe is destroyed on return, after its number
// has been read, and that releases the port so that a client's own listener can bind it.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Waits for the spy's first signal, which may already have come.
bool arrived(QSignalSpy& spy) {
    // The check for a recorded signal has to come first, because wait() only notices a new one and
    // would run into its 20 seconds if the signal was already there. For the same reason a test
    // that waits for a second signal must empty the spy or compare its size.
    return !spy.isEmpty() || spy.wait(20000);
}

// Index 4 gives "53000000004". The index is the photo's place in the Summer Trip set, counted from
// 0, as setsAndPhotosPageThrough() checks for its first entry.
QString photoId(quint64 index) {
    return QString::number(kPhotoBase + index);
}

// The REST methods the stand-in was asked for, in order; "POST" for a writing one (its method is in the
// form body, which the stand-in does not list).
QStringList restMethods(test::CloudMock& mock) {
    QStringList methods;
    for (const auto& call : mock.callsTo(QStringLiteral("/api.flickr.com/services/rest"))) {
        // Two different fields are called "method": the one of the call itself is the HTTP verb,
        // the one inside its query names the REST method, such as flickr.photosets.getList.
        const QJsonObject query = call.toObject().value(QStringLiteral("query")).toObject();
        methods.append(call.toObject().value(QStringLiteral("method")).toString() == u"POST"
                           ? QStringLiteral("POST")
                           : query.value(QStringLiteral("method")).toString());
    }
    return methods;
}

} // namespace

// Runs a FlickrClient against a local service that is started once and reset before each test. A
// test usually gets a client from signedIn(), attaches its spies, makes the call and lets
// arrived() run the event loop until the answer comes as a signal. It then compares the signal's
// arguments with the service's own list of calls, so both the result and the traffic that led to
// it are checked. The number passed to a call comes back as the signal's first argument and ties
// the answer to its request.
class FlickrClientTest : public QObject {
    Q_OBJECT

    test::CloudMock mock_{{QStringLiteral("flickr")}};
    MemorySecretStore secrets_{true};
    // Keeps a pointer to secrets_, so it is declared after it and destroyed before it. init()
    // replaces the vault while clients hold the bare pointer, so a client must not outlive the
    // test that made it.
    std::unique_ptr<TokenVault> vault_;
    QTemporaryDir dataFolder_;

    // Only builds the client; signing in is left to the caller. The vault stays owned by the test
    // class.
    std::unique_ptr<FlickrClient> client(const QString& secret = kSecret) {
        ClientSetup setup;
        setup.key = kKey;
        setup.secret = secret;
        setup.tokens = vault_.get();
        // A new port for each client, since storedTokens() has two clients alive at the same time.
        setup.redirectPort = freePort();
        return std::make_unique<FlickrClient>(setup);
    }

    // A client holding tokens the service issued (as an earlier run would have stored), signed in.
    std::unique_ptr<FlickrClient> signedIn(const QString& secret = kSecret) {
        const QJsonObject tokens = mock_.issueTokens();
        // The tokens have to be in the vault before signIn() is called. With an empty vault the
        // client would ask for the browser, as in browserSignIn(), and signedIn would not come.
        vault_->save(Service::Flickr, QString::fromUtf8(QJsonDocument(tokens).toJson()));
        auto flickr = client(secret);
        QSignalSpy done(flickr.get(), &FlickrClient::signedIn);
        flickr->signIn();
        // QVERIFY returns without a value and so cannot be used in a function that returns a
        // client. A null pointer reports the failure instead, and each caller checks it with
        // QVERIFY before using the client.
        if (!arrived(done)) {
            return nullptr;
        }
        return flickr;
    }

private Q_SLOTS:
    void initTestCase() {
        // Done before any spy exists, because the tests read Request, Failure, Album and Photo
        // back out of QVariants, and Qt's meta-type system has to know those types.
        registerCloudTypes();
        const QString problem = mock_.start();
        // An empty text means the service is running. A failure in initTestCase() makes Qt Test
        // skip all test functions, so none of them waits for a service that is not there.
        if (!problem.isEmpty()) {
            QFAIL(qPrintable(problem));
        }
    }

    void init() {
        // Qt Test calls init() before each test function and before each row of a data-driven one,
        // so the list of calls starts empty every time and tests can compare it exactly.
        mock_.control(QStringLiteral("reset"));
        vault_ = std::make_unique<TokenVault>(&secrets_, dataFolder_.path());
        // A new vault is not an empty one: secrets_ lives as long as the test class and still
        // holds what the previous test stored. Without this, browserSignIn() could find old tokens
        // and never need the browser.
        vault_->clear(Service::Flickr);
    }

    void percentEncodingIsRfc3986_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("unreserved") << QStringLiteral("AZaz09-._~") << QByteArray("AZaz09-._~");
        // A blank must become %20 and a plus %2B. The form style of writing a blank as "+" would
        // change the signature base and with it the signature.
        QTest::newRow("blank and plus")
            << QStringLiteral("Ladies + Gentlemen") << QByteArray("Ladies%20%2B%20Gentlemen");
        // The characters ! * ' ( ) are encoded too, although many URL encoders leave them as they
        // are. The hex digits are capitals, which matters because signatures are computed over
        // these exact bytes.
        QTest::newRow("reserved") << QStringLiteral("Dogs, Cats & Mice!*'()/:=?")
                                  << QByteArray("Dogs%2C%20Cats%20%26%20Mice%21%2A%27%28%29%2F%3A%3D%3F");
        // Encoding works on UTF-8 bytes, not on characters: É is the two bytes C3 89 and the
        // snowman the three bytes E2 98 83.
        QTest::newRow("utf-8") << QStringLiteral("Été ☃") << QByteArray("%C3%89t%C3%A9%20%E2%98%83");
    }
    void percentEncodingIsRfc3986() {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(oauth1::percentEncode(text), encoded);
    }

    // RFC 5849 section 3.4.1.1: query with encoded and empty values, form body with "+" for a blank,
    // repeated names sorted by value.
    void signatureBaseOfRfcExample() {
        // The query is decoded before it is encoded again. For b5, "%3D%253D" decodes to "=%3D",
        // is encoded as "%3D%253D", and ends as "%253D%25253D" once the whole parameter string is
        // encoded a second time for the base.
        const QUrl address(QStringLiteral("http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b"));
        const OAuthParameters params{
            {QStringLiteral("c2"), QString()},
            {QStringLiteral("a3"), QStringLiteral("2 q")},
            {QStringLiteral("oauth_consumer_key"), QStringLiteral("9djdj82h48djs9d2")},
            {QStringLiteral("oauth_token"), QStringLiteral("kkg2d1bg8f75shh5")},
            {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
            {QStringLiteral("oauth_timestamp"), QStringLiteral("137131201")},
            {QStringLiteral("oauth_nonce"), QStringLiteral("7d8f3e4a")},
            {QStringLiteral("oauth_signature"), QStringLiteral("ignored")}};
        // The base holds a3 twice, "2 q" before "a", since "2" sorts before letters. Names with
        // empty values, c2 and c@, stay in with nothing after their equals sign. The
        // oauth_signature passed in does not appear, because a signature cannot cover itself.
        QCOMPARE(
            oauth1::signatureBase("POST", address, params),
            QByteArray(
                "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%"
                "25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%"
                "3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_"
                "token%3Dkkg2d1bg8f75shh5"));
    }

    // RFC 5849 section 1.2: the photo request signed with the token credentials.
    void signatureOfRfcExample() {
        // Port 80 is the default for http and must drop out of the base, which the expected start
        // below shows with a bare photos.example.net.
        const QUrl address(
            QStringLiteral("http://photos.example.net:80/photos?file=vacation.jpg&size=original"));
        const OAuthParameters protocol{
            {QStringLiteral("oauth_consumer_key"), QStringLiteral("dpf43f3p2l4k3l03")},
            {QStringLiteral("oauth_token"), QStringLiteral("nnpp935s01sl7vtp")},
            {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
            {QStringLiteral("oauth_timestamp"), QStringLiteral("137131202")},
            {QStringLiteral("oauth_nonce"), QStringLiteral("chapoH")}};
        const QByteArray base = oauth1::signatureBase("GET", address, protocol);
        QVERIFY(base.startsWith("GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26"));
        // The first secret belongs to the application, the second to the token; HMAC-SHA1 takes
        // both, joined by "&", as its key. Its 20 bytes are 28 characters in Base64, the last
        // being "=".
        QCOMPARE(
            oauth1::signature(base, QStringLiteral("kd94hf93k423kf44"), QStringLiteral("pfkkdhi9sl3r4s00")),
            QByteArray("MdpQcU8iPSUjWoN/UDMsK2sui9I="));
    }

    // The whole browser sign-in: request token, the browser's visit, the callback on 127.0.0.1, the
    // access token; the tokens end in the keyring and calls are signed with them.
    void browserSignIn() {
        auto flickr = client();
        QSignalSpy browser(flickr.get(), &FlickrClient::browserNeeded);
        QSignalSpy done(flickr.get(), &FlickrClient::signedIn);
        QSignalSpy refused(flickr.get(), &FlickrClient::signInFailed);
        flickr->signIn();
        QVERIFY(arrived(browser));
        const QUrl authorize = browser.first().first().toUrl();
        QVERIFY(authorize.toString().startsWith(mock_.base() +
                                                QStringLiteral("/www.flickr.com/services/oauth/authorize?")));
        QCOMPARE(QUrlQuery(authorize).queryItemValue(QStringLiteral("perms")), QStringLiteral("write"));

        QUrl callback;
        // The visit goes from the authorize page on to the client's own listener, and callback
        // receives the address it was sent to. The 200 therefore shows that the listener answered.
        QCOMPARE(mock_.browse(authorize, &callback), 200);
        QCOMPARE(callback.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(arrived(done));
        QVERIFY(refused.isEmpty());
        QCOMPARE(done.first().at(0).toBool(), false);
        QCOMPARE(done.first().at(1).toBool(), true);

        // With nothing stored, the empty text parses to an empty object, so the checks below fail
        // with a message instead of reading a missing value.
        const QJsonObject stored =
            QJsonDocument::fromJson(vault_->load(Service::Flickr).value_or(QString()).toUtf8()).object();
        QVERIFY(!stored.value(QStringLiteral("oauth_token")).toString().isEmpty());
        QVERIFY(!stored.value(QStringLiteral("oauth_token_secret")).toString().isEmpty());
        QCOMPARE(stored.value(QStringLiteral("username")).toString(), QStringLiteral("lumetra-tester"));
        QCOMPARE(mock_.callsTo(QStringLiteral("/oauth/access_token")).size(), 1);

        // The service verifies each signature, so a list that arrives shows that the new token and
        // its secret are really used for signing.
        QSignalSpy listed(flickr.get(), &FlickrClient::albumsListed);
        flickr->listAlbums(1);
        QVERIFY(arrived(listed));
    }

    // A wrong application secret: the service refuses the first signed step, and no browser opens.
    void wrongSecretIsRefused() {
        // The key is right and only the secret is wrong, so the refusal can come from nothing but
        // the signature. It hits the request for the first token, before there is an address to
        // open.
        auto flickr = client(QStringLiteral("not-the-secret"));
        QSignalSpy browser(flickr.get(), &FlickrClient::browserNeeded);
        QSignalSpy refused(flickr.get(), &FlickrClient::signInFailed);
        flickr->signIn();
        QVERIFY(arrived(refused));
        QCOMPARE(refused.first().first().toString(),
                 QStringLiteral("flickr refused the sign-in (signature_invalid)."));
        QVERIFY(browser.isEmpty());
    }

    void cancelledSignIn() {
        auto flickr = client();
        QSignalSpy browser(flickr.get(), &FlickrClient::browserNeeded);
        QSignalSpy done(flickr.get(), &FlickrClient::signedIn);
        QSignalSpy refused(flickr.get(), &FlickrClient::signInFailed);
        flickr->signIn();
        QVERIFY(arrived(browser));
        flickr->cancelSignIn();
        // Compared without waiting: cancelSignIn() emits signInFailed before it returns.
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().first().toString(), QStringLiteral("The sign-in was cancelled."));
        // The browser coming back late finds nobody listening, and nothing is exchanged or kept.
        QCOMPARE(mock_.browse(browser.first().first().toUrl()), 0);
        QVERIFY(mock_.callsTo(QStringLiteral("/oauth/access_token")).isEmpty());
        QVERIFY(!vault_->load(Service::Flickr).has_value());
        // Checked last, after the late browser visit, so that a sign-in completed by that visit
        // would be noticed as well.
        QVERIFY(done.isEmpty());
    }

    // Stored tokens do not expire: a connect tests them with flickr.test.login and opens no browser;
    // tokens flickr no longer takes lead to the browser.
    void storedTokens() {
        auto flickr = signedIn();
        QVERIFY(flickr);
        QCOMPARE(restMethods(mock_), QStringList{QStringLiteral("flickr.test.login")});
        QVERIFY(mock_.callsTo(QStringLiteral("/oauth/request_token")).isEmpty());

        // Empties the list of calls, so that the comparison at the end sees the second client's
        // calls alone.
        mock_.control(QStringLiteral("reset"));
        // Replaces the good tokens with a pair the service never issued. The client can only learn
        // this from the refused flickr.test.login, after which it has to start over with the
        // browser.
        vault_->save(Service::Flickr,
                     QStringLiteral(R"({"oauth_token":"72157-gone","oauth_token_secret":"x"})"));
        auto again = client();
        QSignalSpy browser(again.get(), &FlickrClient::browserNeeded);
        QSignalSpy done(again.get(), &FlickrClient::signedIn);
        again->signIn();
        QVERIFY(arrived(browser));
        QVERIFY(done.isEmpty());
        QCOMPARE(restMethods(mock_), QStringList{QStringLiteral("flickr.test.login")});
    }

    // Tokens refused in the middle of a session (the user removed the program's access at flickr):
    // flickr's text, and a new sign-in is needed. Signing out forgets them.
    void refusedTokensNeedANewSignIn() {
        auto flickr = signedIn();
        QVERIFY(flickr);
        mock_.control(QStringLiteral("expire"));
        QSignalSpy failed(flickr.get(), &FlickrClient::failed);
        flickr->listAlbums(51);
        QVERIFY(arrived(failed));
        // takeFirst() also removes the failure from the spy. Otherwise the next arrived(failed)
        // would return at once, and the old failure would be read as the answer to request 52.
        auto failure = failed.takeFirst().at(1).value<Failure>();
        QCOMPARE(failure.message, QStringLiteral("Invalid auth token"));
        QVERIFY(failure.signInNeeded);

        QSignalSpy out(flickr.get(), &FlickrClient::signedOut);
        flickr->signOut();
        QCOMPARE(out.size(), 1);
        QVERIFY(!vault_->load(Service::Flickr).has_value());
        // With the tokens gone, the call still gets an answer: it fails with signInNeeded, so a
        // caller waiting for request 52 is not left hanging.
        flickr->listAlbums(52);
        QVERIFY(arrived(failed));
        failure = failed.takeFirst().at(1).value<Failure>();
        QVERIFY(failure.signInNeeded);
    }

    // A sign-in the user never finishes in the browser ends at its deadline; the listener closes.
    void unfinishedSignInEndsAtItsDeadline() {
        ClientSetup setup;
        setup.key = kKey;
        setup.secret = kSecret;
        setup.tokens = vault_.get();
        setup.redirectPort = freePort();
        // Must stay well below the 20 seconds arrived() waits. The number also shows in the
        // message: 2000 milliseconds become "2 seconds".
        setup.signInDeadline = std::chrono::milliseconds(2000);
        FlickrClient flickr(setup);
        QSignalSpy browser(&flickr, &FlickrClient::browserNeeded);
        QSignalSpy refused(&flickr, &FlickrClient::signInFailed);
        flickr.signIn();
        QVERIFY(arrived(refused));
        QCOMPARE(refused.first().first().toString(),
                 QStringLiteral("The sign-in was not completed within 2 seconds."));
        QCOMPARE(browser.size(), 1);
        // browse() returns an HTTP status when someone answers, so 0 means the redirect found no
        // listener on the port.
        QCOMPARE(mock_.browse(browser.first().first().toUrl()), 0);
    }

    // Cancel during a listing: the request ends as cancelled, with no list.
    void cancelStopsAListing() {
        auto flickr = signedIn();
        QVERIFY(flickr);
        QJsonObject delay{{QStringLiteral("path"), QStringLiteral("services/rest")},
                          {QStringLiteral("seconds"), 2.0}};
        // Set after signedIn(), because flickr.test.login goes to the same address and would be
        // held up too. The answer takes 2 seconds and the cancel comes after 100 milliseconds, so
        // the request is still open at that moment.
        mock_.control(QStringLiteral("delay"), delay);
        QSignalSpy failed(flickr.get(), &FlickrClient::failed);
        QSignalSpy listed(flickr.get(), &FlickrClient::albumsListed);
        flickr->listAlbums(61);
        // With the client as context object, the timer's function is not run once the client is
        // destroyed, which covers a test that ends early.
        QTimer::singleShot(100, flickr.get(), [&flickr] { flickr->cancel(61); });
        QVERIFY(arrived(failed));
        QCOMPARE(failed.first().at(0).value<Request>(), Request(61));
        QVERIFY(failed.first().at(1).value<Failure>().cancelled);
        QVERIFY(listed.isEmpty());
    }

    // 503 sets (two pages) and a set of 1001 photos (three pages) with locations, tags and videos.
    void setsAndPhotosPageThrough() {
        auto flickr = signedIn();
        QVERIFY(flickr);
        // This empties the list of calls but leaves the issued tokens valid, as the signed calls
        // that follow depend on them.
        mock_.control(QStringLiteral("reset"));
        QSignalSpy albums(flickr.get(), &FlickrClient::albumsListed);
        flickr->listAlbums(7);
        QVERIFY(arrived(albums));
        QCOMPARE(albums.first().at(0).value<Request>(), Request(7));
        const auto sets = albums.first().at(1).value<QList<Album>>();
        QCOMPARE(sets.size(), 503);
        QCOMPARE(sets.first().id, kSummerTrip);
        QCOMPARE(sets.first().title, QStringLiteral("Summer Trip"));
        QCOMPARE(sets.first().description, QStringLiteral("Two weeks by the sea"));
        QCOMPARE(sets.first().count, 1001);
        QCOMPARE(sets.last().title, QStringLiteral("Set 503"));
        QCOMPARE(restMethods(mock_).count(QStringLiteral("flickr.photosets.getList")), 2);

        QSignalSpy photos(flickr.get(), &FlickrClient::photosListed);
        flickr->listPhotos(8, sets.first());
        QVERIFY(arrived(photos));
        const auto list = photos.first().at(1).value<QList<Photo>>();
        // Three requests fit flickr's largest page of 500 as 500 + 500 + 1. The last page holds a
        // single photo, so a mistake in the end condition would lose it or ask for a fourth page.
        QCOMPARE(list.size(), 1001);
        QCOMPARE(restMethods(mock_).count(QStringLiteral("flickr.photosets.getPhotos")), 3);

        const Photo& first = list.at(0);
        QCOMPARE(first.id, photoId(0));
        QCOMPARE(first.name, QStringLiteral("IMG_0000"));
        QCOMPARE(first.description, QStringLiteral("Photo 0 of the trip"));
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // between the macro's arguments.
        QCOMPARE(first.tags, (QStringList{QStringLiteral("beach"), QStringLiteral("sea")}));
        QVERIFY(first.hasLocation);
        QCOMPARE(first.latitude, 48.8584);
        QCOMPARE(first.longitude, 2.2945);
        QVERIFY(!first.video);
        QVERIFY(first.created.isValid());
        // flickr's 0, 0 means no location.
        QVERIFY(!list.at(1).hasLocation);
        QVERIFY(list.at(1).tags.isEmpty());
        QVERIFY(list.at(9).video);
        // Index 1000 in last place shows that the pages were joined in order.
        QCOMPARE(list.last().name, QStringLiteral("IMG_1000"));
    }

    // The largest picture of kind photo: "Original" (sent first, its size as text), or "Large 2048" in
    // the middle of the list when there is no original; a video's larger "Video Original" is passed over.
    void fetchPictureTakesTheLargest_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("size");
        QTest::newRow("original") << 0 << QByteArray("size o of");
        QTest::newRow("no original") << 1 << QByteArray("size k of");
        QTest::newRow("video") << 9 << QByteArray("size k of");
    }
    void fetchPictureTakesTheLargest() {
        QFETCH(int, index);
        QFETCH(QByteArray, size);
        auto flickr = signedIn();
        QVERIFY(flickr);
        // Only the id is set, so the client cannot use an address from a listing and has to ask
        // flickr for the photo's sizes.
        Photo photo;
        photo.id = photoId(index);
        QSignalSpy fetched(flickr.get(), &FlickrClient::pictureFetched);
        QSignalSpy failed(flickr.get(), &FlickrClient::failed);
        flickr->fetchPicture(3, photo);
        QVERIFY(arrived(fetched));
        QVERIFY(failed.isEmpty());
        // The picture's bytes carry a text that names the size and the photo. For the row "no
        // original" it is "size k of 53000000001", so a wrong size or a wrong photo both fail
        // here.
        QVERIFY(fetched.first().at(1).toByteArray().contains(QByteArray(size + " " + photo.id.toLatin1())));
        QCOMPARE(fetched.first().at(2).toString(), QStringLiteral("image/jpeg"));
    }

    // An upload with a search word of two words: flickr gets it as one quoted tag (it lists it as one
    // tag, "summertrip"), the photo lands in the set, and its bytes come back unchanged.
    void uploadKeepsATwoWordTagWhole() {
        auto flickr = signedIn();
        QVERIFY(flickr);
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString file = dataFolder_.filePath(QStringLiteral("été.jpg"));
        QVERIFY(image.save(file, "JPEG"));

        Upload upload;
        upload.file = file;
        // Accents, a blank and an ampersand here, and a plus in the description, each come out
        // changed if the fields are encoded wrongly. The file name has accents for the same
        // purpose.
        upload.name = QStringLiteral("Été à Nice & co");
        upload.description = QStringLiteral("By the sea + sun");
        upload.albumId = kSummerTrip;
        upload.tags = QStringList{QStringLiteral("Summer Trip"), QStringLiteral("beach")};
        QSignalSpy uploaded(flickr.get(), &FlickrClient::photoUploaded);
        QSignalSpy failed(flickr.get(), &FlickrClient::failed);
        flickr->uploadPhoto(11, upload);
        QVERIFY(arrived(uploaded));
        QVERIFY(failed.isEmpty());
        const auto photo = uploaded.first().at(1).value<Photo>();
        QVERIFY(!photo.id.isEmpty());
        QCOMPARE(photo.name, upload.name);
        // Read directly after photoUploaded, so the signal must not come before the photo has been
        // added to its set.
        QCOMPARE(restMethods(mock_).last(), QStringLiteral("POST")); // the set's addPhoto
        QVERIFY(mock_.callsTo(QStringLiteral("/up.flickr.com/services/upload"))
                    .first()
                    .toObject()
                    .value(QStringLiteral("authorization"))
                    .toString()
                    .startsWith(QStringLiteral("OAuth ")));

        Album set;
        set.id = kSummerTrip;
        QSignalSpy photos(flickr.get(), &FlickrClient::photosListed);
        flickr->listPhotos(12, set);
        QVERIFY(arrived(photos));
        const Photo listed = photos.first().at(1).value<QList<Photo>>().last();
        QCOMPARE(listed.id, photo.id);
        QCOMPARE(listed.name, upload.name);
        QCOMPARE(listed.description, upload.description);
        // Sent without quotes, "Summer Trip" would be split at the blank and the list would hold
        // three tags instead of two.
        QCOMPARE(listed.tags, (QStringList{QStringLiteral("summertrip"), QStringLiteral("beach")}));
        QVERIFY(!listed.hasLocation);

        QSignalSpy fetched(flickr.get(), &FlickrClient::pictureFetched);
        flickr->fetchPicture(13, listed);
        QVERIFY(arrived(fetched));
        QFile sent(file);
        QVERIFY(sent.open(QIODevice::ReadOnly));
        // Compared with the file on disk, not with the image: encoding the JPEG again could look
        // the same and still change its bytes.
        QCOMPARE(fetched.first().at(1).toByteArray(), sent.readAll());
    }

    // flickr's <rsp stat="fail">: its text, and no success.
    void refusedUploadFails() {
        auto flickr = signedIn();
        QVERIFY(flickr);
        const QString file = dataFolder_.filePath(QStringLiteral("notes.txt"));
        QFile text(file);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture\n");
        // Closing writes out the buffered text, so the client reads the whole file.
        text.close();
        Upload upload;
        upload.file = file;
        upload.name = QStringLiteral("notes");
        // Naming a set matters for the last check: a client that overlooked the refusal would go
        // on to addPhoto and leave a "POST" in the list.
        upload.albumId = kSummerTrip;
        QSignalSpy uploaded(flickr.get(), &FlickrClient::photoUploaded);
        QSignalSpy failed(flickr.get(), &FlickrClient::failed);
        flickr->uploadPhoto(21, upload);
        QVERIFY(arrived(failed));
        QCOMPARE(failed.first().at(0).value<Request>(), Request(21));
        QCOMPARE(failed.first().at(1).value<Failure>().message,
                 QStringLiteral("Filetype was not recognised"));
        QVERIFY(uploaded.isEmpty());
        QVERIFY(!restMethods(mock_).contains(QStringLiteral("POST"))); // no addPhoto
    }

    // A set is made around a photo; a photo is added to a set once, a second add counts as done.
    void setsAreMadeAroundAPhoto() {
        auto flickr = signedIn();
        QVERIFY(flickr);
        QSignalSpy created(flickr.get(), &FlickrClient::albumCreated);
        QSignalSpy failed(flickr.get(), &FlickrClient::failed);
        // No photo is given, and a flickr set cannot exist without one. The client ends the
        // request itself, with no writing call made.
        flickr->createAlbum(31, QStringLiteral("Holidays"), QStringLiteral("Holidays Description"));
        QVERIFY(arrived(failed));
        QVERIFY(
            failed.first().at(1).value<Failure>().message.contains(QStringLiteral("upload a photo first")));
        QVERIFY(!restMethods(mock_).contains(QStringLiteral("POST"))); // no create

        flickr->createAlbum(32, QStringLiteral("Holidays"), QStringLiteral("Holidays Description"),
                            photoId(4));
        QVERIFY(arrived(created));
        const auto album = created.first().at(1).value<Album>();
        QVERIFY(!album.id.isEmpty());
        QCOMPARE(album.title, QStringLiteral("Holidays"));

        QSignalSpy added(flickr.get(), &FlickrClient::addedToSet);
        flickr->addToSet(33, album.id, photoId(6));
        QVERIFY(arrived(added));
        flickr->addToSet(34, album.id, photoId(6));
        // arrived() would return at once here, since the first add is already recorded, so the
        // test waits for a count of two.
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 2, 20000);
        QCOMPARE(added.last().first().value<Request>(), Request(34));
        // The one failure is that of request 31; adding the same photo again brought no second
        // one.
        QCOMPARE(failed.size(), 1);

        QSignalSpy photos(flickr.get(), &FlickrClient::photosListed);
        flickr->listPhotos(35, album);
        QVERIFY(arrived(photos));
        // Photo 4, which the set was made around, and photo 6, counted once although it was added
        // twice.
        QCOMPARE(photos.first().at(1).value<QList<Photo>>().size(), 2);
    }

    // {"stat":"fail","code":N,"message":…} ends the request with flickr's own text.
    void serviceErrorsKeepTheirText_data() {
        QTest::addColumn<bool>("listing");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown set") << true << QStringLiteral("1") << QStringLiteral("Photoset not found");
        QTest::newRow("unknown photo") << false << QStringLiteral("2") << QStringLiteral("Photo not found");
    }
    void serviceErrorsKeepTheirText() {
        QFETCH(bool, listing);
        QFETCH(QString, id);
        QFETCH(QString, message);
        auto flickr = signedIn();
        QVERIFY(flickr);
        QSignalSpy failed(flickr.get(), &FlickrClient::failed);
        if (listing) {
            Album set;
            set.id = id;
            flickr->listPhotos(41, set);
        } else {
            Photo photo;
            photo.id = id;
            flickr->fetchPicture(41, photo);
        }
        QVERIFY(arrived(failed));
        QCOMPARE(failed.first().at(0).value<Request>(), Request(41));
        const auto failure = failed.first().at(1).value<Failure>();
        QCOMPARE(failure.message, message);
        // A missing set or photo is no problem with the tokens. Only refusals such as "Invalid
        // auth token" may send the user back to the sign-in.
        QVERIFY(!failure.signInNeeded);
        QVERIFY(!failure.cancelled);
    }
};

// No GUI application is needed: the network, timers and spies only want an event loop, and QImage
// works without one.
QTEST_GUILESS_MAIN(FlickrClientTest)
#include "tst_flickrclient.moc"
