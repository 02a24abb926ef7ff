// The web album's page rules: names, layout, sizes and the exact text of a page.
#include "batch/WebAlbumPages.h"

#include <QTest>

using namespace lumetra;

class TestWebAlbumPages : public QObject {
    Q_OBJECT
private slots:
    void pageNamesKeepOnePadForTheWholeAlbum_data();
    void pageNamesKeepOnePadForTheWholeAlbum();
    void locationIsCompleted_data();
    void locationIsCompleted();
    void boxSizesPickTheLayout();
    void badBoxesAreRefused_data();
    void badBoxesAreRefused();
    void thumbnailKeepsThePictureShape_data();
    void thumbnailKeepsThePictureShape();
    void sharedNamesBecomeUnique();
    void thumbnailsBrowsersCannotShowBecomePng_data();
    void thumbnailsBrowsersCannotShowBecomePng();
    void coloursAreNamesOrSixDigits();
    void pageOfSevenMatchesTheTemplate();
    void onePicturePageBreaksTheLabel();
    void hostileNamesAreEscapedAndEncoded();
    void zipNameStaysInTheAlbumFolder_data();
    void zipNameStaysInTheAlbumFolder();
};

void TestWebAlbumPages::pageNamesKeepOnePadForTheWholeAlbum_data() {
    QTest::addColumn<int>("lastPage");
    QTest::addColumn<QStringList>("names"); // pages 1, 2, … in order (as many as listed)
    QTest::newRow("one page") << 1 << QStringList{"album.Htm"};
    QTest::newRow("nine pages") << 9 << QStringList{"album.Htm",  "album2.Htm", "album3.Htm",
                                                    "album4.Htm", "album5.Htm", "album6.Htm",
                                                    "album7.Htm", "album8.Htm", "album9.Htm"};
    QTest::newRow("twelve pages") << 12 << QStringList{"album.Htm",    "album02.Htm",  "album03.Htm",
                                                       "album04.Htm",  "album05.Htm",  "album06.Htm",
                                                       "album07.Htm",  "album08.Htm",  "album09.Htm",
                                                       "album010.Htm", "album011.Htm", "album012.Htm"};
    QStringList hundred;
    for (int n = 1; n <= 100; ++n) {
        hundred.append(n == 1 ? QStringLiteral("album.Htm") : QStringLiteral("album00%1.Htm").arg(n));
    }
    QTest::newRow("hundred pages") << 100 << hundred;
}

void TestWebAlbumPages::pageNamesKeepOnePadForTheWholeAlbum() {
    QFETCH(int, lastPage);
    QFETCH(QStringList, names);
    const WebAlbumPlace place = WebAlbumPlace::fromLocation(QStringLiteral("/Users/me/Sites/album.Htm"));
    QCOMPARE(place.folder, QStringLiteral("/Users/me/Sites"));
    QStringList got;
    for (int n = 1; n <= names.size(); ++n) {
        got.append(place.pageFileName(n, lastPage));
    }
    QCOMPARE(got, names);
    QCOMPARE(place.pagePath(2, 12), QStringLiteral("/Users/me/Sites/album02.Htm"));
}

void TestWebAlbumPages::locationIsCompleted_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("completed");
    QTest::newRow("bare name") << "album"
                               << "/root/album.Htm";
    QTest::newRow("with extension") << "/s/a.html"
                                    << "/s/a.html";
    QTest::newRow("spaces around") << "  /s/a.htm "
                                   << "/s/a.htm";
    QTest::newRow("dot only in a folder") << "/s/my.site/album"
                                          << "/s/my.site/album.Htm";
    QTest::newRow("ends with the separator") << "/s/"
                                             << "/s/";
}

void TestWebAlbumPages::locationIsCompleted() {
    QFETCH(QString, typed);
    QFETCH(QString, completed);
    QCOMPARE(completeWebLocation(typed, QStringLiteral("/root")), completed);
    QCOMPARE(completeWebLocation(typed, QStringLiteral("/root/")), completed);
}

void TestWebAlbumPages::boxSizesPickTheLayout() {
    const QList<std::pair<int, int>> rows = {{50, 5},  {150, 5}, {151, 4}, {250, 4}, {251, 3},
                                             {350, 3}, {351, 2}, {450, 2}, {451, 1}, {600, 1}};
    for (const auto& [width, perRow] : rows) {
        QCOMPARE(SetPicsPerRow(width), perRow);
    }
    const QList<std::pair<int, int>> columns = {{50, 6},  {150, 6}, {151, 5}, {250, 5}, {251, 4}, {350, 4},
                                                {351, 3}, {450, 3}, {451, 2}, {600, 2}, {601, 1}, {750, 1}};
    for (const auto& [height, perColumn] : columns) {
        QCOMPARE(SetPicsPerColumn(height), perColumn);
    }
    const WebPagePlan seven = PlanWebPages(7, 100, 80);
    QCOMPARE(seven.perPage, 30);
    QCOMPARE(seven.lastPage, 1);
    const WebPagePlan thirtyOne = PlanWebPages(31, 100, 80);
    QCOMPARE(thirtyOne.lastPage, 2);
    QCOMPARE(thirtyOne.first(2), 30);
    QCOMPARE(thirtyOne.last(2, 31), 30);
}

void TestWebAlbumPages::badBoxesAreRefused_data() {
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<int>("field"); // 0 fine, 1 width, 2 height
    QTest::newRow("start values") << "100"
                                  << "80" << 0;
    QTest::newRow("digits then text") << "120px"
                                      << "90 px" << 0;
    QTest::newRow("largest") << "600"
                             << "750" << 0;
    QTest::newRow("no digits") << "abc"
                               << "80" << 1;
    QTest::newRow("empty height") << "100"
                                  << "" << 2;
    QTest::newRow("zero") << "0"
                          << "80" << 1;
    QTest::newRow("too narrow") << "49"
                                << "80" << 1;
    QTest::newRow("too wide") << "601"
                              << "80" << 1;
    QTest::newRow("too tall") << "100"
                              << "751" << 2;
    QTest::newRow("huge") << "99999999999999"
                          << "80" << 1;
}

void TestWebAlbumPages::badBoxesAreRefused() {
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(int, field);
    const ThumbSizeCheck check = checkThumbSize(width, height);
    QCOMPARE(int(check.field), field);
    QCOMPARE(check.message.isEmpty(), field == 0);
}

void TestWebAlbumPages::thumbnailKeepsThePictureShape_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("keepAspect");
    QTest::addColumn<QSize>("thumbnail");
    QTest::newRow("landscape") << QSize(4000, 3000) << true << QSize(100, 60);
    QTest::newRow("portrait") << QSize(3000, 4000) << true << QSize(75, 80);
    QTest::newRow("square") << QSize(500, 500) << true << QSize(100, 80);
    QTest::newRow("half rounds down to even") << QSize(800, 605) << true << QSize(100, 60); // 60.5
    QTest::newRow("half rounds up to even") << QSize(800, 615) << true << QSize(100, 62);   // 61.5
    QTest::newRow("portrait half") << QSize(125, 200) << true << QSize(62, 80);             // 62.5
    QTest::newRow("thin line") << QSize(10000, 1) << true << QSize(100, 1);
    QTest::newRow("box as typed") << QSize(3000, 4000) << false << QSize(100, 80);
}

void TestWebAlbumPages::thumbnailKeepsThePictureShape() {
    QFETCH(QSize, picture);
    QFETCH(bool, keepAspect);
    QFETCH(QSize, thumbnail);
    QCOMPARE(webThumbnailSize(QSize(100, 80), keepAspect, picture), thumbnail);
}

void TestWebAlbumPages::sharedNamesBecomeUnique() {
    const QStringList names = webAlbumNames(
        {"/a/x.jpg", "/b/x.jpg", "/c/X.JPG", "/d/y.png", "/e/x (2).jpg", "/f/noext", "/g/noext"});
    QCOMPARE(names, (QStringList{"x.jpg", "x (2).jpg", "X (3).JPG", "y.png", "x (2) (2).jpg", "noext",
                                 "noext (2)"}));
}

void TestWebAlbumPages::thumbnailsBrowsersCannotShowBecomePng_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("thumbnail");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("jpeg") << "x.jpg"
                          << "_x.jpg" << QByteArray("jpg");
    QTest::newRow("upper case") << "X.JPEG"
                                << "_X.JPEG" << QByteArray("jpeg");
    QTest::newRow("png") << "x.png"
                         << "_x.png" << QByteArray("png");
    QTest::newRow("gif") << "x.gif"
                         << "_x.gif.png" << QByteArray("png");
    QTest::newRow("tiff") << "x.tif"
                          << "_x.tif.png" << QByteArray("png");
    QTest::newRow("psd") << "x.psd"
                         << "_x.psd.png" << QByteArray("png");
    QTest::newRow("no extension") << "x"
                                  << "_x.png" << QByteArray("png");
}

void TestWebAlbumPages::thumbnailsBrowsersCannotShowBecomePng() {
    QFETCH(QString, name);
    QFETCH(QString, thumbnail);
    QFETCH(QByteArray, format);
    QCOMPARE(webThumbnailFileName(name), thumbnail);
    QCOMPARE(webThumbnailFormat(thumbnail), format);
}

void TestWebAlbumPages::coloursAreNamesOrSixDigits() {
    QCOMPARE(colorText(Qt::white), QStringLiteral("White"));
    QCOMPARE(colorText(Qt::black), QStringLiteral("Black"));
    QCOMPARE(colorText(QColor(0, 0, 128)), QStringLiteral("Navy"));
    QCOMPARE(colorText(QColor(0x33, 0x66, 0x99)), QStringLiteral("#336699"));
    QCOMPARE(colorText(QColor(0x12, 0xAB, 0xEF, 0x40)), QStringLiteral("#12ABEF"));
}

namespace {

QStringList lines(const QByteArray& page) {
    QStringList all = QString::fromUtf8(page).split(u'\n');
    if (!all.isEmpty() && all.last().isEmpty()) {
        all.removeLast(); // after the last line feed
    }
    return all;
}

WebPage pageOf(const QStringList& paths, const WebAlbumSettings& settings, int perRow = 5) {
    WebPage page;
    page.perRow = perRow;
    const QStringList names = webAlbumNames(paths);
    for (int i = 0; i < paths.size(); ++i) {
        page.entries.append(webPageEntry(paths[i], names[i], settings));
    }
    page.previous = page.next = QStringLiteral("album.Htm");
    return page;
}

} // namespace

void TestWebAlbumPages::pageOfSevenMatchesTheTemplate() {
    WebAlbumSettings settings;
    settings.title = QStringLiteral("Trip");
    settings.keepAspect = false;
    QStringList paths;
    for (int i = 1; i <= 7; ++i) {
        paths.append(QStringLiteral("/Users/me/Pictures/p%1.jpg").arg(i));
    }
    const QByteArray text = WriteWebPage(pageOf(paths, settings), settings);
    QVERIFY(text.endsWith("</tr></table>\n"));
    const QStringList got = lines(text);
    QStringList expected = {
        "<TITLE>Trip (1  of   1)</TITLE>",
        R"(<HTML><BODY TEXT="Black" BGCOLOR="White" Link="Black">)",
        R"(<P ALIGN="CENTER"><center><FONT SIZE="5" font face="Arial">)",
        R"(<br>Trip     -     (Page: 1  of   1)<FONT SIZE="-1"><br>Click Thumbnail to View Image, Click Browser Back button to return.<p>)",
        "<center><Table CELLPADDING=5>",
        "<tr ALIGN=CENTER VALIGN=BOTTOM>",
    };
    for (int i = 1; i <= 7; ++i) {
        const QString link = QStringLiteral("File:///Users/me/Pictures/p%1.jpg").arg(i);
        expected
            << "<td><center>"
            << QStringLiteral(
                   R"(<a href="%1"><img border=2  color= "#0000FF" src="ZVNQ_ThumbNails/_p%2.jpg" alt="%1"></a>&nbsp;&nbsp;&nbsp;&nbsp)")
                   .arg(link)
                   .arg(i)
            << QStringLiteral(
                   R"(<font face="Arial" font color="Black" FONT SIZE="2"><a href="%1">/Users/me/Pictures/p%2.jpg</a>)")
                   .arg(link)
                   .arg(i)
            << "</center></td>";
        if (i == 5) {
            expected << "</tr>"
                     << "<tr ALIGN=CENTER VALIGN=BOTTOM>";
        }
    }
    expected << "</table></center>"
             << R"(<p><table align=center border="1" width=180><tr>)"
             << "<td width=33%><center> . </td>"
             << R"(<td width=33%><center><a href="album.Htm">Previous</a></td>)"
             << R"(<td width=33%><center><a href="album.Htm">Next</a></td>)"
             << "</tr></table>";
    QCOMPARE(got, expected);
}

void TestWebAlbumPages::onePicturePageBreaksTheLabel() {
    WebAlbumSettings settings;
    settings.localUse = false;
    settings.textColor = QStringLiteral("#336699");
    WebPage page = pageOf({"/p/last.jpg"}, settings);
    page.number = 2;
    page.lastPage = 2;
    const QStringList got = lines(WriteWebPage(page, settings));
    QCOMPARE(got.first(), QStringLiteral("<TITLE> (2  of   2)</TITLE>"));
    QVERIFY(got.contains(
        R"(<br><font face="Arial" font color="#336699" FONT SIZE="2"><a href="last.jpg">last.jpg</a></br>)"));

    // Several pictures of different shapes: the label starts a line, in both colours.
    settings.keepAspect = true;
    const QStringList two = lines(WriteWebPage(pageOf({"/p/a.jpg", "/p/b.jpg"}, settings), settings));
    const QString label = two.filter(QStringLiteral(">a.jpg</a>")).value(0);
    QVERIFY2(label.startsWith(u"<br>") && label.endsWith(u"</a></br>") && label.contains(u"#336699") &&
                 label.contains(u"White") && label.contains(u"Arial"),
             qPrintable(label));
}

void TestWebAlbumPages::hostileNamesAreEscapedAndEncoded() {
    WebAlbumSettings settings;
    settings.title = QStringLiteral("<b>Café & \"friends\"</b>");
    const QString hostile = QStringLiteral(R"(/tmp/we ird/a"<b>#1%?é.jpg)");
    const WebPageEntry local = webPageEntry(hostile, QStringLiteral(R"(a"<b>#1%?é.jpg)"), settings);
    QCOMPARE(local.link, QStringLiteral("File:///tmp/we%20ird/a%22%3Cb%3E%231%25%3F%C3%A9.jpg"));
    QCOMPARE(local.thumb, QStringLiteral("ZVNQ_ThumbNails/_a%22%3Cb%3E%231%25%3F%C3%A9.jpg"));
    settings.localUse = false;
    const WebPageEntry web = webPageEntry(hostile, QStringLiteral(R"(a"<b>#1%?é.jpg)"), settings);
    QCOMPARE(web.link, QStringLiteral("a%22%3Cb%3E%231%25%3F%C3%A9.jpg"));

    WebPage page;
    page.entries = {web, web};
    const QByteArray text = WriteWebPage(page, settings);
    QVERIFY2(!text.contains("<b>") && !text.contains("a\"<"), text.constData());
    QVERIFY(
        text.contains("<TITLE>&lt;b&gt;Caf&#233; &amp; &quot;friends&quot;&lt;/b&gt; (1  of   1)</TITLE>"));
    QVERIFY(text.contains(">a&quot;&lt;b&gt;#1%?&#233;.jpg</a>"));
    for (const char c : text) {
        QVERIFY(uchar(c) < 0x80); // every character beyond ASCII is a reference
    }
}

void TestWebAlbumPages::zipNameStaysInTheAlbumFolder_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("zip");
    QTest::newRow("plain") << "  Trip 2024 "
                           << "Trip 2024.Zip";
    QTest::newRow("folders") << "../../etc/x"
                             << ".._.._etc_x.Zip";
    QTest::newRow("dots") << ".."
                          << "...Zip";
    QTest::newRow("control") << "a\tb\nc"
                             << "a_b_c.Zip";
    QTest::newRow("empty") << "   "
                           << "album.Zip";
    QTest::newRow("non-ASCII") << "Café"
                               << "Café.Zip";
}

void TestWebAlbumPages::zipNameStaysInTheAlbumFolder() {
    QFETCH(QString, title);
    QFETCH(QString, zip);
    const QString name = webZipFileName(title, QStringLiteral("album"));
    QCOMPARE(name, zip);
    QVERIFY(!name.contains(u'/'));
    QVERIFY(webZipFileName(QString(300, u'é'), QStringLiteral("album")).toUtf8().size() <= 255);
}

QTEST_GUILESS_MAIN(TestWebAlbumPages)
#include "tst_webalbumpages.moc"
