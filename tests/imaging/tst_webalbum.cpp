// Web albums made from real pictures on disk, read back as files, as a zip (Debian's python3 zipfile)
// and as pages in headless Chromium.
#include "BrowserCheck.h"
#include "FullDisk.h"
#include "batch/WebAlbumJob.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace lumetra;
using lumetra::test::BrowserCount;
using lumetra::test::loadInBrowser;

namespace {

// The seed turns the hue by 47 degrees a step, so seeds 0, 1 and 2 start at 0, 47 and 94. The same
// seed and size always give the same picture, while different seeds give files that a checksum can
// tell apart.
QImage drawing(QSize size, int seed) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 200, 230));
    gradient.setColorAt(1, QColor::fromHsv((seed * 47 + 120) % 360, 160, 90));
    painter.fillRect(image.rect(), gradient);
    // The white block covers the middle half in each direction: for 400 by 300 it starts at 100,
    // 75 and measures 200 by 150.
    painter.fillRect(QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2),
                     Qt::white);
    return image;
}

// A real picture file of the format its name says (GIF through ImageMagick: Qt writes no GIF).
void makePicture(const QString& path, QSize size, int seed = 0) {
    // Saving does not create folders, and many callers name pictures in subfolders that do not
    // exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"gif") {
        const QString png = path + QStringLiteral(".source.png");
        // A failed check in this helper marks the test as failed but returns only from the helper,
        // so the calling test goes on.
        QVERIFY(drawing(size, seed).save(png));
        // The "gif:" prefix fixes the output format whatever the path looks like. A nonzero exit
        // code of the converter fails the test.
        QCOMPARE(QProcess::execute(QStringLiteral("/usr/bin/convert"), {png, QStringLiteral("gif:") + path}),
                 0);
        QFile::remove(png);
        return;
    }
    // For "tif" the format is named outright. For the other suffixes the null format lets Qt
    // choose by the file name.
    QVERIFY2(drawing(size, seed).save(path, suffix == u"tif" ? "tiff" : nullptr), qPrintable(path));
}

WebAlbumResult build(const QStringList& paths, const QString& location, const WebAlbumSettings& settings,
                     QStringList* statuses = nullptr) {
    // Never set, so a build through this helper cannot be cancelled. cancelWritesNoPages uses a
    // WebAlbumJob object for that.
    std::atomic<bool> cancelled{false};
    QMutex lock;
    return WebAlbumJob::build(paths, location, settings, cancelled, [&](int, int, const QString& status) {
        // The lock lets the callback come from several threads without two appends to the list
        // colliding. Callers should not rely on the order of the statuses, only on their number
        // and content.
        QMutexLocker hold(&lock);
        if (statuses) {
            statuses->append(status);
        }
    });
}

QStringList pageLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A page ending in a newline splits into one empty string too many: "a\nb\n" gives "a", "b"
    // and "". Dropping the last element is right only for such pages; without the final newline a
    // real line would be lost. The file is read without text mode, so a carriage return would stay
    // in the line and break the comparisons.
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    lines.removeLast();
    return lines;
}

// Every href and src of a page, decoded to the file it names.
QStringList linkedFiles(const QString& pagePath) {
    QFile file(pagePath);
    file.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(file.readAll());
    QStringList files;
    // The value runs to the next double quote, so a quote inside a file name has to be written as
    // &quot; in the page or the name is cut short here.
    const QRegularExpression attribute(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    for (const QRegularExpressionMatch& match : attribute.globalMatch(text)) {
        QString value = match.captured(1);
        value.replace(QStringLiteral("&#39;"), QStringLiteral("'"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        value.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        // The ampersand comes last so that nothing is decoded twice: "&amp;lt;" has to become the
        // text "&lt;", but with this step first it would end up as "<".
        value.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        if (value.startsWith(u"File://")) {
            files.append(QUrl::fromEncoded(QByteArray("file://") + value.mid(7).toLatin1()).toLocalFile());
        } else {
            // Other values are relative to the folder of the page, as a browser would resolve
            // them, with the percent escapes decoded.
            files.append(QFileInfo(pagePath).absolutePath() + u'/' +
                         QUrl::fromPercentEncoding(value.toLatin1()));
        }
    }
    return files;
}

// Files whose names show a temporary file of the safe writers.
QStringList temporaryFiles(const QString& folder) {
    QStringList found;
    // Without the Hidden flag the iterator would skip names that start with a dot, which are the
    // ones wanted here.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name.startsWith(u'.')) {
            found.append(name);
        }
    }
    return found;
}

// Lower-case hex, the same form that Python's hexdigest prints in readZip, so the two can be
// compared directly.
QByteArray md5Of(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
}

// The archive as Debian's python3 reads it: {"bad": testzip(), "entries": [[name, md5], …]}.
QJsonObject readZip(const QString& zipPath, const QString& unpackTo = QString()) {
    // testzip returns None when each entry passes its checksum, otherwise the name of the first
    // bad one. infolist keeps the order of the archive, and reading by entry rather than by name
    // keeps two entries of the same name apart. json.dumps escapes non-ASCII letters, so the names
    // do not depend on the output encoding.
    const QString script = QStringLiteral(R"(
import hashlib, json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
out = {"bad": z.testzip(), "entries": [[i.filename, hashlib.md5(z.read(i)).hexdigest()] for i in z.infolist()]}
if len(sys.argv) > 2:
    z.extractall(sys.argv[2])
print(json.dumps(out))
)");
    QStringList arguments{QStringLiteral("-c"), script, zipPath};
    if (!unpackTo.isEmpty()) {
        arguments.append(unpackTo);
    }
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), arguments);
    // Python gets one minute. If it fails or prints nothing, the result is an empty object, so
    // callers also check that "entries" is present.
    python.waitForFinished(60000);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// A macro and not a function, because QSKIP and QVERIFY2 return from the function they stand in,
// and here that has to be the test itself. The test is skipped only when no Chromium is found; a
// Chromium that is there but did not run is a failure.
#define REQUIRE_BROWSER(count)                                                                               \
    do {                                                                                                     \
        if (!(count).ran && lumetra::test::chromiumBinary().isEmpty()) {                                     \
            QSKIP(qPrintable((count).error));                                                                \
        }                                                                                                    \
        QVERIFY2((count).ran, qPrintable((count).error));                                                    \
    } while (false)

} // namespace

// Each test works in a temporary folder of its own, so the tests share no files and can run alone
// or in another order.
class TestWebAlbum : public QObject {
    Q_OBJECT
private slots:
    void thirtyOnePicturesMakeTwoPages();
    void twelvePagesShareOnePad();
    void zipHoldsPagesThumbnailsAndPicturesInPageOrder();
    void hostileNamesAndOtherFormatsLoadInTheBrowser();
    void twoAlbumsShareOneFolder();
    void unreadablePicturesAreLeftOutAndNamed();
    void badBoxWritesNothing();
    void fullDiskFailsWithTheReasonAndNoTemporaryFiles();
    void cancelWritesNoPages();
};

void TestWebAlbum::thirtyOnePicturesMakeTwoPages() {
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 31; ++i) {
        // Two digits padded with zero, p00.jpg to p30.jpg.
        paths.append(dir.filePath(QStringLiteral("pictures/p%1.jpg").arg(i, 2, 10, QChar(u'0'))));
        // Even numbers are landscape and odd ones portrait, so _p00 and _p01 show both cases of
        // the aspect rule below.
        makePicture(paths.last(), i % 2 ? QSize(300, 400) : QSize(400, 300), i);
    }
    WebAlbumSettings settings;
    settings.title = QStringLiteral("Trip");
    QStringList statuses;
    const QString location = dir.filePath(QStringLiteral("site/album.Htm"));
    const WebAlbumResult result = build(paths, location, settings, &statuses);
    QCOMPARE(int(result.outcome), int(WebAlbumResult::Outcome::Done));
    // The default settings put 30 pictures on a page, so the 31st opens a second one. Its number
    // goes before the suffix, and the suffix keeps its spelling.
    QCOMPARE(result.pages, (QStringList{location, dir.filePath(QStringLiteral("site/album2.Htm"))}));
    QCOMPARE(result.added, 31);
    QVERIFY2(result.status.startsWith(u"     31 Pictures Added - ") &&
                 result.status.endsWith(u"   of   31 Total Files to 2 HTML Pages"),
             qPrintable(result.status));
    // One status for each picture. The test looks for a status by content, because the order is
    // not fixed.
    QCOMPARE(statuses.size(), 31);
    QVERIFY(statuses.contains(QStringLiteral("ReSizing File - ") + paths[0] + QStringLiteral(" To ") +
                              dir.filePath(QStringLiteral("site/ZVNQ_ThumbNails/_p00.jpg"))));

    // The aspect rule on the files themselves.
    QCOMPARE(QImageReader(dir.filePath(QStringLiteral("site/ZVNQ_ThumbNails/_p00.jpg"))).size(),
             QSize(100, 60));
    QCOMPARE(QImageReader(dir.filePath(QStringLiteral("site/ZVNQ_ThumbNails/_p01.jpg"))).size(),
             QSize(75, 80));

    const QStringList first = pageLines(result.pages[0]);
    QCOMPARE(first.first(), QStringLiteral("<TITLE>Trip (1  of   2)</TITLE>"));
    QCOMPARE(first.filter(QStringLiteral("<td><center>")).size(), 30);
    // There is no page before the first, so its Previous link leads to the page itself. Next on
    // the last page does the same.
    QVERIFY(first.contains(R"(<td width=33%><center><a href="album.Htm">Previous</a></td>)"));
    QVERIFY(first.contains(R"(<td width=33%><center><a href="album2.Htm">Next</a></td>)"));
    const QStringList second = pageLines(result.pages[1]);
    QCOMPARE(second.filter(QStringLiteral("<td><center>")).size(), 1);
    // The one picture left over is the last path, index 30. The marker %1 appears twice and one
    // arg call fills both, the link and its text.
    QVERIFY(second.contains(
        QStringLiteral(
            R"(<br><font face="Arial" font color="Black" FONT SIZE="2"><a href="File://%1">%1</a></br>)")
            .arg(paths[30])));
    QVERIFY(second.contains(R"(<td width=33%><center><a href="album.Htm">Previous</a></td>)"));
    QVERIFY(second.contains(R"(<td width=33%><center><a href="album2.Htm">Next</a></td>)"));
    QCOMPARE(second.last(), QStringLiteral("</tr></table>"));
    // Covers thumbnails, pictures and page links alike, so a page that names a file which was
    // never written fails here.
    for (const QString& page : result.pages) {
        for (const QString& file : linkedFiles(page)) {
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        }
    }
}

void TestWebAlbum::twelvePagesShareOnePad() {
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 12; ++i) {
        paths.append(dir.filePath(QStringLiteral("p%1.png").arg(i)));
        makePicture(paths.last(), QSize(64, 48), i);
    }
    WebAlbumSettings settings;
    settings.widthText = QStringLiteral("500");  // one per row
    settings.heightText = QStringLiteral("700"); // one row per page
    // One picture per page makes twelve pages.
    const WebAlbumResult result = build(paths, dir.filePath(QStringLiteral("album.Htm")), settings);
    QCOMPARE(int(result.outcome), int(WebAlbumResult::Outcome::Done));
    QStringList names;
    for (const QString& page : result.pages) {
        names.append(QFileInfo(page).fileName());
    }
    // The pad is one zero for the whole album and not a fixed width: page 2 is album02 and page 10
    // is album010. The two-page album above gets no pad at all, and the first page keeps the plain
    // name.
    QCOMPARE(names, (QStringList{"album.Htm", "album02.Htm", "album03.Htm", "album04.Htm", "album05.Htm",
                                 "album06.Htm", "album07.Htm", "album08.Htm", "album09.Htm", "album010.Htm",
                                 "album011.Htm", "album012.Htm"}));
    // The step from 9 to 10 is where a link padded to a fixed width would say album10.Htm and miss
    // the file.
    QVERIFY(pageLines(dir.filePath(QStringLiteral("album09.Htm")))
                .contains(R"(<td width=33%><center><a href="album010.Htm">Next</a></td>)"));
    QVERIFY(pageLines(dir.filePath(QStringLiteral("album012.Htm")))
                .contains(R"(<td width=33%><center><a href="album012.Htm">Next</a></td>)"));
    // The longer side fills its side of the box, and the other side of the box shrinks by the
    // ratio of the picture's short side to its long side: a picture of 64 by 48 in a box of 500 by
    // 700 gives 500 wide and 700 * 48 / 64 = 525 high.
    QCOMPARE(QImageReader(dir.filePath(QStringLiteral("ZVNQ_ThumbNails/_p0.png"))).size(), QSize(500, 525));
}

void TestWebAlbum::zipHoldsPagesThumbnailsAndPicturesInPageOrder() {
    QTemporaryDir dir;
    // Two different pictures share a file name, so both their thumbnails and their archive entries
    // would collide unless one is renamed. The name also has a letter outside ASCII, which the zip
    // has to carry intact.
    const QStringList paths = {dir.filePath(QStringLiteral("a/Café.jpg")),
                               dir.filePath(QStringLiteral("b/Café.jpg")),
                               dir.filePath(QStringLiteral("a/x.gif"))};
    makePicture(paths[0], QSize(120, 90), 1);
    makePicture(paths[1], QSize(90, 120), 2);
    makePicture(paths[2], QSize(100, 100), 3);
    WebAlbumSettings settings;
    // The title becomes the name of the zip. The blanks and the tab around it are dropped and both
    // slashes turn into underscores, which gives ".._My_Trip".
    settings.title = QStringLiteral(" ../My/Trip\t ");
    settings.zip = true;
    settings.localUse = false;
    settings.widthText = QStringLiteral("500");
    settings.heightText = QStringLiteral("700");
    const QString site = dir.filePath(QStringLiteral("site"));
    const WebAlbumResult result = build(paths, site + QStringLiteral("/album.Htm"), settings);
    QCOMPARE(int(result.outcome), int(WebAlbumResult::Outcome::Done));
    QCOMPARE(result.zipPath, site + QStringLiteral("/.._My_Trip.Zip"));
    QVERIFY(QFileInfo::exists(result.zipPath));
    // Used as a path, the title would have led from the site folder up to a folder My beside it.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("My"))));

    const QString unpacked = dir.filePath(QStringLiteral("unpacked"));
    const QJsonObject zip = readZip(result.zipPath, unpacked);
    QVERIFY2(zip.value(QStringLiteral("bad")).isNull() && zip.contains(QStringLiteral("entries")),
             QJsonDocument(zip).toJson().constData());
    // The entries go page by page, each page's thumbnail and picture before the page itself. The
    // second Café gets " (2)" in both names, and the GIF has a PNG thumbnail that keeps the old
    // suffix in its name.
    const QStringList expectedNames = {"ZVNQ_ThumbNails/_Café.jpg",     "Café.jpg",     "album.Htm",
                                       "ZVNQ_ThumbNails/_Café (2).jpg", "Café (2).jpg", "album2.Htm",
                                       "ZVNQ_ThumbNails/_x.gif.png",    "x.gif",        "album3.Htm"};
    // The files on disk that the entries above must match, position by position. "Café (2).jpg"
    // exists only in the archive; its content comes from the second picture under its own name.
    const QStringList expectedFiles = {
        site + "/ZVNQ_ThumbNails/_Café.jpg",     paths[0], site + "/album.Htm",
        site + "/ZVNQ_ThumbNails/_Café (2).jpg", paths[1], site + "/album2.Htm",
        site + "/ZVNQ_ThumbNails/_x.gif.png",    paths[2], site + "/album3.Htm"};
    const QJsonArray entries = zip.value(QStringLiteral("entries")).toArray();
    // The count is compared first, so the loop cannot index past the end of the expected lists.
    QCOMPARE(entries.size(), expectedNames.size());
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries[i].toArray()[0].toString(), expectedNames[i]);
        QCOMPARE(entries[i].toArray()[1].toString().toLatin1(), md5Of(expectedFiles[i]));
    }

    // Unpacked anywhere, the web album works on its own.
    const BrowserCount count = loadInBrowser(unpacked + QStringLiteral("/album.Htm"));
    REQUIRE_BROWSER(count);
    QCOMPARE(count.images, 1);
    QCOMPARE(count.brokenImages, 0);
    QCOMPARE(count.links, 2);
    QCOMPARE(count.brokenLinks, 0);
    const BrowserCount gif = loadInBrowser(unpacked + QStringLiteral("/album3.Htm"));
    QCOMPARE(gif.brokenImages + gif.brokenLinks, 0);
}

void TestWebAlbum::hostileNamesAndOtherFormatsLoadInTheBrowser() {
    QTemporaryDir dir;
    // Most of these names hold characters with a meaning in HTML or in URLs. Unescaped,
    // "#hash.jpg" would be read as a fragment, "what?.png" would lose its end to a query, and the
    // quote would end the attribute early.
    const QStringList names = {R"(quote"d.jpg)", "<b>bold.jpg",   "#hash.jpg", "100%.jpg", "what?.png",
                               "Café ü.jpg",     "it's & co.jpg", "anim.gif",  "scan.tif"};
    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
        paths.append(dir.filePath(QStringLiteral("my pictures/") + names[i]));
        // The widths grow from 160 to 240 and the seed changes with them, so no two of these
        // pictures are alike.
        makePicture(paths.last(), QSize(160 + 10 * i, 120), i);
    }
    paths.append(dir.filePath(QStringLiteral("other/#hash.jpg"))); // the same name from another folder
    makePicture(paths.last(), QSize(120, 160), 20);
    WebAlbumSettings settings;
    settings.title = QStringLiteral("<b>Trip</b> & \"Café\"");
    settings.backColor = colorText(QColor(0x33, 0x66, 0x99));
    // The folder of the album has a blank and a hash sign too.
    const QString location = dir.filePath(QStringLiteral("site #1/album.Htm"));
    // Ten pictures stay below the 30 of a default page, so this one page holds them all and the
    // counts below cover the whole album.
    const WebAlbumResult result = build(paths, location, settings);
    QCOMPARE(int(result.outcome), int(WebAlbumResult::Outcome::Done));
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("site #1/ZVNQ_ThumbNails/_anim.gif.png"))));
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("site #1/ZVNQ_ThumbNails/_scan.tif.png"))));
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("site #1/ZVNQ_ThumbNails/_#hash (2).jpg"))));
    for (const QString& file : linkedFiles(location)) {
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    }

    const BrowserCount count = loadInBrowser(location);
    REQUIRE_BROWSER(count);
    QCOMPARE(count.images, int(paths.size()));
    QCOMPARE(count.brokenImages, 0);
    // Links to pictures load as pictures, all but the TIFF, which no browser shows (its file exists).
    QCOMPARE(count.links, 2 * int(paths.size()));
    // Each picture has two links, so the broken ones are the two that lead to scan.tif; the other
    // 18 of the 20 must load.
    QCOMPARE(count.brokenLinks, 2);
    // The names are text: nothing turned bold, the title reads as typed.
    QVERIFY(!count.dom.contains(QStringLiteral("<b>")));
    // The browser writes its parsed page back as HTML, where text keeps < and & escaped but shows
    // quotes plainly. Finding the title in this form means that it was parsed as text and not as
    // tags.
    QVERIFY2(count.dom.contains(QStringLiteral("&lt;b&gt;Trip&lt;/b&gt; &amp; \"Café\"")),
             qPrintable(count.dom.left(800)));
    QVERIFY(count.dom.contains(QStringLiteral("bgcolor=\"#336699\"")));
}

void TestWebAlbum::twoAlbumsShareOneFolder() {
    QTemporaryDir dir;
    const QString thumbs = dir.filePath(QStringLiteral("site/ZVNQ_ThumbNails"));
    QDir().mkpath(thumbs);
    QFile foreign(thumbs + QStringLiteral("/_someone else.jpg"));
    // A file the album did not make, named with the leading underscore of its own thumbnails. The
    // write must report all 8 bytes of the text.
    QVERIFY(foreign.open(QIODevice::WriteOnly) && foreign.write("not ours") == 8);
    foreign.close();
    QStringList first, second;
    for (int i = 0; i < 3; ++i) {
        first.append(dir.filePath(QStringLiteral("one/a%1.jpg").arg(i)));
        makePicture(first.last(), QSize(200, 150), i);
        second.append(dir.filePath(QStringLiteral("two/b%1.jpg").arg(i)));
        makePicture(second.last(), QSize(150, 200), 10 + i);
    }
    const WebAlbumSettings settings;
    QCOMPARE(int(build(first, dir.filePath(QStringLiteral("site/a.Htm")), settings).outcome),
             int(WebAlbumResult::Outcome::Done));
    QCOMPARE(int(build(second, dir.filePath(QStringLiteral("site/b.Htm")), settings).outcome),
             int(WebAlbumResult::Outcome::Done));
    QVERIFY(QFileInfo::exists(foreign.fileName()));
    // Three thumbnails from each album and the foreign file make seven. Fewer would mean that the
    // second build removed or overwrote something of the first.
    QCOMPARE(QDir(thumbs).entryList(QDir::Files).size(), 7);
    for (const QString& page : {QStringLiteral("site/a.Htm"), QStringLiteral("site/b.Htm")}) {
        const BrowserCount count = loadInBrowser(dir.filePath(page));
        REQUIRE_BROWSER(count);
        QCOMPARE(count.images, 3);
        QCOMPARE(count.brokenImages, 0);
        QCOMPARE(count.brokenLinks, 0);
    }
}

void TestWebAlbum::unreadablePicturesAreLeftOutAndNamed() {
    QTemporaryDir dir;
    const QStringList paths = {
        dir.filePath(QStringLiteral("good.jpg")), dir.filePath(QStringLiteral("broken.jpg")),
        dir.filePath(QStringLiteral("missing.jpg")), dir.filePath(QStringLiteral("fine.png"))};
    makePicture(paths[0], QSize(200, 150));
    QFile broken(paths[1]);
    // Starts like a JPEG but holds no picture, so a check of the first bytes alone would let it
    // through.
    QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("\xFF\xD8\xFF garbage") > 0);
    broken.close();
    makePicture(paths[3], QSize(150, 200));
    const WebAlbumResult result = build(paths, dir.filePath(QStringLiteral("album.Htm")), WebAlbumSettings());
    QCOMPARE(int(result.outcome), int(WebAlbumResult::Outcome::Done));
    QCOMPARE(result.added, 2);
    // The skipped pictures come in the order of the input, each with its path, a colon and then
    // more text.
    QCOMPARE(result.skipped.size(), 2);
    QVERIFY(result.skipped[0].startsWith(paths[1] + u':'));
    QVERIFY(result.skipped[1].startsWith(paths[2] + u':'));
    // The total counts the skipped pictures as well: 2 are added, out of 4.
    QVERIFY(result.status.endsWith(u"   of   4 Total Files to 1 HTML Pages"));
    QCOMPARE(pageLines(result.firstPage).filter(QStringLiteral("<td><center>")).size(), 2);
}

void TestWebAlbum::badBoxWritesNothing() {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("p.jpg"));
    makePicture(picture, QSize(40, 30));
    WebAlbumSettings settings;
    // A zero, a height of 751 and a text that is no number each have to be refused. The first
    // entry names the pair type, and the plain braces after it take that type.
    for (const auto& [width, height] : {std::pair{"0", "80"}, {"100", "751"}, {"abc", "80"}}) {
        settings.widthText = QString::fromLatin1(width);
        settings.heightText = QString::fromLatin1(height);
        const WebAlbumResult result =
            build({picture}, dir.filePath(QStringLiteral("site/album.Htm")), settings);
        QCOMPARE(int(result.outcome), int(WebAlbumResult::Outcome::Failed));
        QVERIFY(result.status.startsWith(kWebErrorText));
        // Not even the folder may appear, so the sizes have to be checked before anything is
        // created.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("site"))));
    }
}

void TestWebAlbum::fullDiskFailsWithTheReasonAndNoTemporaryFiles() {
    lumetra::test::FullDisk disk(2048);
    if (!disk.isMounted()) {
        QSKIP("mounting a small disk needs root");
    }
    // The source pictures lie on the ordinary disk; only the album goes to the small one, so the
    // lack of space can hit nothing but the build.
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        paths.append(dir.filePath(QStringLiteral("p%1.png").arg(i)));
        makePicture(paths.last(), QSize(300, 200), i);
    }
    WebAlbumSettings settings;
    settings.widthText = QStringLiteral("600");
    settings.heightText = QStringLiteral("400");
    // Has to come before the build. With 8192 bytes left, six thumbnails for a box of 600 by 400
    // do not fit.
    QVERIFY(disk.leaveFree(qint64(8) * 1024));
    const WebAlbumResult result = build(paths, disk.filePath(QStringLiteral("album.Htm")), settings);
    QCOMPARE(int(result.outcome), int(WebAlbumResult::Outcome::Failed));
    // The system's own text for a full disk has to reach the user, so a general message about a
    // failed write is not enough.
    QVERIFY2(result.error.contains(QStringLiteral("No space left on device")), qPrintable(result.error));
    QCOMPARE(result.status, kWebErrorText + result.error);
    QVERIFY(!QFileInfo::exists(disk.filePath(QStringLiteral("album.Htm"))));
    // temporaryFiles reports each name with a leading dot, so .filler belongs in the expected
    // list; any other name would be a leftover of the build.
    QCOMPARE(temporaryFiles(disk.path()), QStringList{QStringLiteral(".filler")});
}

void TestWebAlbum::cancelWritesNoPages() {
    QTemporaryDir dir;
    QStringList paths;
    // Enough work that the job is still busy when it is cancelled just after the start.
    for (int i = 0; i < 40; ++i) {
        paths.append(dir.filePath(QStringLiteral("p%1.jpg").arg(i)));
        makePicture(paths.last(), QSize(800, 600), i);
    }
    WebAlbumJob job;
    // The spy is connected before the start so that it cannot miss the signal.
    QSignalSpy finished(&job, &WebAlbumJob::finished);
    QVERIFY(job.start(paths, dir.filePath(QStringLiteral("site/album.Htm")), WebAlbumSettings()));
    QVERIFY(job.isRunning());
    // A job that is running refuses a second start, and the refusal must not disturb the first
    // run.
    QVERIFY(!job.start(paths, dir.filePath(QStringLiteral("site/other.Htm")), WebAlbumSettings()));
    job.cancel();
    // Cancelling only asks the job to stop. The wait runs the event loop until the signal arrives,
    // for at most 30 seconds, and the result is read only after that.
    QVERIFY(finished.wait(30000));
    QVERIFY(!job.isRunning());
    const auto result = finished.at(0).at(0).value<WebAlbumResult>();
    QCOMPARE(int(result.outcome), int(WebAlbumResult::Outcome::Cancelled));
    QVERIFY(result.pages.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("site/album.Htm"))));
    // This looks only for names with a leading dot; finished thumbnails from before the cancel
    // would not fail it. If the folder was never created, the list is empty and the check passes.
    QVERIFY(temporaryFiles(dir.filePath(QStringLiteral("site"))).isEmpty());
}

// No GUI application is created, so the tests run without a display. That is enough for drawing,
// which only fills areas of an image; painting text would need a QGuiApplication.
QTEST_GUILESS_MAIN(TestWebAlbum)
#include "tst_webalbum.moc"
