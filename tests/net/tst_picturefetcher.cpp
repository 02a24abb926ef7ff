// Pictures fetched from a local web server: every kind of picture told from its bytes, and every
// bound a hostile or broken server can run into, each ending with a message that names it.
#include "web/PictureBytes.h"
#include "web/PictureFetcher.h"

#include "WebPictureServer.h"

#include <QBuffer>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using lumetra::web::PictureFetcher;
using lumetra::web::PictureKind;
using lumetra::web::textureDecodeSize;

namespace {

// One ended fetch. waitFor fills either picture or message and leaves the other empty, so a null
// picture means the fetch failed. While done is false nothing has arrived, and ticket stays 0.
struct Outcome {
    bool done = false;
    QImage picture;
    QString message;
    quint64 ticket = 0;
};

// Waits for the fetch of ticket to end; the test's own time limit guards against a hang.
Outcome waitFor(PictureFetcher& fetcher, quint64 ticket, int ms = 45000) {
    // The callers pass fetch() as an argument, so the fetch has begun before these connections
    // exist. An answer emitted inside fetch() itself would be missed and the wait would run out;
    // the wait relies on answers coming from the event loop, refused addresses included.
    Outcome outcome;
    QMetaObject::Connection good = QObject::connect(&fetcher, &PictureFetcher::fetched,
                                                    [&](quint64 t, const QString&, const QImage& picture) {
                                                        outcome = {true, picture, QString(), t};
                                                    });
    QMetaObject::Connection bad = QObject::connect(&fetcher, &PictureFetcher::failed,
                                                   [&](quint64 t, const QString&, const QString& message) {
                                                       outcome = {true, QImage(), message, t};
                                                   });
    // QTRY_VERIFY and QCOMPARE leave through a bare return, which a function returning Outcome
    // cannot have, so each sits in a lambda called on the spot. A failure marks the test as failed
    // but does not stop this function: after a timeout the caller gets an Outcome with done false.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.done, ms); }();
    // Both handlers write to the local outcome by reference, so they must be gone before it is; a
    // later signal from the same fetcher would otherwise write to a dead object.
    QObject::disconnect(good);
    QObject::disconnect(bad);
    [&] { QCOMPARE(outcome.ticket, ticket); }();
    return outcome;
}

// Red all over with a blue top-left quarter: at 320 x 240 the blue covers 160 x 120 pixels from
// the origin. The uneven pattern shows up a picture that comes back flipped or turned.
QImage testPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(20, 40, 220));
    return image;
}

// A failed check here returns from this helper alone; the caller goes on, with the test already
// marked as failed.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray encoded(const QImage& image, const char* format) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // The lambda takes the bare return of QVERIFY2, as in waitFor. The format name serves as the
    // message, so a missing image plugin is named.
    [&] { QVERIFY2(writer.write(image), format); }();
    return buffer.data();
}

} // namespace

// Qt Test runs initTestCase once before the other slots and calls a function with a _data partner
// once for each row that partner adds. The tests share the folder and the server but make their
// own fetcher, so limits set in one do not reach the next.
class TestPictureFetcher : public QObject {
    Q_OBJECT

private slots:
    // Order matters here: pic.png must exist before the GIF is made from it, and the server starts
    // once the files are in place. If a check fails here, Qt Test runs none of the tests.
    void initTestCase() {
        QVERIFY(folder_.isValid());
        const QImage small = testPicture(320, 240);
        for (const char* format : {"jpg", "png", "bmp", "tiff", "ico"}) {
            // An ICO side is at most 256 pixels, so 320 x 240 would not fit.
            const QImage picture = QByteArray(format) == "ico" ? testPicture(64, 48) : small;
            writeBytes(folder_.filePath(QStringLiteral("pic.") + QLatin1String(format)),
                       encoded(picture, format));
        }
        // Qt writes no GIF: ImageMagick makes it from the PNG.
        QProcess convert;
        convert.start(QStringLiteral("/usr/bin/convert"), {folder_.filePath(QStringLiteral("pic.png")),
                                                           folder_.filePath(QStringLiteral("pic.gif"))});
        // waitForFinished is false both when the program could not start and when it ran past 30
        // seconds; the exit code is read only after a real finish.
        QVERIFY2(convert.waitForFinished(30000) && convert.exitCode() == 0, "convert made no GIF");
        writeBytes(folder_.filePath(QStringLiteral("big.jpg")), encoded(testPicture(4000, 3000), "jpg"));
        // The body holds the letters BM, with which a BMP file begins. Here they come late, so a
        // check that looked for them anywhere would take the page for a picture.
        writeBytes(folder_.filePath(QStringLiteral("page.jpg")),
                   "<!DOCTYPE html><html><head><title>Moved</title></head><body>BM</body></html>");
        writeBytes(folder_.filePath(QStringLiteral("drawing.jpg")),
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                   "<rect width=\"64\" height=\"64\" fill=\"red\"/></svg>");
        // This one opens with an XML declaration, while drawing.jpg opens with the svg element
        // itself, so both usual beginnings are refused.
        writeBytes(folder_.filePath(QStringLiteral("drawing.svg")),
                   "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" "
                   "height=\"8\"/>");
        // 400 million pixels, about 1.6 GB at four bytes each. The refusal must quote the declared
        // size.
        writeBytes(folder_.filePath(QStringLiteral("bomb.jpg")), lumetra::test::bombPng(20000, 20000));
        QByteArray broken = encoded(small, "jpg");
        // Twenty bytes keep the JPEG signature but no image data: the kind is still recognised and
        // the decoding fails.
        broken.truncate(20);
        writeBytes(folder_.filePath(QStringLiteral("broken.jpg")), broken);
        const QString failure = server_.start(folder_.path());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Expected sizes for a 2048 x 2048 box. A JPEG may be decoded at a half, a quarter or an
    // eighth, and that size is kept if it fits without being much too small; otherwise the picture
    // is fitted to the box, as other kinds are.
    void textureDecodeSizes_data() {
        QTest::addColumn<QSize>("full");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("decoded");
        const int jpeg = int(PictureKind::Jpeg);
        const int png = int(PictureKind::Png);
        QTest::newRow("JPEG fits") << QSize(2048, 1536) << jpeg << QSize(2048, 1536);
        QTest::newRow("JPEG at a half") << QSize(4000, 3000) << jpeg << QSize(2000, 1500);
        // 4001 / 2 is 2000.5 and 3001 / 2 is 1500.5; both go up.
        QTest::newRow("JPEG, odd sides round up") << QSize(4001, 3001) << jpeg << QSize(2001, 1501);
        // A half is 2050 wide, two pixels too many, and a quarter only 1025. Fitting gives 3000 *
        // 2048 / 4100 = 1498.5, cut to 1498: fitted sides round down, unlike the scaled ones.
        QTest::newRow("JPEG just over at a half: fitted") << QSize(4100, 3000) << jpeg << QSize(2048, 1498);
        QTest::newRow("JPEG at a quarter") << QSize(8000, 6000) << jpeg << QSize(2000, 1500);
        // A half is 3000 wide and does not fit; a quarter is 1500 x 1125 and would waste detail
        // the box has room for.
        QTest::newRow("JPEG a quarter too small: fitted") << QSize(6000, 4500) << jpeg << QSize(2048, 1536);
        QTest::newRow("JPEG portrait") << QSize(3000, 4000) << jpeg << QSize(1500, 2000);
        QTest::newRow("JPEG at an eighth") << QSize(16000, 12000) << jpeg << QSize(2000, 1500);
        // An eighth is still 2500 wide.
        QTest::newRow("JPEG too large even at an eighth") << QSize(20000, 15000) << jpeg << QSize(2048, 1536);
        QTest::newRow("PNG fitted") << QSize(4000, 3000) << png << QSize(2048, 1536);
        // 10 * 2048 / 10000 is 2.048, so the short side ends at 2.
        QTest::newRow("PNG thin strip") << QSize(10000, 10) << png << QSize(2048, 2);
        QTest::newRow("small keeps its size") << QSize(320, 240) << png << QSize(320, 240);
    }
    void textureDecodeSizes() {
        QFETCH(QSize, full);
        QFETCH(int, kind);
        QFETCH(QSize, decoded);
        QCOMPARE(textureDecodeSize(full, QSize(2048, 2048), PictureKind(kind)), decoded);
    }

    // Whatever the address and the server's Content-Type say, the bytes decide; five redirects are
    // followed.
    void picturesByTheirBytes_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("JPEG") << "/files/pic.jpg" << QSize(320, 240);
        QTest::newRow("PNG served as JPEG") << "/files/pic.png" << QSize(320, 240);
        QTest::newRow("GIF") << "/files/pic.gif" << QSize(320, 240);
        QTest::newRow("BMP") << "/files/pic.bmp" << QSize(320, 240);
        QTest::newRow("TIFF") << "/files/pic.tiff" << QSize(320, 240);
        QTest::newRow("ICO") << "/files/pic.ico" << QSize(64, 48);
        QTest::newRow("query after the name") << "/files/pic.jpg?s=1" << QSize(320, 240);
        // Exactly the limit; the six redirects row in refusals_data is the first count past it.
        QTest::newRow("five redirects") << "/redirect/5/pic.jpg" << QSize(320, 240);
        // 2000 x 1500 and not 2048 x 1536, because a JPEG of 4000 x 3000 is decoded at a half, as
        // in the table above.
        QTest::newRow("12 MP shrunk to the texture") << "/files/big.jpg" << QSize(2000, 1500);
    }
    void picturesByTheirBytes() {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        PictureFetcher fetcher;
        const Outcome outcome = waitFor(fetcher, fetcher.fetch(server_.url(path)));
        // The message is checked before the size, so a failed fetch prints its reason instead of
        // an empty size.
        QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));
        QCOMPARE(outcome.picture.size(), size);
        // The top-left quarter is blue, the rest red: the picture is the one served, upright.
        const QColor topLeft = outcome.picture.pixelColor(size.width() / 8, size.height() / 8);
        // For 320 x 240 the samples lie at (40, 30) and (280, 210), well inside their colours,
        // where blur along the edges from JPEG coding or shrinking does not reach. The loose
        // thresholds allow for small colour shifts.
        const QColor bottomRight = outcome.picture.pixelColor(size.width() * 7 / 8, size.height() * 7 / 8);
        QVERIFY2(topLeft.blue() > 150 && topLeft.red() < 80, qPrintable(topLeft.name()));
        QVERIFY2(bottomRight.red() > 150 && bottomRight.blue() < 90, qPrintable(bottomRight.name()));
        QVERIFY(!fetcher.busy());
    }

    // Each refusal names its reason. Deadlines and caps are shortened where the default would
    // only make the test slow; the defaults themselves are checked below.
    void refusals_data() {
        QTest::addColumn<QString>("address"); // "~" stands for the server
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QString>("reason");
        // The huge Content-Length row spells this cap out as 64 MiB, so its text must change along
        // with the constant.
        const qint64 cap = lumetra::cloud::kPictureCap;
        const QString scheme = QStringLiteral("Only http and https addresses are fetched");
        QTest::newRow("file") << "file:///etc/hostname" << 30000 << cap << scheme;
        QTest::newRow("data") << "data:image/gif;base64,R0lGODlhAQABAAAAACw=" << 30000 << cap << scheme;
        QTest::newRow("qrc") << "qrc:/qt-project.org/qmessagebox/images/qtlogo-64.png" << 30000 << cap
                             << scheme;
        QTest::newRow("ftp") << "ftp://127.0.0.1/a.jpg" << 30000 << cap << scheme;
        QTest::newRow("no address") << "" << 30000 << cap << scheme;
        // A loop ends with the same message as six plain redirects: the count stops it.
        QTest::newRow("redirect loop")
            << "~/loop/a.jpg" << 30000 << cap << "127.0.0.1 sent the request on more than 5 times";
        QTest::newRow("six redirects")
            << "~/redirect/6/pic.jpg" << 30000 << cap << "127.0.0.1 sent the request on more than 5 times";
        // Bytes keep arriving here and the fetch still ends, so the deadline covers the whole
        // transfer and not just the silence between bytes.
        QTest::newRow("one byte a second")
            << "~/drip/a.jpg" << 2000 << cap << "127.0.0.1 did not answer within 2 seconds";
        QTest::newRow("stall") << "~/stall/a.jpg" << 2000 << cap
                               << "127.0.0.1 did not answer within 2 seconds";
        QTest::newRow("huge Content-Length")
            << "~/huge/a.jpg" << 30000 << cap << "The answer from 127.0.0.1 was larger than 64 MiB";
        // The message must quote the limit set on the fetcher, here 1 MiB, and not the default.
        QTest::newRow("endless body") << "~/flood/a.jpg" << 30000 << qint64(1024 * 1024)
                                      << "The answer from 127.0.0.1 was larger than 1 MiB";
        QTest::newRow("HTML at .jpg") << "~/files/page.jpg" << 30000 << cap << "it is not a picture";
        QTest::newRow("SVG at .jpg") << "~/files/drawing.jpg" << 30000 << cap << "it is not a picture";
        QTest::newRow("SVG") << "~/files/drawing.svg" << 30000 << cap << "it is not a picture";
        QTest::newRow("bomb PNG") << "~/files/bomb.jpg" << 30000 << cap << "declares 20000 x 20000 pixels";
        QTest::newRow("cut-off JPEG")
            << "~/files/broken.jpg" << 30000 << cap << "the JPEG picture cannot be decoded";
        QTest::newRow("missing") << "~/files/none.jpg" << 30000 << cap << "HTTP 404 Not Found";
        QTest::newRow("server error")
            << "~/status/500/a.jpg" << 30000 << cap << "HTTP 500 Internal Server Error";
    }
    void refusals() {
        QFETCH(QString, address);
        QFETCH(int, deadlineMs);
        QFETCH(qint64, maxBytes);
        QFETCH(QString, reason);
        if (address.startsWith(u'~')) {
            address = server_.url(address.mid(1));
        }
        PictureFetcher fetcher;
        // Starting from the fetcher's own limits keeps maxRedirects at its default of 5, which the
        // redirect rows count on. The limits are set before the fetch begins.
        lumetra::cloud::HttpLimits limits = fetcher.limits();
        limits.deadline = std::chrono::milliseconds(deadlineMs);
        limits.maxBytes = maxBytes;
        fetcher.setLimits(limits);
        const Outcome outcome = waitFor(fetcher, fetcher.fetch(address));
        QVERIFY(outcome.picture.isNull());
        // The address is quoted exactly as it was passed in; for the empty one the message begins
        // "Could not get :".
        QVERIFY2(outcome.message.startsWith(QStringLiteral("Could not get ") + address + u':'),
                 qPrintable(outcome.message));
        QVERIFY2(outcome.message.contains(reason), qPrintable(outcome.message));
        QVERIFY(!fetcher.busy());
    }

    // The picture must be fetched first: /_headers is asked through a plain network manager that
    // sets none of the expected values, so they have to come from the fetcher's earlier request.
    void boundsAndHeaders() {
        PictureFetcher fetcher;
        QCOMPARE(fetcher.limits().deadline, std::chrono::milliseconds(30000));
        QCOMPARE(fetcher.limits().maxBytes, qint64(64) * 1024 * 1024);
        QCOMPARE(fetcher.limits().maxRedirects, 5);
        const Outcome outcome =
            waitFor(fetcher, fetcher.fetch(server_.url(QStringLiteral("/files/pic.jpg"))));
        QVERIFY(!outcome.picture.isNull());
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(server_.url(QStringLiteral("/_headers")))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        // An answer that is not JSON gives an empty object, and the comparisons below then fail on
        // empty strings.
        const QJsonObject headers = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        QCOMPARE(headers.value(QStringLiteral("user-agent")).toString(),
                 QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
        QCOMPARE(headers.value(QStringLiteral("accept")).toString(),
                 QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
    }

    // A fetch started while another waits replaces it: only the newest answer comes, even when the
    // older one would have failed or succeeded later.
    void newestFetchWins() {
        PictureFetcher fetcher;
        // The spies are in place before the first fetch, so a signal from any of the three is
        // counted.
        QSignalSpy fetched(&fetcher, &PictureFetcher::fetched);
        QSignalSpy failed(&fetcher, &PictureFetcher::failed);
        fetcher.fetch(server_.url(QStringLiteral("/stall/a.jpg")));
        // Left alone, this fetch would succeed, while the stalled one would hang until its
        // deadline; both must stay silent once replaced.
        fetcher.fetch(server_.url(QStringLiteral("/files/big.jpg")));
        const quint64 newest = fetcher.fetch(server_.url(QStringLiteral("/files/pic.gif")));
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 1, 30000);
        QTest::qWait(300); // anything the replaced fetches still had to say would arrive by now
        QCOMPARE(fetched.size(), 1);
        QCOMPARE(failed.size(), 0);
        // The arguments are ticket, address and picture, in that order. Checking the ticket and
        // the address shows that the one answer belongs to the last fetch.
        QCOMPARE(fetched.at(0).at(0).value<quint64>(), newest);
        QCOMPARE(fetched.at(0).at(1).toString(), server_.url(QStringLiteral("/files/pic.gif")));
    }

    void https_data() {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("certificate trusted") << true;
        QTest::newRow("self-signed, untrusted") << false;
    }
    void https() {
        QFETCH(bool, trusted);
        // A second server over the same folder, started with true for https; it ends with the row.
        lumetra::test::WebPictureServer secure;
        const QString failure = secure.start(folder_.path(), true);
        // This check must come before the general one: a failure that mentions openssl skips the
        // row, and any other fails it.
        if (failure.contains(QStringLiteral("openssl"))) {
            QSKIP(qPrintable(failure));
        }
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        PictureFetcher fetcher;
        if (trusted) {
            // The certificates must be added before the fetch, as the connection is judged while
            // it is being set up. The other row leaves this step out and is otherwise the same.
            fetcher.addTrustedCertificates(secure.certificates());
        }
        const Outcome outcome = waitFor(fetcher, fetcher.fetch(secure.url(QStringLiteral("/files/pic.jpg"))));
        if (trusted) {
            QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));
            QCOMPARE(outcome.picture.size(), QSize(320, 240));
        } else {
            QVERIFY(outcome.picture.isNull());
            QVERIFY2(outcome.message.contains(QStringLiteral("certificate was not accepted")),
                     qPrintable(outcome.message));
        }
    }

private:
    // Declared before server_ and therefore destroyed after it, so the folder outlives the server
    // that hands out its files.
    QTemporaryDir folder_;
    lumetra::test::WebPictureServer server_;
};

// Supplies main() with the application object whose event loop the waits need. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPictureFetcher)
#include "tst_picturefetcher.moc"
