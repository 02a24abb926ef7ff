// The printed page layouts as data: page units onto printer pixels, the rows and page breaks of the
// album and slide-show lists, the description split, the decode sizes, and the rows read from real
// table files.
#include "devices/PrintLayout.h"
#include "devices/PrintPictures.h"
#include "devices/PrintSources.h"
#include "organizer/AlbumTable.h"
#include "slideshow/SlideShowTables.h"
#include "store/Table.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace lumetra;

namespace {

using Kind = PrintItem::Kind;

const HeaderTexts kTexts{QStringLiteral("13/12/2025"), QStringLiteral("09:45:12")};

QList<int> textRowsAt(const PrintDocument& doc, int x) {
    QList<int> ys;
    for (const PrintItem& item : doc.items) {
        if (item.kind == Kind::Text && item.x == x && item.fontSize == 15) {
            ys.append(item.y);
        }
    }
    return ys;
}

QStringList texts(const PrintDocument& doc, int x, int y) {
    QStringList found;
    for (const PrintItem& item : doc.items) {
        if (item.kind == Kind::Text && item.x == x && item.y == y) {
            found.append(item.text);
        }
    }
    return found;
}

QList<FavoriteRow> favorites(int count, const QString& description = QStringLiteral("At the beach")) {
    QList<FavoriteRow> rows;
    for (int i = 0; i < count; ++i) {
        rows.append({QStringLiteral("/p/%1.jpg").arg(i), description, QStringLiteral("20250101120000")});
    }
    return rows;
}

} // namespace

class PrintLayoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pageUnitsRoundHalfToEven_data() {
        QTest::addColumn<QSize>("printable");
        QTest::addColumn<int>("pageX");
        QTest::addColumn<int>("pageY");
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        // A4 at 1200 dpi: 9583 x 13699 printable.
        QTest::newRow("list page, date column")
            << QSize(9583, 13699) << 83000 << 108000 << 3000 << 346 << 381;
        QTest::newRow("list page, first row")
            << QSize(9583, 13699) << 83000 << 108000 << 9000 << 1039 << 1142;
        QTest::newRow("picture page") << QSize(9583, 13699) << 80000 << 100000 << 40000 << 4792 << 5480;
        // 2.5 pixels per unit: 2.5 goes down to 2, 7.5 up to 8 (qRound would give 3 and 8).
        QTest::newRow("half down to even") << QSize(1000, 1000) << 400 << 400 << 1 << 2 << 2;
        QTest::newRow("half up to even") << QSize(1000, 1000) << 400 << 400 << 3 << 8 << 8;
        QTest::newRow("a whole half") << QSize(1000, 1000) << 400 << 400 << 5 << 12 << 12;
    }
    void pageUnitsRoundHalfToEven() {
        QFETCH(QSize, printable);
        QFETCH(int, pageX);
        QFETCH(int, pageY);
        QFETCH(int, units);
        QFETCH(int, x);
        QFETCH(int, y);
        const PageUnits page = PageUnits::forPrintable(printable, pageX, pageY);
        QCOMPARE(page.x(units), x);
        QCOMPARE(page.y(units), y);
    }

    void boxesMapTheirCorners() {
        const PageUnits page = PageUnits::forPrintable(QSize(1000, 1000), 400, 400);
        // Corners 1 and 3 map to 2 and 8: the box is 6 wide, not round(2 x 2.5) = 5 or 4.
        QCOMPARE(page.box(QRect(1, 1, 2, 2)), QRect(2, 2, 6, 6));
    }

    void slideShowRowsAndPageBreaks_data() {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("music");
        QTest::addColumn<QList<int>>("pictureRows");
        QTest::addColumn<QList<int>>("musicRows");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("headers");
        QTest::newRow("3 pictures, 1 music")
            << 3 << 1 << QList<int>{9000, 11000, 13000} << QList<int>{17000} << 1 << 1;
        QTest::newRow("music only") << 0 << 2 << QList<int>{} << QList<int>{9000, 11000} << 1 << 1;
        QTest::newRow("nothing") << 0 << 0 << QList<int>{} << QList<int>{} << 1 << 0;
        // 47 rows fit (9000 to 101000): the check comes before a row moves down; the 48th starts a new page.
        QList<int> full;
        for (int y = 9000; y <= 101000; y += 2000) {
            full.append(y);
        }
        QList<int> past = full;
        past.append(9000);
        QTest::newRow("a full page") << 47 << 0 << full << QList<int>{} << 1 << 1;
        QTest::newRow("one row more") << 48 << 0 << past << QList<int>{} << 2 << 2;
    }
    void slideShowRowsAndPageBreaks() {
        QFETCH(int, pictures);
        QFETCH(int, music);
        QFETCH(QList<int>, pictureRows);
        QFETCH(QList<int>, musicRows);
        QFETCH(int, pages);
        QFETCH(int, headers);
        QList<ShowRow> shown;
        for (int i = 0; i < pictures; ++i) {
            shown.append({QStringLiteral("/photos/%1.jpg").arg(i),
                          QStringLiteral("Fade"),
                          QStringLiteral("5"),
                          {},
                          QStringLiteral("20250101")});
        }
        QList<ShowRow> songs;
        for (int i = 0; i < music; ++i) {
            songs.append(
                {QStringLiteral("/music/%1.wav").arg(i), {}, {}, QStringLiteral("wav"), QStringLiteral("x")});
        }
        const PrintDocument doc = slideShowDocument(QStringLiteral("Ann's Show"), shown, songs, kTexts);
        QList<int> pictureYs;
        QList<int> musicYs;
        for (const PrintItem& item : doc.items) {
            if (item.kind == Kind::Text && item.x == 2700) {
                (item.text.startsWith(QLatin1String("/music")) ? musicYs : pictureYs).append(item.y);
            }
        }
        QCOMPARE(pictureYs, pictureRows);
        QCOMPARE(musicYs, musicRows);
        QCOMPARE(doc.pageCount(), pages);
        QCOMPARE(std::count_if(doc.items.begin(), doc.items.end(),
                               [](const PrintItem& i) { return i.text == QLatin1String("Page No"); }),
                 headers);
        if (headers > 0) {
            QCOMPARE(doc.items.first().text, QStringLiteral("Date"));
            QCOMPARE(texts(doc, 9000, 2000).first(), kTexts.date);
            QCOMPARE(texts(doc, 9000, 3200).first(), kTexts.time);
            QCOMPARE(texts(doc, 78000, 2000).last(), QString::number(headers));
            QCOMPARE(texts(doc, 3500, 7000), QStringList(headers, QString(160, u'-')));
            QCOMPARE(texts(doc, 47000, 6400), QStringList(headers, QStringLiteral("Effect")));
            QCOMPARE(texts(doc, 57000, 6400), QStringList(headers, QStringLiteral("Time")));
        }
        if (pictures == 3) {
            QCOMPARE(texts(doc, 47000, 9000), QStringList{QStringLiteral("Fade")});
            QCOMPARE(texts(doc, 59000, 11000), QStringList{QStringLiteral("5")});
            QCOMPARE(texts(doc, 65000, 13000), QStringList{QStringLiteral("20250101")});
            QCOMPARE(texts(doc, 59000, 17000), QStringList{QStringLiteral("wav")});
        }
    }

    void favoriteRowsFourToAPage_data() {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QList<int>>("boxTops");
        QTest::addColumn<int>("pages");
        QTest::newRow("none") << 0 << QList<int>{} << 1;
        QTest::newRow("four") << 4 << QList<int>{11000, 35000, 59000, 83000} << 1;
        QTest::newRow("five") << 5 << QList<int>{11000, 35000, 59000, 83000, 11000} << 2;
        QTest::newRow("nine") << 9
                              << QList<int>{11000, 35000, 59000, 83000, 11000, 35000, 59000, 83000, 11000}
                              << 3;
    }
    void favoriteRowsFourToAPage() {
        QFETCH(int, entries);
        QFETCH(QList<int>, boxTops);
        QFETCH(int, pages);
        const PrintDocument doc = favoritesDocument(QStringLiteral("Tom's Trip"), favorites(entries), kTexts);
        QList<int> tops;
        int pageOfLast = 1;
        for (const PrintItem& item : doc.items) {
            pageOfLast += item.kind == Kind::NewPage ? 1 : 0;
            if (item.kind == Kind::Picture) {
                tops.append(item.y);
                QCOMPARE(QRect(item.x, item.y, item.w, item.h), QRect(7600, item.y, 19000, 19000));
                QVERIFY(!item.keepAspect); // drawn whole over the box
                QVERIFY(item.smooth);
            }
        }
        QCOMPARE(tops, boxTops);
        QCOMPARE(doc.pageCount(), pages);
        QCOMPARE(doc.pictureCount(), entries);
        QCOMPARE(textRowsAt(doc, 27000), boxTops); // each description beside its picture
        QCOMPARE(textRowsAt(doc, 64000), boxTops); // and its date on the same line
        if (entries > 0) {
            // Every page begins with its header; a document never begins with an empty page.
            QCOMPARE(doc.items.first().text, QStringLiteral("Date"));
            QCOMPARE(texts(doc, 78000, 2000).last(), QString::number(pages));
            const auto title = std::find_if(doc.items.begin(), doc.items.end(),
                                            [](const PrintItem& i) { return i.kind == Kind::CentredText; });
            QCOMPARE(title->text, QStringLiteral("Tom's Trip"));
            QCOMPARE(title->y, 4500);
            QCOMPARE(title->fontSize, 12);
        } else {
            QVERIFY(doc.items.isEmpty()); // an empty list: no header
        }
    }

    void descriptionsSplitAfter65Characters_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("lines");
        const QString a65(65, u'a');
        const QString emoji = QStringLiteral("\U0001F600");
        QTest::newRow("65 on one line") << a65 << QStringList{a65};
        QTest::newRow("70 as 65 and 5")
            << a65 + QStringLiteral("bcdef") << QStringList{a65, QStringLiteral("bcdef")};
        QTest::newRow("empty") << QString() << QStringList{QString()};
        // The 65th and 66th UTF-16 units are one emoji: the first line ends before it.
        QTest::newRow("emoji across the split")
            << QString(64, u'a') + emoji + QStringLiteral("xyz")
            << QStringList{QString(64, u'a'), emoji + QStringLiteral("xyz")};
        QTest::newRow("emoji just before the split")
            << QString(63, u'a') + emoji + QStringLiteral("xyz")
            << QStringList{QString(63, u'a') + emoji, QStringLiteral("xyz")};
    }
    void descriptionsSplitAfter65Characters() {
        QFETCH(QString, description);
        QFETCH(QStringList, lines);
        QCOMPARE(splitDescription(description), lines);
        // In the list, the date goes on the description's last line.
        const PrintDocument doc = favoritesDocument(QStringLiteral("A"), favorites(1, description), kTexts);
        const int dateY = lines.size() > 1 ? 13000 : 11000;
        QCOMPARE(texts(doc, 64000, dateY), QStringList{QStringLiteral("20250101120000")});
        if (lines.size() > 1) {
            QCOMPARE(texts(doc, 27000, 13000), QStringList{lines.at(1)});
        }
    }

    void showPathsKeepTheirLast50Characters_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("printed");
        const QString tail(50, u'x');
        QTest::newRow("short") << QStringLiteral("/a/b.jpg") << QStringLiteral("/a/b.jpg");
        QTest::newRow("long") << QStringLiteral("/very/long/folder/") + tail << tail;
        QTest::newRow("emoji at the cut")
            << QStringLiteral("/p/\U0001F600") + QString(49, u'y') << QString(49, u'y');
    }
    void showPathsKeepTheirLast50Characters() {
        QFETCH(QString, path);
        QFETCH(QString, printed);
        const PrintDocument doc =
            slideShowDocument(QStringLiteral("S"), {{path, {}, {}, {}, {}}}, {}, kTexts);
        QCOMPARE(texts(doc, 2700, 9000), QStringList{printed});
    }

    void thePictureGoesWhereThePreviewPutsIt() {
        const PrintDocument doc =
            pictureDocument(QStringLiteral("Picture of x"), QStringLiteral("Below"),
                            QStringLiteral("/p/a.jpg"), QRectF(0.25, 0.1, 0.5, 0.4), kTexts);
        QCOMPARE(doc.PageX, 80000);
        QCOMPARE(doc.PageY, 100000);
        QCOMPARE(doc.pictureCount(), 1);
        const PrintItem& picture = doc.items.last();
        QCOMPARE(QRect(picture.x, picture.y, picture.w, picture.h), QRect(20000, 10000, 40000, 40000));
        QVERIFY(!picture.keepAspect); // stretched over its box, as the preview shows it
        QCOMPARE(texts(doc, 20000, 50000), QStringList{QStringLiteral("Below")});
        // No column headings, no rule.
        QVERIFY(texts(doc, 3500, 7000).isEmpty());
        QVERIFY(texts(doc, 3500, 6400).isEmpty());
    }

    void headerTimeLeavesTheZoneOut_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("en_GB") << QStringLiteral("en_GB") << QStringLiteral("13/12/2025")
                               << QStringLiteral("09:45:12");
        QTest::newRow("de_DE") << QStringLiteral("de_DE") << QStringLiteral("13.12.25")
                               << QStringLiteral("09:45:12");
    }
    void headerTimeLeavesTheZoneOut() {
        QFETCH(QString, locale);
        QFETCH(QString, date);
        QFETCH(QString, time);
        const QDateTime when(QDate(2025, 12, 13), QTime(9, 45, 12), QTimeZone("Europe/Paris"));
        const HeaderTexts texts = HeaderTexts::at(when, QLocale(locale));
        QCOMPARE(texts.date, date);
        QCOMPARE(texts.time, time);
    }

    void picturesAreDecodedAt300PixelsPerInch_data() {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<bool>("keepAspect");
        QTest::addColumn<QSize>("decoded");
        // The album box: 19000 units at 9583/83000 pixels each is 2194 pixels at 1200 dpi.
        QTest::newRow("12 MP in the album box")
            << QSize(4000, 3000) << QSize(2194, 2194) << 1200 << true << QSize(549, 411);
        QTest::newRow("portrait") << QSize(3000, 4000) << QSize(2194, 2194) << 1200 << true
                                  << QSize(411, 549);
        QTest::newRow("stretched over a box")
            << QSize(4000, 3000) << QSize(4792, 1370) << 1200 << false << QSize(1198, 343);
        QTest::newRow("never enlarged")
            << QSize(100, 80) << QSize(2194, 2194) << 1200 << true << QSize(100, 80);
        QTest::newRow("enlarged box, small picture")
            << QSize(100, 80) << QSize(4000, 4000) << 1200 << false << QSize(100, 80);
        QTest::newRow("300 dpi printer")
            << QSize(4000, 3000) << QSize(549, 549) << 300 << true << QSize(549, 411);
    }
    void picturesAreDecodedAt300PixelsPerInch() {
        QFETCH(QSize, original);
        QFETCH(QSize, box);
        QFETCH(int, dpi);
        QFETCH(bool, keepAspect);
        QFETCH(QSize, decoded);
        QCOMPARE(printDecodeSize(original, box, dpi, keepAspect), decoded);
    }

    void decodingReadsTheFileSmall() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide.jpg"));
        QImage picture(1600, 1200, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QVERIFY(picture.save(path, "JPG"));
        QCOMPARE(decodeForPrint(path, QSize(800, 800), 1200, true).size(), QSize(200, 150));
        QVERIFY(decodeForPrint(dir.filePath(QStringLiteral("missing.jpg")), QSize(800, 800), 1200, true)
                    .isNull());
        QFile notAPicture(dir.filePath(QStringLiteral("text.jpg")));
        QVERIFY(notAPicture.open(QIODevice::WriteOnly));
        notAPicture.write("not a picture");
        notAPicture.close();
        QVERIFY(decodeForPrint(notAPicture.fileName(), QSize(800, 800), 1200, true).isNull());
        QCOMPARE(placeInBox(QSize(200, 150), QRect(0, 0, 400, 400), true), QRect(0, 0, 400, 300));
        QCOMPARE(placeInBox(QSize(150, 200), QRect(10, 20, 400, 400), true), QRect(60, 20, 300, 400));
        QCOMPARE(placeInBox(QSize(200, 150), QRect(0, 0, 400, 400), false), QRect(0, 0, 400, 400));
    }

    void rowsAreReadByQuotedNames() {
        QTemporaryDir dir;
        const QString albums = dir.filePath(QStringLiteral("Favorites.cds"));
        {
            Table table(albumTableSchema());
            table.setFileName(albums);
            table.createEmpty();
            const auto add = [&](const char* type, const QString& link, const char* path,
                                 const char* description) {
                table.append();
                table.setValue(QStringLiteral("RecordType"), QLatin1String(type));
                table.setValue(QStringLiteral("Name"), QLatin1String(path));
                table.setValue(QStringLiteral("LinkName"), link);
                table.setValue(QStringLiteral("Path"), QLatin1String(path));
                table.setValue(QStringLiteral("Description"), QLatin1String(description));
                table.setValue(QStringLiteral("LastUpdated"), QStringLiteral("20250101"));
                table.post();
            };
            const QString trip = QStringLiteral("Tom's Trip");
            add(" A", QString(), "", "the album");
            add("DA", trip, "/p/b.jpg", "second");
            add("DA", trip, "/p/a.jpg", "first");
            add("DV", trip, "/p/film.mp4", "a film of a list of the same name");
            add("DM", trip, "/p/song.mp3", "a song");
            add("DA", QStringLiteral("Tom"), "/p/other.jpg", "another album");
            add("DA", QStringLiteral("Tom's Trip' OR '1'='1"), "/p/x.jpg",
                "a name that reads as a condition");
            table.close();
        }
        const auto rows = readFavoriteRows(albums, QStringLiteral("Tom's Trip"));
        QVERIFY(rows.has_value());
        QCOMPARE(rows->size(), 2);
        QCOMPARE(rows->at(0).path, QStringLiteral("/p/a.jpg"));
        QCOMPARE(rows->at(0).description, QStringLiteral("first"));
        QCOMPARE(rows->at(0).lastUpdated, QStringLiteral("20250101"));
        QCOMPARE(rows->at(1).path, QStringLiteral("/p/b.jpg"));
        QCOMPARE(readFavoriteRows(albums, QStringLiteral("Tom's Trip' OR '1'='1"))->size(), 1);
        QVERIFY(!readFavoriteRows(dir.filePath(QStringLiteral("none.cds")), QStringLiteral("A")).has_value());
        QCOMPARE(fieldFilter(QStringLiteral("Name"), QStringLiteral("Tom's Trip")),
                 QStringLiteral("[Name] = 'Tom''s Trip'"));

        const QString shows = dir.filePath(QStringLiteral("SlideShows.cds"));
        {
            Table table(slideShowPicturesSchema());
            table.setFileName(shows);
            table.createEmpty();
            for (const auto& [show, path] :
                 {std::pair{"Ann's Show", "/s/2.jpg"}, std::pair{"Ann's Show", "/s/1.jpg"},
                  std::pair{"Ann", "/s/3.jpg"}}) {
                table.append();
                table.setValue(QStringLiteral("Name"), QString::fromUtf8(show));
                table.setValue(QStringLiteral("Path"), QLatin1String(path));
                table.setValue(QStringLiteral("TranEffect"), QStringLiteral("Fade"));
                table.setValue(QStringLiteral("TranTime"), QStringLiteral("5"));
                table.post();
            }
            table.close();
        }
        const auto pictures = readShowRows(shows, QStringLiteral("Ann's Show"), true);
        QVERIFY(pictures.has_value());
        QCOMPARE(pictures->size(), 2);
        QCOMPARE(pictures->at(0).path, QStringLiteral("/s/1.jpg"));
        QCOMPARE(pictures->at(0).tranEffect, QStringLiteral("Fade"));
        QVERIFY(!readShowRows(dir.filePath(QStringLiteral("SlideShowsAUD.cds")), QStringLiteral("Ann's Show"),
                              false)
                     .has_value());
    }
};

QTEST_GUILESS_MAIN(PrintLayoutTest)
#include "tst_printlayout.moc"
