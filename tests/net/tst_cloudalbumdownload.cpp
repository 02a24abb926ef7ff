/*
 * Runs CloudAlbumDownload against a local HTTP server that stands in for the picture host, then
 * checks the files written, the album table and the signals. A test uploads its pictures with
 * put(), describes them with photo() or video(), and hands the list to download(), which drives
 * one engine to its finished signal and collects what it reported. The results are read back
 * through filesIn(), rows() and fetches(). init() rebuilds the data folder, session, album store
 * and cloud thread for each test, so only the server process and the temporary folder's path carry
 * over.
 */
#include "app/AppPaths.h"
#include "app/Session.h"
#include "cloud/CloudAlbumDownload.h"
#include "cloud/CloudThread.h"
#include "organizer/AlbumStore.h"

#include "CloudMock.h"
#include "FullDisk.h"
#include "GoogleAlbumFixture.h"
#include "PictureHostClient.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;
using namespace lumetra::cloud;

namespace {

// A photo-like picture (noise over a gradient, so it does not shrink to nothing) in format.
QByteArray picture(int width, int height, quint32 seed, const char* format = "JPEG") {
    // The seed fixes every pixel, so the same arguments give the same picture again and two seeds
    // give files that a byte comparison can tell apart.
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        // Writing whole QRgb values through the scan line relies on Format_RGB32, which keeps 32
        // bits per pixel.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = random.bounded(40);
            // The masks wrap a channel instead of clamping it: at x = 639 of 640 the gradient
            // gives 254, and with noise 39 the sum 293 becomes 37. Seed 7 gives blue 280, which
            // becomes 24.
            line[x] =
                qRgb((x * 255 / width + noise) & 255, (y * 255 / height + noise) & 255, (seed * 40) & 255);
        }
    }
    // The buffer has no array of its own passed in, so it owns the bytes; data() returns them as a
    // QByteArray that stays valid after the buffer is gone.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return buffer.data();
}

// A file that is absent or can't be opened gives an empty array. The tests compare with pictures
// that have content, so a lost file shows as a mismatch.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One record of the album table as text. rows() fills it by position, so the order of the fields
// here and the order of the values there must change together.
struct Row {
    QString recordType, name, description, path, linkName, priority, type, searchWord, comments, lastUpdated;
};

} // namespace

// Holds what a test works on. The store is built on the session, so init() makes the session first
// and cleanup() drops it last.
class CloudAlbumDownloadTest : public QObject {
    Q_OBJECT

    test::CloudMock mock_{{QStringLiteral("pictures"), QStringLiteral("google")}};
    // Made once for the whole class; init() empties it and creates it again under the same path.
    QTemporaryDir dir_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<AlbumStore> albums_;
    std::unique_ptr<CloudThread> thread_;
    // Ownership goes to thread_ through adopt(), so this pointer is for use between init() and
    // cleanup() only.
    test::PictureHostClient* client_ = nullptr;
    // The download folder, with a slash at its end: tests append file names to it directly.
    // diskFull() and folderTooDeep() point it elsewhere, and the next init() sets it back.
    QString folder_;

    // Serves bytes at the picture host under path.
    void put(const QString& path, const QByteArray& bytes,
             const QString& type = QStringLiteral("image/jpeg")) {
        // QVERIFY and QCOMPARE return from this helper only. A failed upload marks the test as
        // failed, but the caller goes on to its next line.
        QNetworkAccessManager network;
        // The real host name becomes the first part of the path at the local server, so the upload
        // lands where the client's request for that picture will look.
        QNetworkRequest request(QUrl(mock_.base() + QStringLiteral("/pictures.example.com/") + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, type);
        QNetworkReply* reply = network.put(request, bytes);
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        reply->deleteLater();
    }

    // The id falls back to the path, which keeps photos of one name distinct. The type says JPEG
    // even where a test serves a PNG, so an expected .png name can't come from this field.
    Photo photo(const QString& name, const QString& path, const QString& id = {}) {
        Photo p;
        p.id = id.isEmpty() ? path : id;
        p.name = name;
        p.description = QStringLiteral("About ") + name;
        p.pictureUrl = test::PictureHostClient::address(path);
        p.mimeType = QStringLiteral("image/jpeg");
        return p;
    }

    // Nothing is uploaded for a video's address. If the engine asked for it, the request would
    // turn up in the server's call log.
    Photo video(const QString& name) {
        Photo p = photo(name, QStringLiteral("videos/") + name);
        p.video = true;
        p.mimeType = QStringLiteral("video/mp4");
        return p;
    }

    // Reads folder_ at the time of the call, so a test that changes the folder must do so first.
    // The last two values are the ones expected in the Priority and Type fields of each entry.
    AlbumDownloadSetup
    setup(const QString& title = QStringLiteral("Summer"),
          const QString& header = QStringLiteral("https://lh3.googleusercontent.com/cover")) {
        return {folder_, title, header, QStringLiteral("Normal"), QStringLiteral("Family")};
    }

    // What one download() reported. After a timeout the result keeps its default values, next to
    // whatever signals had come by then.
    struct Run {
        AlbumDownloadResult result;
        // Tests read these by position: 0 index, 1 total, 2 path, 3 name, 4 description, 5
        // preview.
        QList<QList<QVariant>> saved; // photoSaved arguments
        int skippedSignals = 0;
        // Both signals append to the same list, so it shows how saved and skipped photos were
        // interleaved, which two separate counts could not.
        QList<int> order; // indices of photoSaved and photoSkipped as they came
    };

    Run download(const QList<Photo>& photos, const AlbumDownloadSetup& with,
                 const std::function<void(CloudAlbumDownload&, int)>& onSaved = {}) {
        // Each run gets a new engine. A second download of the same album can therefore recognise
        // earlier photos only by the files and the table, not by anything the engine remembers.
        CloudAlbumDownload engine(client_, *albums_, *session_);
        Run run;
        connect(&engine, &CloudAlbumDownload::photoSaved, this,
                [&](int index, int total, const QString& path, const QString& name,
                    const QString& description, const QImage& preview) {
                    run.saved.append({index, total, path, name, description, preview});
                    run.order.append(index);
                    // The callback runs inside the photoSaved handler, so a test can act at an
                    // exact photo, as cancelStopsAfterThePhoto() does.
                    if (onSaved) {
                        onSaved(engine, index);
                    }
                });
        connect(&engine, &CloudAlbumDownload::photoSkipped, this, [&](int index) {
            ++run.skippedSignals;
            run.order.append(index);
        });
        // wait() returns true only for a signal that arrives while it is waiting, so finished has
        // to come from the event loop, after start() has returned.
        QSignalSpy finished(&engine, &CloudAlbumDownload::finished);
        engine.start(photos, with);
        // The minute is a bound against a hang. QVERIFY can't be used here because it returns
        // without a value, so a timeout is logged and the caller's own checks have to fail on the
        // default result.
        if (!finished.wait(60000)) {
            qWarning("the download did not finish");
            return run;
        }
        run.result = finished.first().first().value<AlbumDownloadResult>();
        return run;
    }

    // Reads the store's own table: the walk moves its current record and leaves it without filter
    // or ordering. Both are cleared first, since a filter left by the store would hide records.
    QList<Row> rows() {
        QList<Row> found;
        Table& table = albums_->table();
        table.setFilter(QString());
        table.setOrdering(QString());
        for (table.first(); !table.eof(); table.next()) {
            auto text = [&](const char* field) { return table.value(QString::fromLatin1(field)).toString(); };
            // All fields are strings, so two swapped values would still compile and only show up
            // as odd test failures.
            found.append({text("RecordType"), text("Name"), text("Description"), text("Path"),
                          text("LinkName"), text("Priority"), text("Type"), text("SearchWord"),
                          text("Comments"), text("LastUpdated")});
        }
        return found;
    }
    // Compares the type exactly. Photo entries are "DA" and album headers " A", with a leading
    // space that belongs to the value.
    QList<Row> rowsOfType(const QString& type) {
        QList<Row> found;
        for (const Row& row : rows()) {
            if (row.recordType == type) {
                found.append(row);
            }
        }
        return found;
    }

    // The pictures asked for under the path part (the test's own PUTs are not counted).
    int fetches(const QString& pathPart) {
        // Uploads from put() go through the same server and are logged under the same addresses,
        // so counting every call would give 12 instead of 6 in hostileNames().
        int count = 0;
        for (const auto& call : mock_.callsTo(pathPart)) {
            count += call.toObject().value("method").toString() == "GET" ? 1 : 0;
        }
        return count;
    }

    // Hidden and system entries are listed too, so a temporary file left under a dot name would
    // break the comparison. Sorting makes the result independent of the directory's own order.
    QStringList filesIn(const QString& folder) {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.sort();
        return names;
    }

private Q_SLOTS:
    // start() gives an empty text on success and the reason otherwise. A failure here keeps Qt
    // Test from running the test functions, none of which could work without the server.
    void initTestCase() {
        const QString started = mock_.start();
        if (!started.isEmpty()) {
            QFAIL(qPrintable(started));
        }
        registerCloudTypes();
    }

    void init() {
        QDir(dir_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(dir_.path()));
        AppPaths paths;
        paths.rootPath = dir_.path() + QStringLiteral("/data");
        QVERIFY(QDir().mkpath(paths.rootPath));
        paths.createDataFolders();
        // The data folders have to exist before this point, because the album file is opened
        // inside them two lines further down.
        session_ = std::make_unique<Session>(paths);
        albums_ = std::make_unique<AlbumStore>(*session_);
        albums_->OpenAlbumFile(paths.dataPath(QStringLiteral("Favorites/Favorites.cds")));
        folder_ = paths.picturesFolder();
        thread_ = std::make_unique<CloudThread>();
        client_ = thread_->adopt(std::make_unique<test::PictureHostClient>());
        // The server outlives each test. Fail and delay rules and logged calls from the test
        // before would otherwise change this one's answers and counts.
        mock_.control(QStringLiteral("reset"));
    }

    // The thread with its client goes first, so no network work is under way while the store and
    // then the session are taken down.
    void cleanup() {
        thread_.reset();
        albums_.reset();
        session_.reset();
    }

    // Names from a stranger end up as plain files of the download folder; the bytes are the service's.
    void hostileNames() {
        const QByteArray jpeg = picture(640, 480, 1);
        const QByteArray png = picture(300, 200, 2, "PNG");
        put("h/1", jpeg);
        put("h/2", picture(64, 48, 3));
        put("h/3", picture(64, 48, 4));
        put("h/4", picture(64, 48, 5));
        put("h/5", png, "image/png");
        put("h/6", png, "image/png");
        // 304 characters with the suffix, longer than the whole path may be.
        const QString longName = QString(300, u'L') + QStringLiteral(".jpg");
        // In order: a path that climbs out of the folder, control characters, no name at all, a
        // video, an overlong name, a name without a suffix, and a suffix that does not match the
        // PNG bytes.
        const QList<Photo> photos{photo("../../etc/x", "h/1"),
                                  photo(QString::fromUtf8("tab\tbell\x07"
                                                          "new\nline.jpg"),
                                        "h/2"),
                                  photo("", "h/3", "AF1Qip-7"),
                                  video("clip.mp4"),
                                  photo(longName, "h/4"),
                                  photo("noext", "h/5"),
                                  photo("a.jpg", "h/6")};
        const Run run = download(photos, setup());
        QVERIFY(!run.result.failure);
        QCOMPARE(run.result.saved, 6);
        QCOMPARE(run.result.skippedVideos, 1);
        QCOMPARE(run.skippedSignals, 1);
        QCOMPARE(run.saved.size(), 6);
        // The video at index 3 is skipped in its turn rather than counted before or after the
        // pictures.
        QCOMPARE(run.order, (QList<int>{0, 1, 2, 3, 4, 5, 6}));

        QStringList names;
        for (const QString& path : run.result.savedPaths) {
            // The parent must be the download folder itself, not a folder below it. absolutePath()
            // has no slash at its end, hence the added one.
            QCOMPARE(QFileInfo(path).absolutePath() + u'/', folder_);
            names.append(QFileInfo(path).fileName());
        }
        // Only the last part of the first name is left and gains a suffix, the control characters
        // are dropped without a replacement, and the empty name is built from the photo's id.
        QCOMPARE(names.mid(0, 3), (QStringList{"x.jpg", "tabbellnewline.jpg", "photo-AF1Qip-7.jpg"}));
        // The limit is 200 characters for folder and name together. With a folder of 60 the name
        // gets 140: 136 times L and the four of the suffix.
        QCOMPARE(names[3].size(), 200 - folder_.size()); // the path fits the album table's Path
        QVERIFY(names[3].endsWith(".jpg") && names[3].startsWith("LLLL"));
        // The suffix follows the picture's real format: it is added where there was none and
        // replaces the .jpg that was wrong.
        QCOMPARE(names.mid(4), (QStringList{"noext.png", "a.png"}));
        QCOMPARE(filesIn(folder_).size(), 6);
        QVERIFY(!QFileInfo::exists(dir_.path() + "/etc/x") && !QFileInfo::exists(dir_.path() + "/x.jpg"));

        // The service's bytes, not a re-encoding.
        QCOMPARE(fileBytes(run.result.savedPaths[0]), jpeg);
        // Position 5 here is the photo at list index 6, because the saved paths leave out the
        // video.
        QCOMPARE(fileBytes(run.result.savedPaths[5]), png);

        // The signals in list order, each with a preview that fits 320×240.
        QCOMPARE(run.saved[0][0].toInt(), 0);
        // The total is the length of the list, video included, not the number of files to expect.
        QCOMPARE(run.saved[0][1].toInt(), 7);
        // The name in the signal is that of the file on disk, while the description passes through
        // unchanged.
        QCOMPARE(run.saved[0][3].toString(), QString("x.jpg"));
        QCOMPARE(run.saved[0][4].toString(), QString("About ../../etc/x"));
        QCOMPARE(run.saved[3][0].toInt(), 4);
        const QImage preview = run.saved[0][5].value<QImage>();
        QCOMPARE(preview.size(), QSize(320, 240));
        QCOMPARE(run.saved[5][5].value<QImage>().size(), QSize(300, 200)); // smaller ones stay as they are

        // One entry per photo in the album, and its header.
        const QList<Row> entries = rowsOfType("DA");
        // Row i has to match saved path i, so the entries must also stand in the table in the
        // order the photos were saved.
        QCOMPARE(entries.size(), 6);
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i].path, run.result.savedPaths[i]);
            QCOMPARE(entries[i].linkName, QString("Summer"));
            QCOMPARE(entries[i].priority, QString("Normal"));
            QCOMPARE(entries[i].type, QString("Family"));
        }
        QCOMPARE(entries[0].description, QString("About ../../etc/x"));
        const QList<Row> headers = rowsOfType(" A");
        QCOMPARE(headers.size(), 1);
        QCOMPARE(headers[0].name, QString("Summer"));
        QCOMPARE(headers[0].linkName, QString("Summer"));
        // The address goes into two fields because Description is cut when it is long;
        // longTitles() shows that Comments still holds all of it.
        QCOMPARE(headers[0].description, QString("https://lh3.googleusercontent.com/cover"));
        QCOMPARE(headers[0].comments, QString("https://lh3.googleusercontent.com/cover"));
        QCOMPARE(headers[0].searchWord, QString("Summer"));
        QVERIFY(headers[0].path.isEmpty());
        QCOMPARE(headers[0].lastUpdated.size(), 14); // FlopDate: YYYYMMDDhhmmss
        // The engine leaves the session pointing at the downloaded album, which is what the
        // store's listing goes by.
        QCOMPARE(session_->CURR_PHOTOALBUM, QString("Summer"));
        QCOMPARE(session_->CURR_TYPE, QString(" A"));
        // The videos were never asked for.
        QCOMPARE(fetches("videos/"), 0);
        QCOMPARE(fetches("pictures.example.com/h/"), 6);
    }

    // Two photos of one name in one run; the same album again writes nothing and adds nothing; a file of
    // the user's own under a photo's name stays.
    void duplicatesAndSecondDownload() {
        const QByteArray first = picture(200, 150, 10);
        const QByteArray second = picture(200, 150, 11);
        put("d/1", first);
        put("d/2", second);
        put("d/3", picture(200, 150, 12));
        const QByteArray mine = picture(50, 50, 99);
        {
            // The block ends the QFile's life, which flushes and closes it before the download
            // looks at the folder.
            QFile own(folder_ + "mine.jpg");
            QVERIFY(own.open(QIODevice::WriteOnly));
            own.write(mine);
        }
        const QList<Photo> photos{photo("same.jpg", "d/1"), photo("same.jpg", "d/2"),
                                  photo("mine.jpg", "d/3")};
        const Run once = download(photos, setup());
        QCOMPARE(once.result.saved, 3);
        QStringList names;
        for (const QString& path : once.result.savedPaths) {
            names.append(QFileInfo(path).fileName());
        }
        // The number goes before the suffix. A name counts as taken whether an earlier photo of
        // this run or the user's own file has it.
        QCOMPARE(names, (QStringList{"same.jpg", "same (2).jpg", "mine (2).jpg"}));
        QCOMPARE(fileBytes(folder_ + "same.jpg"), first);
        QCOMPARE(fileBytes(folder_ + "same (2).jpg"), second);
        QCOMPARE(fileBytes(folder_ + "mine.jpg"), mine);

        const QStringList filesBefore = filesIn(folder_);
        // Writing the same bytes again would leave names and contents equal; only the time of the
        // last change gives it away.
        const QDateTime writtenAt = QFileInfo(folder_ + "same.jpg").lastModified();
        const Run again = download(photos, setup());
        // Photos already present count as saved and keep their paths, so saved means "is in the
        // album now", not "was written in this run".
        QCOMPARE(again.result.saved, 3);
        QCOMPARE(again.result.savedPaths, once.result.savedPaths);
        QCOMPARE(filesIn(folder_), filesBefore);
        QCOMPARE(QFileInfo(folder_ + "same.jpg").lastModified(), writtenAt);
        QCOMPARE(rowsOfType("DA").size(), 3);
        QCOMPARE(rowsOfType(" A").size(), 1);
    }

    // A long title with characters outside Latin: every field holds what fits, the memo all of it.
    void longTitles() {
        put("t/1", picture(100, 80, 20));
        // One repeat is 17 characters, so the title has 101 after trimming. Fifty characters are
        // two repeats and 16 more, ending with the third wave, which makes 53 UTF-16 units.
        const QString title = QString::fromUtf8("Ferien am Meer 🌊 ").repeated(6).trimmed(); // 100+ characters
        // 434 characters: Description keeps the first 150 and Comments keeps them all.
        const QString header = QStringLiteral("https://lh3.googleusercontent.com/") + QString(400, u'c');
        const QString longPriority = QString(40, u'p');
        AlbumDownloadSetup with{folder_, title, header, longPriority, QString(30, u'g')};
        const Run run = download({photo("p.jpg", "t/1")}, with);
        QVERIFY(!run.result.failure);
        QCOMPARE(run.result.saved, 1);
        // Counts whole characters rather than UTF-16 units, so no surrogate pair is split. The
        // text must have at least n characters, because fromUcs4() reads exactly that many.
        auto firstCharacters = [](const QString& text, int n) {
            const QList<uint> units = text.toUcs4();
            return QString::fromUcs4(reinterpret_cast<const char32_t*>(units.constData()), n);
        };
        const QList<Row> headers = rowsOfType(" A");
        QCOMPARE(headers.size(), 1);
        QCOMPARE(headers[0].name, firstCharacters(title, 50));
        QCOMPARE(headers[0].linkName, firstCharacters(title, 50));
        QCOMPARE(headers[0].description, header.left(150));
        QCOMPARE(headers[0].searchWord, firstCharacters(title, 25));
        QCOMPARE(headers[0].comments, header);
        QCOMPARE(headers[0].priority, QString(25, u'p'));
        const QList<Row> entries = rowsOfType("DA");
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].linkName, firstCharacters(title, 50));
        // The album lists its picture under the fitted name.
        session_->CURR_PHOTOALBUM = firstCharacters(title, 50);
        // The listing goes by the session's album name, so it finds the picture only if header and
        // entries were shortened in the same way.
        QCOMPARE(albums_->ListAlbumPictures().size(), 1);

        // Again: still one header.
        download({photo("p.jpg", "t/1")}, with);
        // The header has to be looked up by the shortened title. Compared with all 101 characters,
        // the stored 50 would not match and a second header would be added.
        QCOMPARE(rowsOfType(" A").size(), 1);
        QCOMPARE(rowsOfType("DA").size(), 1);
    }

    // An entry's Name holds 50 characters of the file name: a character outside the BMP at the cut is
    // left out whole, not halved.
    void characterAtTheCut() {
        put("e/1", picture(60, 40, 25));
        // The first wave takes UTF-16 units 50 and 51, so a cut after 50 units would fall inside
        // it. The entry's Name stops at 49, while the file on disk keeps both waves.
        const QString name = QString(49, u'a') + QString::fromUtf8("🌊🌊.jpg");
        const Run run = download({photo(name, "e/1")}, setup());
        QCOMPARE(run.result.saved, 1);
        QCOMPARE(QFileInfo(run.result.savedPaths[0]).fileName(), name);
        const QList<Row> entries = rowsOfType("DA");
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].name, QString(49, u'a'));
        QCOMPARE(entries[0].searchWord, QString(25, u'a'));
    }

    // An error page where a picture should be is passed over with a message; the rest comes.
    void notAPicture() {
        put("n/1", picture(100, 80, 30));
        put("n/2", "<!DOCTYPE html><html><body>Quota exceeded</body></html>", "text/html");
        put("n/3", picture(100, 80, 31));
        // The page comes with a success status, so only its content can give it away. The last
        // address was not uploaded and answers 404, which is why its reason carries the HTTP
        // status.
        const Run run = download({photo("one.jpg", "n/1"), photo("two.jpg", "n/2"), photo("three.jpg", "n/3"),
                                  photo("gone.jpg", "n/missing")},
                                 setup());
        // Skipped photos are not a failure of the run; failure is set only when the download stops
        // early.
        QVERIFY(!run.result.failure);
        QCOMPARE(run.result.saved, 2);
        QCOMPARE(run.result.skipped.size(), 2);
        QCOMPARE(run.order, (QList<int>{0, 1, 2, 3}));
        QCOMPARE(run.result.skipped[0].index, 1);
        QCOMPARE(run.result.skipped[0].name, QString("two.jpg"));
        QCOMPARE(run.result.skipped[0].reason,
                 QString("Google Photos did not return a picture for two.jpg."));
        QCOMPARE(run.result.skipped[1].name, QString("gone.jpg"));
        QCOMPARE(run.result.skipped[1].reason,
                 QString("Google Photos did not return a picture for gone.jpg: HTTP 404 Not Found"));
        QCOMPARE(filesIn(folder_), (QStringList{"one.jpg", "three.jpg"}));
        QCOMPARE(rowsOfType("DA").size(), 2);
    }

    // One photo over the picture cap is that photo's fault: it is skipped and the others come.
    void aPhotoOverTheCapIsSkipped() {
        const QByteArray small = picture(64, 48, 50);
        const QByteArray large = picture(900, 700, 51);
        // Checks the test's own premise: the cap of twice the small picture must lie well below
        // the large one, while the third picture, of the small one's size, still fits.
        QVERIFY(large.size() > 4 * small.size());
        put("c/1", small);
        put("c/2", large);
        put("c/3", picture(64, 48, 52));
        client_->maxBytes = 2 * small.size();
        const Run run =
            download({photo("a.jpg", "c/1"), photo("big.jpg", "c/2"), photo("c.jpg", "c/3")}, setup());
        QVERIFY(!run.result.failure);
        QCOMPARE(run.result.saved, 2);
        QCOMPARE(run.result.skipped.size(), 1);
        QCOMPARE(run.result.skipped[0].name, QString("big.jpg"));
        QVERIFY2(run.result.skipped[0].reason.contains("was larger than"),
                 qPrintable(run.result.skipped[0].reason));
        QCOMPARE(filesIn(folder_), (QStringList{"a.jpg", "c.jpg"}));
    }

    // Too many requests in the middle: the download stops, what was saved stays and is listed.
    void tooManyRequests() {
        QList<Photo> photos;
        for (int i = 1; i <= 6; ++i) {
            put(QStringLiteral("m/%1").arg(i), picture(120, 90, 40 + i));
            photos.append(photo(QStringLiteral("m%1.jpg").arg(i), QStringLiteral("m/%1").arg(i)));
        }
        // The path is a regular expression, and its closing $ keeps it to this one picture. The
        // rule names no method, so it is set after the uploads, which go to the same address.
        mock_.control("fail", QJsonObject{{"path", "pictures\\.example\\.com/m/4$"},
                                          {"status", 429},
                                          {"body", "Slow down"},
                                          {"content_type", "text/plain"}});
        const Run run = download(photos, setup());
        // A 404 costs one photo, but a 429 ends the run: the pictures after it would be refused as
        // well.
        QVERIFY(run.result.failure);
        QCOMPARE(run.result.failure->httpStatus, 429);
        QVERIFY(!run.result.failure->cancelled);
        QCOMPARE(run.result.saved, 3);
        QCOMPARE(filesIn(folder_), (QStringList{"m1.jpg", "m2.jpg", "m3.jpg"}));
        for (const QString& path : run.result.savedPaths) {
            QVERIFY(QFileInfo::exists(path));
        }
        QCOMPARE(rowsOfType("DA").size(), 3);
        QCOMPARE(rowsOfType(" A").size(), 1); // the album its entries belong to
        // One request shows that there is no retry, and none for the next two shows that nothing
        // is fetched ahead.
        QCOMPARE(fetches("pictures.example.com/m/4"), 1);
        QCOMPARE(fetches("pictures.example.com/m/5"), 0);
        QCOMPARE(fetches("pictures.example.com/m/6"), 0);
    }

    // Cancel stops after the photo at hand; its file and the earlier ones stay in the album.
    void cancelStopsAfterThePhoto() {
        QList<Photo> photos;
        for (int i = 1; i <= 5; ++i) {
            put(QStringLiteral("c/%1").arg(i), picture(120, 90, 60 + i));
            photos.append(photo(QStringLiteral("c%1.jpg").arg(i), QStringLiteral("c/%1").arg(i)));
        }
        // The later pictures come slowly, so Cancel meets one on its way.
        mock_.control("delay", QJsonObject{{"path", "pictures\\.example\\.com/c/[345]$"}, {"seconds", 1.0}});
        // Index 1 is the second photo, already saved when its signal comes, so two files are
        // expected and not one.
        const Run run = download(photos, setup(), [](CloudAlbumDownload& engine, int index) {
            if (index == 1) {
                engine.cancel();
            }
        });
        // A cancelled run is reported as a failure too; the cancelled flag sets it apart from a
        // real error.
        QVERIFY(run.result.failure);
        QVERIFY(run.result.failure->cancelled);
        QCOMPARE(run.result.saved, 2);
        QCOMPARE(filesIn(folder_), (QStringList{"c1.jpg", "c2.jpg"}));
        QCOMPARE(rowsOfType("DA").size(), 2);
    }

    // The whole way with the Google Photos client: an album made at the service with a stranger's names,
    // a PNG under a JPEG name, a video and a page that is no picture, listed and downloaded.
    void googleAlbum() {
        test::GoogleAlbumFixture google(*thread_, mock_.issueTokens());
        const QByteArray jpeg = picture(800, 600, 80);
        const QByteArray png = picture(200, 100, 81, "PNG");
        const QByteArray last = picture(640, 480, 82);
        // An MP4 file's first box, which is what makes the service take it for a video.
        const QByteArray mp4 = QByteArray("\0\0\0\x20"
                                          "ftypisom\0\0\x02\0isomiso2avc1mp41",
                                          32) +
                               QByteArray(512, '\x11');
        QVERIFY2(google.fill("Trip", {{"../../etc/x", jpeg, "first"},
                                      {"a.jpg", png, "second"},
                                      {"clip.mp4", mp4, "a video"},
                                      {"page.jpg", "<html><body>Sign in again</body></html>", "not one"},
                                      {"b.jpg", last, "last"}}),
                 qPrintable(google.failure()));
        // The service lists the HTML page as a photo like the others, so only the download itself
        // can find out that it is none.
        QCOMPARE(google.photos().size(), 5);
        QVERIFY(google.photos()[2].video);

        CloudAlbumDownload engine(google.client(), *albums_, *session_);
        QSignalSpy finished(&engine, &CloudAlbumDownload::finished);
        engine.start(google.photos(), setup("Trip", google.album().coverUrl));
        QVERIFY(finished.wait(60000));
        const auto result = finished.first().first().value<AlbumDownloadResult>();
        QVERIFY(!result.failure);
        // The five items divide into three saved, one video and one skipped. Videos have a count
        // of their own and do not appear in the skipped list.
        QCOMPARE(result.saved, 3);
        QCOMPARE(result.skippedVideos, 1);
        QCOMPARE(result.skipped.size(), 1);
        QCOMPARE(result.skipped[0].reason, QString("Google Photos did not return a picture for page.jpg."));
        QCOMPARE(filesIn(folder_), (QStringList{"a.png", "b.jpg", "x.jpg"}));
        QCOMPARE(fileBytes(folder_ + "x.jpg"), jpeg);
        QCOMPARE(fileBytes(folder_ + "a.png"), png);
        QCOMPARE(fileBytes(folder_ + "b.jpg"), last);
        const QList<Row> entries = rowsOfType("DA");
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].description, QString("first"));
        QCOMPARE(rowsOfType(" A").size(), 1);
    }

    // The disk runs full in the middle: the download stops with the system's reason, the photos before
    // stay, whole, and nothing half-written is left.
    void diskFull() {
        test::FullDisk disk;
        if (!disk.isMounted()) {
            QSKIP("mounting a small tmpfs needs root");
        }
        folder_ = disk.filePath("Pictures") + u'/';
        QVERIFY(QDir().mkpath(folder_));
        const QByteArray small1 = picture(120, 90, 90);
        const QByteArray small2 = picture(120, 90, 91);
        put("full/1", small1);
        put("full/2", small2);
        put("full/3", picture(1200, 900, 92, "PNG")); // far more than is left
        put("full/4", picture(120, 90, 93));
        // PNG is lossless and each pixel carries noise of 40 equally likely values, about 5.3
        // bits. For 1,080,000 pixels that is some 700 KiB, which can't fit in 256 KiB, while two
        // small JPEGs do.
        QVERIFY(disk.leaveFree(256 * 1024));
        const Run run = download({photo("one.jpg", "full/1"), photo("two.jpg", "full/2"),
                                  photo("three.png", "full/3"), photo("four.jpg", "full/4")},
                                 setup());
        QVERIFY(run.result.failure);
        QVERIFY2(run.result.failure->message.contains("No space left on device"),
                 qPrintable(run.result.failure->message));
        // The fourth picture is as small as the first two. That it is absent as well shows the run
        // stops at the write error instead of trying the rest.
        QCOMPARE(run.result.saved, 2);
        QCOMPARE(filesIn(folder_), (QStringList{"one.jpg", "two.jpg"}));
        QCOMPARE(fileBytes(folder_ + "one.jpg"), small1);
        QCOMPARE(fileBytes(folder_ + "two.jpg"), small2);
        QCOMPARE(rowsOfType("DA").size(), 2);
        QCOMPARE(rowsOfType(" A").size(), 1);
    }

    // A deep download folder leaves no room for names that fit the album table: nothing is written.
    void folderTooDeep() {
        // The folder's path comes to 197 characters with both slashes. That leaves 3 of the 200,
        // fewer than the suffix .jpg alone needs.
        folder_ = dir_.path() + u'/' + QString(195 - dir_.path().size(), u'f') + u'/';
        QVERIFY(QDir().mkpath(folder_));
        put("f/1", picture(50, 40, 70));
        const Run run = download({photo("a.jpg", "f/1")}, setup());
        QVERIFY(run.result.failure);
        QCOMPARE(run.result.saved, 0);
        QVERIFY(filesIn(folder_).isEmpty());
        // No header either: the folder is found unusable before anything reaches the table.
        QVERIFY(rows().isEmpty());
    }
};

// A QCoreApplication is enough, since QImage needs no window system; the tests also run without a
// display.
QTEST_GUILESS_MAIN(CloudAlbumDownloadTest)
#include "tst_cloudalbumdownload.moc"
