// The cloud clients' HTTP exchange against a real local server (cloud_mock.py webtest): bounds on time,
// size and redirects, the schemes it refuses, the service's own error texts, cancel and file uploads.
#include "CloudMock.h"
#include "cloud/CloudEndpoint.h"
#include "cloud/CloudHttp.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;
using namespace lumetra::cloud;
using namespace std::chrono_literals;

namespace {

// Runs the event loop until the condition holds or a generous bound passes (a hang, not a timing).
bool waitUntil(const std::function<bool()>& condition, int ms = 30000) {
    // processEvents() returns as soon as nothing is pending, so this polls rather than sleeps. The
    // condition is evaluated once more at the end, so one that came true in the last round still
    // counts.
    QDeadlineTimer bound(ms);
    while (!condition() && !bound.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return condition();
}

// calls is counted apart from the reply because a callback that came twice would leave the same
// reply behind.
struct Outcome {
    int calls = 0;
    HttpReply reply;
};

QNetworkRequest at(const QString& realAddress) {
    return QNetworkRequest(cloudUrl(realAddress));
}

} // namespace

// Each test makes its own CloudHttp, so deadlines, names and open exchanges can't leak between
// tests. The mock server is shared.
class CloudHttpTest : public QObject {
    Q_OBJECT

    test::CloudMock mock_{{QStringLiteral("webtest")}};

    // One GET, waited for.
    Outcome get(CloudHttp& http, const QNetworkRequest& request, const HttpLimits& limits = {}) {
        // Shared with the callback, which may still come after waitUntil() has given up and this
        // function has returned; a local variable captured by reference would be gone by then.
        auto outcome = std::make_shared<Outcome>();
        http.send(1, request, "GET", {}, limits, [outcome](HttpReply& reply) {
            ++outcome->calls;
            // The callback gets a reference, so the reply is copied to outlast the call.
            outcome->reply = reply;
        });
        // A timeout is not reported here. calls stays 0, and the tests that compare it with 1 fail
        // on that.
        waitUntil([&] { return outcome->calls > 0; });
        QCoreApplication::processEvents(); // a second call would show here
        return *outcome;
    }

private Q_SLOTS:
    void initTestCase() {
        registerCloudTypes();
        const QString error = mock_.start();
        if (!error.isEmpty()) {
            QFAIL(qPrintable(error));
        }
    }

    // Fail, drip and delay rules end here, and the call log starts empty, which the tests that
    // expect exactly 0 or 2 calls depend on.
    void init() { mock_.control(QStringLiteral("reset")); }

    void answersWithItsBodyAndHeaders() {
        CloudHttp http;
        const Outcome got = get(http, at(QStringLiteral("https://web.test/json?size=5000")));
        QCOMPARE(got.calls, 1);
        QVERIFY2(got.reply.ok(), qPrintable(got.reply.failure ? got.reply.failure->message : QString()));
        QCOMPARE(got.reply.status, 200);
        QCOMPARE(got.reply.body.size(), 5000);
        QCOMPARE(got.reply.contentType, QByteArray("application/json"));
        // Header names are looked up in lower case, however the server spelled them.
        QCOMPARE(got.reply.headers.value("content-length"), QByteArray("5000"));
        // The finished exchange must no longer be counted as active once its callback has run.
        QCOMPARE(http.active(), 0);
    }

    // A server that sends one byte a second never trips a per-read timeout; the total deadline ends it.
    void deadlineEndsADrip() {
        // At this rate the 200 bytes would take over three minutes, with data arriving all the
        // time, so only a limit on the whole exchange can end it.
        mock_.control(QStringLiteral("drip"), {{QStringLiteral("path"), QStringLiteral("web.test/json")},
                                               {QStringLiteral("bytes_per_second"), 1}});
        CloudHttp http;
        http.setServiceName(QStringLiteral("Google Photos"));
        HttpLimits limits;
        limits.deadline = 1500ms;
        const Outcome got = get(http, at(QStringLiteral("https://web.test/json?size=200")), limits);
        QCOMPARE(got.calls, 1);
        QVERIFY(!got.reply.ok());
        // The message uses the name set above and writes the limit in seconds with its fraction:
        // 1500 ms becomes 1.5.
        QCOMPARE(got.reply.failure->message,
                 QStringLiteral("Google Photos did not answer within 1.5 seconds."));
        QVERIFY(!got.reply.failure->cancelled);
    }

    // The two rows reach the cap in different ways. A length of 300000 announces that it exceeds
    // 102400 bytes, but a chunked answer has no length, so the bytes have to be counted as they
    // come in.
    void capEndsAnOversizedAnswer_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<QString>("message");
        QTest::newRow("announced length")
            << QStringLiteral("https://web.test/json?size=300000") << qint64(100 * 1024)
            << QStringLiteral("The answer was larger than 100 KiB.");
        QTest::newRow("chunked, no length")
            << QStringLiteral("https://web.test/chunked?size=3000000") << qint64(1024 * 1024)
            << QStringLiteral("The answer was larger than 1 MiB.");
    }

    void capEndsAnOversizedAnswer() {
        QFETCH(QString, address);
        QFETCH(qint64, cap);
        QFETCH(QString, message);
        CloudHttp http;
        HttpLimits limits;
        limits.maxBytes = cap;
        const Outcome got = get(http, at(address), limits);
        QCOMPARE(got.calls, 1);
        QVERIFY(!got.reply.ok());
        QCOMPARE(got.reply.failure->message, message);
        // What had arrived before the cap is dropped, so a caller can't mistake a cut answer for a
        // short one.
        QCOMPARE(got.reply.body.size(), 0);
    }

    // The default limits apply here. A chunked answer is not refused merely because its length is
    // unknown.
    void chunkedAnswerUnderTheCapArrivesWhole() {
        CloudHttp http;
        const Outcome got = get(http, at(QStringLiteral("https://web.test/chunked?size=200000")));
        QVERIFY(got.reply.ok());
        QCOMPARE(got.reply.body.size(), 200000);
    }

    // hops/N redirects N times before it answers. Five are followed; the sixth is the first one
    // refused, and its message names the limit.
    void redirectsAreFollowedFiveTimesAtMost() {
        CloudHttp http;
        const Outcome five = get(http, at(QStringLiteral("https://web.test/hops/5")));
        QVERIFY2(five.reply.ok(), qPrintable(five.reply.failure ? five.reply.failure->message : QString()));
        QCOMPARE(five.reply.body, QByteArray("{\"arrived\": true}"));

        const Outcome six = get(http, at(QStringLiteral("https://web.test/hops/6")));
        QVERIFY(!six.reply.ok());
        QCOMPARE(six.reply.failure->message,
                 QStringLiteral("The service sent the request on more than 5 times; it was stopped there."));

        mock_.control(QStringLiteral("reset"));
        const Outcome loop = get(http, at(QStringLiteral("https://web.test/loop")));
        QCOMPARE(loop.calls, 1);
        QVERIFY(!loop.reply.ok());
        // callsTo() counts requests, not redirects, so the limit of five gives six.
        QCOMPARE(mock_.callsTo(QStringLiteral("/web.test/loop")).size(), 6); // the first and five more
    }

    // The last row has an allowed scheme but no host, and it is refused with the same message.
    void otherSchemesAreRefusedWithoutARequest_data() {
        QTest::addColumn<QUrl>("address");
        QTest::newRow("file") << QUrl(QStringLiteral("file:///etc/passwd"));
        QTest::newRow("data") << QUrl(QStringLiteral("data:text/plain,hello"));
        QTest::newRow("qrc") << QUrl(QStringLiteral("qrc:/icons/app.png"));
        QTest::newRow("ftp") << QUrl(QStringLiteral("ftp://127.0.0.1/x"));
        QTest::newRow("no host") << QUrl(QStringLiteral("http:///x"));
    }

    void otherSchemesAreRefusedWithoutARequest() {
        QFETCH(QUrl, address);
        CloudHttp http;
        // The address goes in without at(), so it reaches CloudHttp exactly as the row gives it.
        const Outcome got = get(http, QNetworkRequest(address));
        QCOMPARE(got.calls, 1);
        QVERIFY(!got.reply.ok());
        QVERIFY2(got.reply.failure->message.startsWith(QStringLiteral("Only http and https addresses")),
                 qPrintable(got.reply.failure->message));
        // Status 0 means that there was no HTTP answer at all.
        QCOMPARE(got.reply.status, 0);
        QCOMPARE(mock_.calls().size(), 0);
    }

    void redirectToAnotherSchemeIsRefused_data() {
        QTest::addColumn<QString>("location");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("data") << QStringLiteral("data:text/plain,hello");
        QTest::newRow("qrc") << QStringLiteral("qrc:/icons/app.png");
    }

    void redirectToAnotherSchemeIsRefused() {
        QFETCH(QString, location);
        CloudHttp http;
        // The target is percent-encoded so that its own colons, slashes and commas stay inside the
        // query value and the server sends it back whole.
        const Outcome got = get(
            http, at(QStringLiteral("https://web.test/to?location=") + QUrl::toPercentEncoding(location)));
        QVERIFY(!got.reply.ok());
        QCOMPARE(got.reply.failure->message,
                 QStringLiteral(
                     "The service sent the request on to an address that is not http or https; it was not "
                     "followed."));
        // Neither the redirect's own body nor anything read from the refused address may be passed
        // on.
        QVERIFY(got.reply.body.isEmpty());
    }

    // As browsers do: 307/308 repeat the request with its body (a file is read again), 303 and a 302
    // after a POST continue with a GET. Credentials go only to the host they were meant for, and a real
    // service's absolute address is taken to the local stand-in too.
    void redirectedRequests_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("arrivedVerb");
        QTest::addColumn<bool>("bodyArrived");
        QTest::addColumn<bool>("authorizationArrived");
        // A target with only a path stays at the current server, whose paths begin with the host
        // name. The other one is a full address of a different host and has to be mapped to the
        // local server again.
        const QString same = QStringLiteral("/web.test/echo");
        const QString other = QStringLiteral("https://other.test/echo");
        QTest::newRow("307 POST") << QByteArray("POST") << false << 307 << same << "POST" << true << true;
        QTest::newRow("308 PUT file") << QByteArray("PUT") << true << 308 << same << "PUT" << true << true;
        // Here the verb changes to GET and the body is dropped, but the authorization stays,
        // because the host is the same.
        QTest::newRow("303 POST") << QByteArray("POST") << false << 303 << same << "GET" << false << true;
        QTest::newRow("302 POST") << QByteArray("POST") << false << 302 << same << "GET" << false << true;
        QTest::newRow("302 GET elsewhere")
            << QByteArray("GET") << false << 302 << other << "GET" << false << false;
        // Body and authorization are decided separately: 307 repeats the body even at another
        // host, yet the credentials stay behind.
        QTest::newRow("307 POST elsewhere")
            << QByteArray("POST") << false << 307 << other << "POST" << true << false;
    }

    void redirectedRequests() {
        QFETCH(QByteArray, verb);
        QFETCH(bool, fromFile);
        QFETCH(int, status);
        QFETCH(QString, location);
        QFETCH(QString, arrivedVerb);
        QFETCH(bool, bodyArrived);
        QFETCH(bool, authorizationArrived);
        QTemporaryDir dir;
        const QByteArray body = verb == "GET" ? QByteArray() : QByteArray(100000, 'b');
        const QString file = dir.filePath(QStringLiteral("body"));
        // Written for each row, though only the one that sends from a file reads it. It is closed
        // before the request, so all bytes are on disk.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(body) == body.size());
        out.close();

        // The location has to be filled in last. Its encoded text contains sequences such as %2F,
        // which a later arg() would take for a placeholder.
        QNetworkRequest request = at(QStringLiteral("https://web.test/to?status=%1&location=%2")
                                         .arg(status)
                                         .arg(QString::fromLatin1(QUrl::toPercentEncoding(location))));
        request.setRawHeader("Authorization", "Bearer secret");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        CloudHttp http;
        std::optional<HttpReply> got;
        // send() and sendFile() take the same kind of callback, so the checks below hold for both
        // ways of giving a body.
        const auto done = [&](HttpReply& reply) { got = reply; };
        if (fromFile) {
            http.sendFile(1, request, verb, file, {}, done);
        } else {
            http.send(1, request, verb, body, {}, done);
        }
        QVERIFY(waitUntil([&] { return got.has_value(); }));
        QVERIFY2(got->ok(), qPrintable(got->failure ? got->failure->message : QString()));
        // The echo address answers with what it received, which shows the request as it was after
        // the redirect.
        const QJsonObject echo = QJsonDocument::fromJson(got->body).object();
        QCOMPARE(echo.value(QStringLiteral("method")).toString(), arrivedVerb);
        // 100000 when the body was repeated, 0 when the request went on as a GET.
        QCOMPARE(echo.value(QStringLiteral("length")).toInt(), bodyArrived ? body.size() : 0);
        QCOMPARE(echo.value(QStringLiteral("authorization")).toString(),
                 authorizationArrived ? QStringLiteral("Bearer secret") : QString());
        // One call for the redirect and one for its target. For other.test this also shows that
        // the second request did not leave for the real host.
        QCOMPARE(mock_.calls().size(), 2); // both at the local stand-in
    }

    void serviceErrorText_data() {
        // When the body has a usable text, the status plays no part in the result, even at 200. It
        // matters only for the fallback, "HTTP", the number and the phrase if there is one.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("Google")
            << 403
            << QByteArray("{\"error\":{\"code\":403,\"message\":\"The caller does not have permission\","
                          "\"status\":\"PERMISSION_DENIED\"}}")
            << QStringLiteral("The caller does not have permission");
        QTest::newRow("Facebook") << 400
                                  << QByteArray("{\"error\":{\"message\":\"(#200) Permissions error\","
                                                "\"type\":\"OAuthException\",\"code\":200}}")
                                  << QStringLiteral("(#200) Permissions error");
        // Two texts compete here: the description wins over the short code in "error", which is
        // used only when nothing better is there, as in the row "error as text".
        QTest::newRow("OAuth") << 400
                               << QByteArray("{\"error\":\"invalid_grant\",\"error_description\":\"Token has "
                                             "been expired or revoked.\"}")
                               << QStringLiteral("Token has been expired or revoked.");
        QTest::newRow("Dropbox")
            << 409 << QByteArray("{\"error_summary\":\"path/not_found/..\",\"error\":{\".tag\":\"path\"}}")
            << QStringLiteral("path/not_found/..");
        QTest::newRow("flickr") << 200
                                << QByteArray(
                                       "{\"stat\":\"fail\",\"code\":1,\"message\":\"Photoset not found\"}")
                                << QStringLiteral("Photoset not found");
        QTest::newRow("error as text")
            << 401 << QByteArray("{\"error\":\"invalid_client\"}") << QStringLiteral("invalid_client");
        QTest::newRow("429 keeps the text")
            << 429 << QByteArray("{\"error\":{\"message\":\"Quota exceeded for reads\"}}")
            << QStringLiteral("Quota exceeded for reads");
        QTest::newRow("503 plain line") << 503 << QByteArray("Service temporarily down for maintenance\n")
                                        << QStringLiteral("Service temporarily down for maintenance");
        QTest::newRow("empty") << 404 << QByteArray() << QStringLiteral("HTTP 404 Not Found");
        // Markup is not shown to the user, so a page counts as having no text; a plain line, as in
        // the 503 row above, is taken over.
        QTest::newRow("HTML page") << 502 << QByteArray("<html><body><h1>Bad gateway</h1></body></html>")
                                   << QStringLiteral("HTTP 502 Bad Gateway");
        QTest::newRow("JSON without text")
            << 500 << QByteArray("{\"code\":17}") << QStringLiteral("HTTP 500 Internal Server Error");
        QTest::newRow("unknown status") << 599 << QByteArray() << QStringLiteral("HTTP 599");
        // The text has 503 characters once the JSON is read. It is cut to 300 in all: the a, 298
        // times b, and the ellipsis as the last one.
        QTest::newRow("long text is cut, one line")
            << 400 << (QByteArray("{\"error_description\":\"a") + QByteArray(500, 'b') + "\\nc\"}")
            << (QStringLiteral("a") + QString(298, u'b') + QChar(0x2026));
    }

    void serviceErrorText() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // Called on the class itself, so this test needs neither an exchange nor the server.
        QCOMPARE(CloudHttp::errorText(status, body), text);
    }

    void failedAnswerCarriesStatusTextAndBody() {
        mock_.control(QStringLiteral("fail"),
                      {{QStringLiteral("path"), QStringLiteral("web.test/json")},
                       {QStringLiteral("status"), 429},
                       {QStringLiteral("body"), QStringLiteral("{\"error\":{\"message\":\"Slow down\"}}")}});
        CloudHttp http;
        const Outcome got = get(http, at(QStringLiteral("https://web.test/json")));
        QVERIFY(!got.reply.ok());
        // The text for the user is drawn from the body, while status and raw body stay in the
        // reply for callers that need the details.
        QCOMPARE(got.reply.failure->message, QStringLiteral("Slow down"));
        QCOMPARE(got.reply.failure->httpStatus, 429);
        QCOMPARE(got.reply.status, 429);
        QCOMPARE(got.reply.body, QByteArray("{\"error\":{\"message\":\"Slow down\"}}"));
    }

    void unreachableServerIsAFailure() {
        QTcpServer closed;
        // listen() without a port lets the system choose a free one. Once the server is closed
        // nobody listens there, and the connection is refused at once instead of timing out.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        CloudHttp http;
        const Outcome got =
            get(http, QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port))));
        QVERIFY(!got.reply.ok());
        QVERIFY2(got.reply.failure->message.startsWith(QStringLiteral("The service could not be reached")),
                 qPrintable(got.reply.failure->message));
    }

    // Cancel ends every exchange of the request, each done() once, and leaves the others alone.
    void cancelEndsEveryExchangeOfTheRequestOnce() {
        // The delay keeps all three exchanges open until cancel() is called.
        mock_.control(QStringLiteral("delay"), {{QStringLiteral("path"), QStringLiteral("web.test/json")},
                                                {QStringLiteral("seconds"), 1.5}});
        CloudHttp http;
        QList<std::pair<Request, HttpReply>> done;
        // Number 7 is used twice, since one request may consist of several exchanges; 8 lies
        // between them to show that cancelling does not go by position.
        for (const Request request : {Request(7), Request(8), Request(7)}) {
            http.send(request, at(QStringLiteral("https://web.test/json?size=100")), "GET", {}, {},
                      [&done, request](HttpReply& reply) {
                          done.append({request, reply});
                      });
        }
        http.cancel(7);
        // No events are processed in between, so cancel() has to call the callbacks itself, before
        // it returns.
        QCOMPARE(done.size(), 2);
        for (const auto& [request, reply] : done) {
            QCOMPARE(request, Request(7));
            QVERIFY(reply.failure && reply.failure->cancelled);
        }
        QVERIFY(waitUntil([&] { return done.size() == 3; }));
        QCOMPARE(done[2].first, Request(8));
        QVERIFY(done[2].second.ok());
        // Cancelling a request that has already been answered must do nothing; a second callback
        // would raise the count above 3.
        http.cancel(7);
        http.cancel(8);
        QCoreApplication::processEvents();
        QCOMPARE(done.size(), 3);
        QCOMPARE(http.active(), 0);
    }

    void cancelBeforeARefusalIsAnsweredOnce() {
        CloudHttp http;
        int calls = 0;
        bool cancelled = false;
        // A refused address is not reported inside send(). The refusal comes later through the
        // event loop, which leaves the gap that the cancel() below falls into.
        http.send(3, QNetworkRequest(QUrl(QStringLiteral("file:///etc/passwd"))), "GET", {}, {},
                  [&](HttpReply& reply) {
                      ++calls;
                      cancelled = reply.failure && reply.failure->cancelled;
                  });
        http.cancel(3);
        // The condition is never true, so this just runs the event loop for 200 ms and gives the
        // refusal time to arrive as a second callback.
        waitUntil([] { return false; }, 200);
        QCOMPARE(calls, 1);
        // The one answer is the cancellation: it takes the place of the refusal that was still
        // waiting.
        QVERIFY(cancelled);
    }

    void fileIsSentAsTheBodyWithProgress() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("upload.bin"));
        // 3145745 bytes. The odd 17 keep the size from being a multiple of a round block size, so
        // a lost last piece would show.
        QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i) {
            // Gives varied bytes, for example 221 at position 1 and 187 at position 2, so damaged
            // or shifted content changes the hash compared below.
            content[i] = char((i * 7919) >> 3);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        // Closing flushes the last bytes; sendFile() opens the file by its path and would
        // otherwise find it too short.
        file.close();

        CloudHttp http;
        QSignalSpy progress(&http, &CloudHttp::uploadProgress);
        QNetworkRequest request = at(QStringLiteral("https://web.test/echo"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        std::optional<HttpReply> got;
        http.sendFile(42, request, "PUT", path, {}, [&](HttpReply& reply) { got = reply; });
        QVERIFY(waitUntil([&] { return got.has_value(); }));
        QVERIFY2(got->ok(), qPrintable(got->failure ? got->failure->message : QString()));
        const QJsonObject echo = QJsonDocument::fromJson(got->body).object();
        QCOMPARE(echo.value(QStringLiteral("method")).toString(), QStringLiteral("PUT"));
        QCOMPARE(echo.value(QStringLiteral("length")).toInteger(), content.size());
        QCOMPARE(echo.value(QStringLiteral("sha256")).toString(),
                 QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
        // Qt ends with a (0, 0) report; the one before says all was sent.
        bool allSent = false;
        for (const QList<QVariant>& report : std::as_const(progress)) {
            // Each report starts with the request's number, followed by the bytes sent and the
            // total.
            QCOMPARE(report.at(0).value<Request>(), Request(42));
            allSent = allSent || (report.at(1).toLongLong() == content.size() &&
                                  report.at(2).toLongLong() == content.size());
        }
        QVERIFY(allSent);
    }

    void missingFileFailsWithoutARequest() {
        CloudHttp http;
        std::optional<HttpReply> got;
        http.sendFile(1, at(QStringLiteral("https://web.test/echo")), "PUT",
                      QStringLiteral("/nonexistent/a.jpg"), {}, [&](HttpReply& reply) { got = reply; });
        // Waiting works whether the failure is reported at once or through the event loop; the
        // empty call log then shows that nothing was sent.
        QVERIFY(waitUntil([&] { return got.has_value(); }));
        QVERIFY(!got->ok());
        QCOMPARE(mock_.calls().size(), 0);
    }

    void downloadProgressCarriesTheRequest() {
        CloudHttp http;
        QSignalSpy progress(&http, &CloudHttp::downloadProgress);
        std::optional<HttpReply> got;
        http.send(9, at(QStringLiteral("https://web.test/json?size=400000")), "GET", {}, {},
                  [&](HttpReply& reply) { got = reply; });
        QVERIFY(waitUntil([&] { return got.has_value(); }));
        QVERIFY(got->ok());
        QVERIFY(!progress.isEmpty());
        // Several exchanges can share one CloudHttp, so the number is what lets a listener tell
        // whose progress it is.
        QCOMPARE(progress.last().at(0).value<Request>(), Request(9));
        QCOMPARE(progress.last().at(1).toLongLong(), 400000);
    }

    void postSendsItsBody() {
        CloudHttp http;
        QNetworkRequest request = at(QStringLiteral("https://web.test/echo"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer abc");
        std::optional<HttpReply> got;
        // The verb is given in lower case on purpose: it has to reach the server as POST.
        http.send(1, request, "post", "{\"a\":1}", {}, [&](HttpReply& reply) { got = reply; });
        QVERIFY(waitUntil([&] { return got.has_value(); }));
        const QJsonObject echo = QJsonDocument::fromJson(got->body).object();
        QCOMPARE(echo.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        // The body {"a":1} is 7 bytes long, so it arrived without the backslashes of the literal
        // and without a closing null.
        QCOMPARE(echo.value(QStringLiteral("length")).toInt(), 7);
        QCOMPARE(echo.value(QStringLiteral("authorization")).toString(), QStringLiteral("Bearer abc"));
    }
};

QTEST_GUILESS_MAIN(CloudHttpTest)
#include "tst_cloudhttp.moc"
