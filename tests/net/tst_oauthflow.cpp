// The browser sign-in against a local OAuth 2 service (cloud_mock.py webtest, host "auth.test"), which
// checks PKCE and hands out codes holding "/" and "+". The test plays the browser (CloudMock::browse).
#include "CloudMock.h"
#include "cloud/CloudEndpoint.h"
#include "cloud/CloudHttp.h"
#include "cloud/LoopbackRedirect.h"
#include "cloud/OAuth2Flow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

using namespace lumetra;
using namespace lumetra::cloud;
using namespace std::chrono_literals;

namespace {

// The system completes a TCP connection for a listening socket by itself, so this blocking wait
// works even when the listener lives on the same thread.
bool connects(const QHostAddress& address, quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(address, port);
    return socket.waitForConnected(3000);
}

// FullyDecoded turns %2F and %2B back into "/" and "+". QUrlQuery leaves a literal "+" alone and
// does not read it as a space.
QString item(const QUrl& url, const char* key) {
    return QUrlQuery(url).queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

// The callback address of a sign-in, as the browser would call it, with the given query.
QUrl callback(const QUrl& authorize, const QList<QPair<QString, QString>>& items) {
    QUrl url(item(authorize, "redirect_uri"));
    QByteArray query;
    for (const auto& [key, value] : items) {
        // Names and values are encoded separately, so "&", "=" or "+" inside a value cannot be
        // taken for query syntax.
        query += (query.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(key) + '=' +
                 QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(query));
    return url;
}

// Waiting on the spy runs the event loop, which the listener on this thread needs in order to
// answer. The result is 0 when no HTTP status arrived, as after a refused connection.
int browserGet(const QUrl& url) {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    QSignalSpy done(reply, &QNetworkReply::finished);
    // A reply that has already finished will not emit the signal again, and the wait would last
    // its full ten seconds.
    if (!reply->isFinished()) {
        done.wait(10000);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status;
}

} // namespace

// One mock service is shared by the tests, while each test makes its own client, flow or listener.
// No sign-in carries over from one test to the next.
class OAuthFlowTest : public QObject {
    Q_OBJECT

    test::CloudMock mock_{{QStringLiteral("webtest")}};

    static OAuth2Setup setup(std::chrono::milliseconds deadline = 60s) {
        OAuth2Setup setup;
        // The address already has a query. The flow must add its parameters without losing
        // "prompt", which signInIsGranted checks.
        setup.authorizeUrl = QUrl(QStringLiteral("https://auth.test/authorize?prompt=consent"));
        setup.tokenUrl = QUrl(QStringLiteral("https://auth.test/token"));
        // The space shows whether values are encoded properly in the authorize address.
        setup.clientId = QStringLiteral("client 1");
        setup.scopes = {QStringLiteral("files.content.read"), QStringLiteral("files.content.write")};
        setup.extraAuthorizeParameters = {{QStringLiteral("token_access_type"), QStringLiteral("offline")}};
        setup.deadline = deadline;
        return setup;
    }

    // The order of the members counts: http must exist before flow, which is built with it, and
    // flow before the spies. Destruction runs the other way round. The spies are connected before
    // a test calls start(), so signals sent from within start() are recorded.
    struct Run {
        CloudHttp http;
        OAuth2Flow flow;
        QSignalSpy browser{&flow, &OAuth2Flow::browserNeeded};
        QSignalSpy granted{&flow, &OAuth2Flow::granted};
        QSignalSpy failed{&flow, &OAuth2Flow::failed};
        explicit Run(const OAuth2Setup& setup)
            : flow(setup, http) {}
        // Taken from the recorded signal, not from the live listener, so address and port can
        // still be read after the listener has closed.
        QUrl address() const { return browser.isEmpty() ? QUrl() : browser.first().first().toUrl(); }
        quint16 port() const { return QUrl(item(address(), "redirect_uri")).port(); }
        // Valid only after a grant: last() must not be called on an empty list.
        OAuthTokens tokens() const { return granted.last().first().value<OAuthTokens>(); }
    };

private Q_SLOTS:
    void initTestCase() {
        // The types have to be registered before a QSignalSpy can record signals that carry them
        // and value() can read them back.
        registerCloudTypes();
        qRegisterMetaType<OAuthTokens>();
        const QString error = mock_.start();
        // A failure in initTestCase makes Qt Test skip the test functions, so none runs without
        // its service.
        if (!error.isEmpty()) {
            QFAIL(qPrintable(error));
        }
    }

    // Called before each test and each data row. Tests that count calls or ask for delays and
    // failures rely on this to start from a known state.
    void init() { mock_.control(QStringLiteral("reset")); }

    // The whole sign-in: PKCE checked by the service, a code with "/" and "+" exchanged as it came.
    void signInIsGranted() {
        Run run(setup());
        run.flow.start();
        // No event loop has run since start(), so the signal must have been sent from inside it.
        QCOMPARE(run.browser.size(), 1);
        QVERIFY(run.flow.waiting());
        const QUrl address = run.address();
        QCOMPARE(item(address, "prompt"), QStringLiteral("consent"));
        QCOMPARE(item(address, "response_type"), QStringLiteral("code"));
        QCOMPARE(item(address, "client_id"), QStringLiteral("client 1"));
        // The port becomes known once the listener is bound, so listening has to come before the
        // browser address is made.
        QCOMPARE(item(address, "redirect_uri"), QStringLiteral("http://127.0.0.1:%1/").arg(run.port()));
        QCOMPARE(item(address, "scope"), QStringLiteral("files.content.read files.content.write"));
        QCOMPARE(item(address, "code_challenge_method"), QStringLiteral("S256"));
        // A SHA-256 digest has 32 bytes. Base64url without padding takes 43 characters for them,
        // as 256 bits divided by 6 is rounded up.
        QCOMPARE(item(address, "code_challenge").size(), 43);
        QCOMPARE(item(address, "state").size(), 43); // 32 random bytes
        QCOMPARE(item(address, "token_access_type"), QStringLiteral("offline"));

        QUrl redirectedTo;
        QCOMPARE(mock_.browse(address, &redirectedTo), 200);
        const QString code = item(redirectedTo, "code");
        // Guards the test itself: without both characters in the code, a mistake in decoding or
        // encoding would go unseen.
        QVERIFY2(code.contains(u'/') && code.contains(u'+'), qPrintable(code));

        // The answer to the browser does not wait for the grant, which arrives later with the
        // reply to the token request.
        QTRY_COMPARE_WITH_TIMEOUT(run.granted.size(), 1, 20000);
        QCOMPARE(run.failed.size(), 0);
        const OAuthTokens tokens = run.tokens();
        QVERIFY(tokens.accessToken.startsWith(QStringLiteral("a-")));
        QVERIFY(tokens.refreshToken.startsWith(QStringLiteral("r-")));
        // The expiry is a point in time, not a duration; 3000 seconds from now is a lower bound
        // with room for a slow run.
        QVERIFY(tokens.expires > QDateTime::currentDateTimeUtc().addSecs(3000));
        QCOMPARE(mock_.callsTo(QStringLiteral("/auth.test/token")).size(), 1);
        QVERIFY(!run.flow.waiting());

        // The listener closed after its one callback.
        QVERIFY(!connects(QHostAddress::LocalHost, run.port()));
    }

    // Only this computer may call back: the listener is on 127.0.0.1, never on every interface.
    void listensOnLoopbackOnly() {
        Run run(setup());
        run.flow.start();
        const quint16 port = run.port();
        QVERIFY(port != 0);

        QProcess ss;
        // The options ask for listening TCP sockets with numeric ports and no heading. The fourth
        // column is then the local address with its port.
        ss.start(QStringLiteral("ss"), {QStringLiteral("-ltnH")});
        if (ss.waitForFinished(10000) && ss.exitCode() == 0) {
            QStringList local;
            for (const QString& line : QString::fromLocal8Bit(ss.readAllStandardOutput()).split(u'\n')) {
                const QStringList fields = line.simplified().split(u' ');
                if (fields.size() >= 4 && fields[3].endsWith(QStringLiteral(":%1").arg(port))) {
                    local.append(fields[3]);
                }
            }
            QCOMPARE(local, QStringList{QStringLiteral("127.0.0.1:%1").arg(port)});
        } else {
            qWarning("ss could not be run; only the connections are checked");
        }
        QVERIFY(connects(QHostAddress::LocalHost, port));
        QVERIFY(!connects(QHostAddress::LocalHostIPv6, port));
        // Connecting to this computer's own network addresses would succeed if the listener were
        // bound to every interface, so no second machine is needed.
        for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
            if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol) {
                QVERIFY2(!connects(address, port), qPrintable(address.toString()));
            }
        }
        run.flow.cancel();
    }

    // A callback with a wrong state is answered with an error page and ignored; the sign-in ends at its
    // deadline, never with a grant.
    void wrongStateIsIgnoredUntilTheDeadline() {
        // A deadline of 2 seconds keeps the test short. The same number appears in the expected
        // message.
        Run run(setup(2s));
        run.flow.start();
        QUrl forged = run.address();
        QUrlQuery query(forged);
        // Only the state is replaced, by a token of the same form, so nothing else can be the
        // reason for the refusal.
        query.removeQueryItem(QStringLiteral("state"));
        query.addQueryItem(QStringLiteral("state"), OAuth2Flow::randomToken());
        forged.setQuery(query);
        QCOMPARE(mock_.browse(forged), 400);
        // The wrong callback must leave the sign-in open, or a stray request could end it for the
        // user.
        QVERIFY(run.flow.waiting());
        QTRY_COMPARE_WITH_TIMEOUT(run.failed.size(), 1, 20000);
        QCOMPARE(run.failed.size(), 1);
        QCOMPARE(run.failed.first().at(0).toString(),
                 QStringLiteral("The sign-in was not completed within 2 seconds."));
        // The second argument tells a cancelled sign-in (true) from one that failed (false);
        // running out of time counts as a failure.
        QCOMPARE(run.failed.first().at(1).toBool(), false);
        QCOMPARE(run.granted.size(), 0);
        // The code from the wrong callback must not even be tried at the service.
        QCOMPARE(mock_.callsTo(QStringLiteral("/auth.test/token")).size(), 0);
        QVERIFY(!connects(QHostAddress::LocalHost, run.port()));
    }

    void rightStateAfterAWrongOneIsGranted() {
        Run run(setup());
        run.flow.start();
        const QUrl address = run.address();
        // One callback has a wrong state and the next has none. Both get 400 and leave the
        // listener open for the real one.
        QCOMPARE(browserGet(callback(address, {{QStringLiteral("code"), QStringLiteral("x")},
                                               {QStringLiteral("state"), QStringLiteral("guess")}})),
                 400);
        QCOMPARE(browserGet(callback(address, {{QStringLiteral("code"), QStringLiteral("x")}})), 400);
        QCOMPARE(mock_.browse(address), 200);
        QTRY_COMPARE_WITH_TIMEOUT(run.granted.size(), 1, 20000);
        QCOMPARE(run.failed.size(), 0);
    }

    void refusalInTheBrowserGivesTheServiceText_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("message");
        QTest::newRow("with description") << QStringLiteral("The user denied your request.")
                                          << QStringLiteral("The user denied your request.");
        // An empty description means the parameter is left out of the callback, and a fixed
        // sentence takes its place.
        QTest::newRow("without") << QString() << QStringLiteral("Access was not granted in the browser.");
    }

    void refusalInTheBrowserGivesTheServiceText() {
        QFETCH(QString, description);
        QFETCH(QString, message);
        Run run(setup());
        run.flow.start();
        // The state must be the right one here as well: otherwise the callback would be ignored
        // and the refusal never read.
        QList<QPair<QString, QString>> items{{QStringLiteral("error"), QStringLiteral("access_denied")},
                                             {QStringLiteral("state"), item(run.address(), "state")}};
        if (!description.isEmpty()) {
            items.append({QStringLiteral("error_description"), description});
        }
        // A refusal is a proper callback and gets the normal page. The failure is there straight
        // away, since no token request follows.
        QCOMPARE(browserGet(callback(run.address(), items)), 200);
        QCOMPARE(run.failed.size(), 1);
        QCOMPARE(run.failed.first().at(0).toString(), message);
        QCOMPARE(run.failed.first().at(1).toBool(), false);
        QVERIFY(!run.flow.waiting());
    }

    void busyPortFailsAtOnce() {
        QTcpServer other;
        // Port 0 lets the system choose a free port. The server stays open until the test ends, so
        // the flow finds that port taken.
        QVERIFY(other.listen(QHostAddress::LocalHost));
        OAuth2Setup taken = setup();
        taken.port = other.serverPort();
        Run run(taken);
        run.flow.start();
        // The browser must not be opened when its callback would have nowhere to go.
        QCOMPARE(run.browser.size(), 0);
        QCOMPARE(run.failed.size(), 1);
        QCOMPARE(run.failed.first().at(0).toString(),
                 QStringLiteral("Port %1 on 127.0.0.1 is in use by another program; close it and try again.")
                     .arg(other.serverPort()));
        QVERIFY(!run.flow.waiting());
    }

    void cancelEndsTheSignIn() {
        Run run(setup());
        run.flow.start();
        const QUrl address = run.address();
        run.flow.cancel();
        // cancel() reports the failure before it returns, so no waiting is needed.
        QCOMPARE(run.failed.size(), 1);
        QCOMPARE(run.failed.first().at(0).toString(), QStringLiteral("The sign-in was cancelled."));
        QCOMPARE(run.failed.first().at(1).toBool(), true);
        QVERIFY(!run.flow.waiting());
        QCOMPARE(mock_.browse(address), 0); // nobody listens any more
        run.flow.cancel();                  // nothing left to cancel
        QCOMPARE(run.failed.size(), 1);
    }

    void cancelDuringTheTokenExchange() {
        // The token reply is held back for a second, which leaves time to cancel between the
        // callback and the grant.
        mock_.control(QStringLiteral("delay"), {{QStringLiteral("path"), QStringLiteral("auth.test/token")},
                                                {QStringLiteral("seconds"), 1.0}});
        Run run(setup());
        run.flow.start();
        QCOMPARE(mock_.browse(run.address()), 200);
        // The browser part is done by now, so waiting() covers the token exchange too.
        QVERIFY(run.flow.waiting());
        run.flow.cancel();
        QCOMPARE(run.failed.size(), 1);
        QCOMPARE(run.failed.first().at(1).toBool(), true);
        // Longer than the delay of one second, and the event loop keeps running, so a late grant
        // would be seen by the next check.
        QTest::qWait(1500); // the service's late answer is dropped
        QCOMPARE(run.granted.size(), 0);
        QCOMPARE(run.failed.size(), 1);
    }

    void refreshKeepsTheRefreshToken() {
        const QJsonObject issued = mock_.issueTokens();
        Run run(setup());
        const QString refreshToken = issued.value(QStringLiteral("refresh_token")).toString();
        // A refresh goes straight to the token address; start() and the browser are not involved.
        run.flow.refresh(refreshToken);
        QTRY_COMPARE_WITH_TIMEOUT(run.granted.size(), 1, 20000);
        const OAuthTokens tokens = run.tokens();
        QVERIFY(tokens.accessToken.startsWith(QStringLiteral("a-")));
        QVERIFY(tokens.accessToken != issued.value(QStringLiteral("access_token")).toString());
        // The grant carries the refresh token that was passed in, so storing the new tokens does
        // not lose it.
        QCOMPARE(tokens.refreshToken, refreshToken);

        // The same flow is used again after its grant, now to see a refresh fail with the
        // service's own words.
        run.flow.refresh(QStringLiteral("r-revoked"));
        QTRY_COMPARE_WITH_TIMEOUT(run.failed.size(), 1, 20000);
        QCOMPARE(run.failed.first().at(0).toString(), QStringLiteral("Token revoked"));
    }

    void tokenRefusalGivesTheServiceText() {
        // The service's readable description is shown, not the short code "invalid_client" beside
        // it.
        mock_.control(
            QStringLiteral("fail"),
            {{QStringLiteral("path"), QStringLiteral("auth.test/token")},
             {QStringLiteral("status"), 400},
             {QStringLiteral("body"),
              QStringLiteral("{\"error\":\"invalid_client\",\"error_description\":\"The OAuth client was not "
                             "found.\"}")}});
        Run run(setup());
        run.flow.start();
        QCOMPARE(mock_.browse(run.address()), 200);
        QTRY_COMPARE_WITH_TIMEOUT(run.failed.size(), 1, 20000);
        QCOMPARE(run.failed.first().at(0).toString(), QStringLiteral("The OAuth client was not found."));
        QCOMPARE(run.granted.size(), 0);
    }

    // The grant above proves the verifier matched only because the service checks it: a wrong one is
    // refused.
    void serviceRefusesAWrongVerifier() {
        // The listener and the requests are put together by hand here, because OAuth2Flow keeps
        // its challenge and verifier matched.
        LoopbackRedirect redirect;
        QString error;
        QVERIFY(redirect.listen(0, 60s, &error));
        QSignalSpy received(&redirect, &LoopbackRedirect::received);
        const QString redirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(redirect.port());
        QUrl authorize = cloudUrl(QStringLiteral("https://auth.test/authorize"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
        query.addQueryItem(QStringLiteral("state"), QStringLiteral("s"));
        // The challenge belongs to the verifier "right", while the form below sends "wrong".
        query.addQueryItem(QStringLiteral("code_challenge"),
                           OAuth2Flow::challengeFor(QStringLiteral("right")));
        query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        authorize.setQuery(query);
        QCOMPARE(mock_.browse(authorize), 200);
        QCOMPARE(received.size(), 1);
        const QString code = received.first().first().value<QUrlQuery>().queryItemValue(
            QStringLiteral("code"), QUrl::FullyDecoded);
        CloudHttp http;
        QNetworkRequest request(cloudUrl(QStringLiteral("https://auth.test/token")));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        // The decoded code is encoded again for the form. A bare "+" in it would be read as a
        // space, and the service would see another code.
        const QByteArray form = "grant_type=authorization_code&code=" + QUrl::toPercentEncoding(code) +
                                "&redirect_uri=" + QUrl::toPercentEncoding(redirectUri) +
                                "&code_verifier=wrong";
        std::optional<HttpReply> got;
        // The handler runs later from the event loop and writes to a local variable, so the test
        // must stay in this function until it is filled.
        http.send(1, request, "POST", form, {}, [&](HttpReply& reply) { got = reply; });
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 20000);
        QVERIFY(!got->ok());
        QCOMPARE(got->failure->message, QStringLiteral("PKCE check failed"));
    }

    void pkceChallengeIsS256() {
        // RFC 7636, appendix B.
        QCOMPARE(OAuth2Flow::challengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
        // 32 random bytes give 43 characters. The pattern below allows only the base64url
        // alphabet, so the token can stand in a URL without encoding.
        const QString a = OAuth2Flow::randomToken();
        QCOMPARE(a.size(), 43);
        QVERIFY(a != OAuth2Flow::randomToken());
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(a).hasMatch());
    }

    void tokensJson() {
        OAuthTokens tokens;
        tokens.accessToken = QStringLiteral("a-1");
        tokens.refreshToken = QStringLiteral("r-1");
        // The 6 milliseconds show that the JSON form keeps more than whole seconds.
        tokens.expires = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
        const OAuthTokens back = OAuthTokens::fromJson(tokens.toJson());
        QCOMPARE(back.accessToken, tokens.accessToken);
        QCOMPARE(back.refreshToken, tokens.refreshToken);
        QCOMPARE(back.expires, tokens.expires);

        QVERIFY(OAuthTokens::fromJson(QStringLiteral("not json")).empty());
        // A refresh token alone does not make a usable set; without an access token it counts as
        // empty.
        QVERIFY(OAuthTokens::fromJson(QStringLiteral("{\"refresh_token\":\"r\"}")).empty());
        // An older version's token file, moved into the keyring as it was.
        const OAuthTokens old = OAuthTokens::fromJson(
            QStringLiteral("{\"Token/AccessToken\":\"a-old\",\"Token/RefreshToken\":\"r-old\"}"));
        QCOMPARE(old.accessToken, QStringLiteral("a-old"));
        QCOMPARE(old.refreshToken, QStringLiteral("r-old"));
        // The old form has no expiry, and the date stays invalid instead of being made up.
        QVERIFY(!old.expires.isValid());
    }

    // The listener alone: its query decoding and its bounds.
    void callbackQueryIsDecodedOnce() {
        LoopbackRedirect redirect;
        QString error;
        QVERIFY(redirect.listen(0, 60s, &error));
        redirect.expect(QStringLiteral("state"), QStringLiteral("s t+/%"));
        QSignalSpy received(&redirect, &LoopbackRedirect::received);
        // In this query "+" is a space and %2B a plus, so the state reads "s t+/%". arg() fills
        // only the lowest-numbered marker, %1, and leaves sequences such as %2F and %25 as they
        // are.
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/?code=4%2F0Ab%2Bc%2Fd&state=s+t%2B%2F%25&e=%26%3D")
                           .arg(redirect.port()));
        QCOMPARE(browserGet(url), 200);
        QCOMPARE(received.size(), 1);
        const QUrlQuery query = received.first().first().value<QUrlQuery>();
        QCOMPARE(query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded),
                 QStringLiteral("4/0Ab+c/d"));
        // The encoded "&" and "=" must be decoded after the query has been split, or this item
        // would break apart.
        QCOMPARE(query.queryItemValue(QStringLiteral("e"), QUrl::FullyDecoded), QStringLiteral("&="));
        // The first accepted callback closes the listener.
        QVERIFY(!redirect.isListening());
    }

    void oversizedOrForeignRequestsAreRefused() {
        LoopbackRedirect redirect;
        QString error;
        QVERIFY(redirect.listen(0, 60s, &error));
        redirect.expect(QStringLiteral("state"), QStringLiteral("s"));
        QSignalSpy received(&redirect, &LoopbackRedirect::received);

        // The listener runs on this thread: wait by running the event loop, never by blocking.
        const auto exchange = [&](const QByteArray& request) {
            QTcpSocket socket;
            QByteArray answer;
            QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
            socket.connectToHost(QHostAddress::LocalHost, redirect.port());
            // The socket is not connected yet; QTcpSocket keeps the bytes and sends them once it
            // is.
            socket.write(request);
            QDeadlineTimer bound(10000);
            // The loop ends when the listener closes the connection, or after ten seconds if it
            // does not. Each pass handles events for at most about 50 ms before the bound is
            // checked again.
            while (socket.state() != QAbstractSocket::UnconnectedState && !bound.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            return answer.left(answer.indexOf("\r\n"));
        };
        // Over the bound: refused, or cut off while the rest still arrives (a reset loses the page).
        const QByteArray oversized =
            exchange("GET /?state=s" + QByteArray(9000, 'x') + " HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY2(oversized.isEmpty() || oversized == "HTTP/1.1 431 Request Header Fields Too Large",
                 oversized);
        // The state is right, so the method alone causes the refusal.
        QCOMPARE(exchange("POST /?state=s HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"),
                 QByteArray("HTTP/1.1 400 Bad Request"));
        // Browsers ask for this icon on their own. The request must neither count as the callback
        // nor close the listener.
        QCOMPARE(exchange("GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n"),
                 QByteArray("HTTP/1.1 400 Bad Request"));
        QCOMPARE(received.size(), 0);
        QVERIFY(redirect.isListening());
        // The same listener still takes a proper callback after three refused requests.
        QCOMPARE(exchange("GET /?state=s HTTP/1.1\r\nHost: x\r\n\r\n"), QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(received.size(), 1);
    }
};

// The tests need an event loop for sockets and timers but no display, so the application is
// created without a GUI.
QTEST_GUILESS_MAIN(OAuthFlowTest)
#include "tst_oauthflow.moc"
