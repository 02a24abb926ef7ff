/*
 * Checks how a file name leads to a picture or media decision, and which name filters a file
 * dialog offers on each main tab. The first tests follow one path: an upper-case extension is
 * looked up in a type table that a thumbnail filter has filled beforehand. The later ones take a
 * tab and its current type to a packed filter string, turn that into a list of Qt name filters and
 * map a one-based filter index onto it. Tests that need a FileTypes object build their own, so
 * loaded types do not carry over from one row to the next.
 */
#include "filetypes/DialogFilters.h"
#include "filetypes/FileTypes.h"

#include <QTest>

using namespace lumetra;

// Qt Test runs the private slots as tests, and a slot with the same name plus _data supplies the
// rows. QFETCH finds its value by column name, so a column and the variable that fetches it must
// be renamed together.
class FileTypesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void extensionTables() {
        FileTypes types;
        // Both constants are the index of the last used entry, not a count: 17 means 18 picture
        // entries, 0 to 17. The slot behind each last entry must exist and stay empty.
        QCOMPARE(types.LASTPICTRE, 17);
        QCOMPARE(types.LASTMEDIA, 9);
        QCOMPARE(types.EXT_PICT_ARR[0], QStringLiteral("JPG"));
        QCOMPARE(types.EXT_PICT_ARR[17], QStringLiteral("ICNS"));
        QVERIFY(types.EXT_PICT_ARR[18].isEmpty());
        QCOMPARE(types.EXT_MULT_ARR[9], QStringLiteral("FLV"));
        QVERIFY(types.EXT_MULT_ARR[10].isEmpty());
        QVERIFY(types.isMediaType(QStringLiteral("MP3")));
        QVERIFY(!types.isMediaType(QStringLiteral("JPG")));

        const QList<ThumbnailFilter>& filters = thumbnailFilters();
        QCOMPARE(filters.size(), 9);
        QCOMPARE(filters[ALL_PICTURES_FILTER].text, QStringLiteral("All Picture Files"));
        QCOMPARE(filters[2].text, QStringLiteral("BMP Formats"));
    }

    void upperExtension_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("ext");
        QTest::newRow("plain") << "/x/photo.jpg"
                               << "JPG";
        QTest::newRow("upper") << "/x/photo.JPG"
                               << "JPG";
        QTest::newRow("mixed") << "photo.TiFf"
                               << "TIFF";
        QTest::newRow("two dots") << "/x/archive.tar.gz"
                                  << "GZ";
        QTest::newRow("no dot") << "/x/README"
                                << "";
        // Only the part after the last slash may count, otherwise this path would yield
        // "Y/README".
        QTest::newRow("dot in folder only") << "/x.y/README"
                                            << "";
        QTest::newRow("trailing dot") << "/x/name."
                                      << "";
        // Upper-casing is limited to ASCII letters here; QString::toUpper() would also turn the é
        // into É.
        QTest::newRow("accented letters stay") << "/x/a.jpé"
                                               << "JPé";
    }

    void upperExtension() {
        QFETCH(QString, path);
        QFETCH(QString, ext);
        QCOMPARE(GetUpperExt(path), ext);
    }

    // The picture test: a file is a picture when its extension is one of the current types.
    void pictureTest_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("picture");
        const int all = ALL_PICTURES_FILTER;
        for (const char* ext : {"png", "gif", "tga", "psd", "wmf", "hdp", "jxr", "wdp", "icns", "jpg", "JPG",
                                "tif", "jpe", "jp2", "j2k", "ico", "bmp", "tiff", "jpeg"}) {
            QTest::addRow("all: %s", ext) << all << QStringLiteral("/p/a.%1").arg(QLatin1String(ext)) << true;
        }
        QTest::newRow("all: mp3") << all << "/p/a.mp3" << false;
        QTest::newRow("all: no dot") << all << "/p/jpg" << false;
        QTest::newRow("tiff: tif") << 1 << "/p/a.tif" << true;
        QTest::newRow("tiff: tiff") << 1 << "/p/a.TIFF" << true;
        // The answer depends on the filter as well as the extension: j2k is accepted by filter 0
        // but not by this one.
        QTest::newRow("tiff: j2k") << 1 << "/p/a.j2k" << false;
        QTest::newRow("icons: ico") << 3 << "/p/a.ico" << true;
        QTest::newRow("icons: icns") << 3 << "/p/a.icns" << true;
        QTest::newRow("icons: tga") << 3 << "/p/a.tga" << false;
        QTest::newRow("jpeg: j2k") << 0 << "/p/a.J2K" << true;
        QTest::newRow("jpeg: png") << 0 << "/p/a.png" << false;
        QTest::newRow("psd and tga: psd") << 5 << "/p/a.psd" << true;
        QTest::newRow("gif: gif") << 7 << "/p/a.gif" << true;
        QTest::newRow("gif: wmf") << 7 << "/p/a.wmf" << false;
    }

    void pictureTest() {
        QFETCH(int, filter);
        QFETCH(QString, file);
        QFETCH(bool, picture);
        FileTypes types;
        // The filter has to be applied first, because a new FileTypes matches no picture until
        // types are loaded. With filter 7, a.gif then passes and a.wmf does not.
        types.applyThumbnailFilter(filter);
        QCOMPARE(types.isPictureFile(file), picture);
        // Empty entries of the type table never match an empty extension.
        QVERIFY(!types.IsPictureType(QString()));
    }

    void picturesNeedLoadedTypes() {
        FileTypes types;
        QVERIFY(!types.IsPictureType(QStringLiteral("JPG"))); // nothing loaded yet
        types.LoadPictureTypes();
        QVERIFY(types.IsPictureType(QStringLiteral("JPG")));
        QVERIFY(!types.IsPictureType(QStringLiteral("jpg"))); // callers pass upper case
    }

    void dialogFilterPerTab_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("currType");
        QTest::addColumn<int>("filterCount");
        QTest::addColumn<QString>("firstFilter");
        QTest::addColumn<int>("index"); // 0: left as it is
        // The tab travels as an int, which Qt Test can store without a metatype declaration for
        // MainTab; the test casts it back.
        const auto t = [](MainTab tab) { return static_cast<int>(tab); };
        // The last column tells which member of the indexes {9, 3, 12} was chosen: the first for
        // Edit, ThumbNails and Batch, the second for an album on Organize, the third for video,
        // music and MultiMedia.
        QTest::newRow("edit") << t(MainTab::Edit) << "DA" << 9 << "Bitmap (*.bmp *.BMP)" << 9;
        QTest::newRow("thumbnails") << t(MainTab::ThumbNails) << "DA" << 9 << "Bitmap (*.bmp *.BMP)" << 9;
        QTest::newRow("batch") << t(MainTab::Batch) << "DA" << 9 << "Bitmap (*.bmp *.BMP)" << 9;
        // The slide show offers 9 picture and 6 music filters, 15 in all, and returns no index,
        // which value_or(0) turns into this 0.
        QTest::newRow("slide show") << t(MainTab::SlideShow) << "DA" << 15 << "Bitmap (*.bmp *.BMP)" << 0;
        QTest::newRow("organize album") << t(MainTab::Organize) << " A" << 9 << "Bitmap (*.bmp *.BMP)" << 3;
        QTest::newRow("organize video") << t(MainTab::Organize) << "DV" << 6 << "MP4 (*.mp4 *.MP4)" << 12;
        QTest::newRow("organize music") << t(MainTab::Organize) << " M" << 6 << "MP3 (*.mp3 *.MP3)" << 12;
        QTest::newRow("media") << t(MainTab::MultiMedia) << "DA" << 12 << "MP3 (*.mp3 *.MP3)" << 12;
    }

    void dialogFilterPerTab() {
        QFETCH(int, tab);
        QFETCH(QString, currType);
        QFETCH(int, filterCount);
        QFETCH(QString, firstFilter);
        QFETCH(int, index);
        const DialogFilterIndexes indexes{9, 3, 12};
        const DialogFilterChoice choice = openDialogFilterFor(static_cast<MainTab>(tab), currType, indexes);
        // QVERIFY leaves the test if there is no filter, so the dereference below cannot meet an
        // empty optional.
        QVERIFY(choice.filter.has_value());
        const QStringList filters = toQtNameFilters(*choice.filter);
        QCOMPARE(filters.size(), filterCount);
        QCOMPARE(filters.first(), firstFilter);
        QCOMPARE(choice.index.value_or(0), index);
    }

    void dialogFilterConversion() {
        const QStringList pictures = toQtNameFilters(PICTURE_DIALOG_FILTER);
        QCOMPARE(pictures[2], QStringLiteral("Jpg (*.jpg *.JPG)"));
        QCOMPARE(pictures[8],
                 QStringLiteral("All Files (*.bmp *.BMP *.ico *.ICO *.jpg *.JPG *.jpeg *.JPEG *.png "
                                "*.PNG *.gif *.GIF *.tif *.TIF *.wmf *.WMF)"));
        // The slide show joins the picture and music lists: the music filters follow the nine.
        const QStringList joined =
            toQtNameFilters(PICTURE_DIALOG_FILTER + QStringLiteral(";|") + MUSIC_DIALOG_FILTER);
        // Positions 0 to 8 hold the pictures and 9 to 14 the music. Comparing only the start of
        // the two long entries checks the order without repeating their patterns.
        QCOMPARE(joined[8].left(11), QStringLiteral("All Files ("));
        QCOMPARE(joined[9], QStringLiteral("MP3 (*.mp3 *.MP3)"));
        QCOMPARE(joined[14].left(17), QStringLiteral("All Audio Files ("));

        // The stored index counts from 1 and Qt's list from 0, so 9 in a list of 9 becomes 8.
        QCOMPARE(qtFilterIndex(9, 9), 8);
        QCOMPARE(qtFilterIndex(1, 9), 0);
        QCOMPARE(qtFilterIndex(12, 6), 0); // beyond the list: the dialog's own choice
        QVERIFY(!openDialogFilterFor(MainTab::CloudEMail, QStringLiteral("DA"), {}).filter.has_value());
    }
};

QTEST_GUILESS_MAIN(FileTypesTest)
#include "tst_filetypes.moc"
