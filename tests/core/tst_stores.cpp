#include "app/AppPaths.h"
#include "app/Session.h"
#include "organizer/AlbumStore.h"
#include "organizer/GroupStore.h"
#include "slideshow/SlideShowStore.h"

#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;

namespace {

class StoresTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<AlbumStore> albums_;

    void header(const QString& code, const QString& name) {
        session_->CURR_TYPE = code;
        albums_->SaveAlbumRecord(name, name + QStringLiteral(" things"), QString(),
                                 QStringLiteral("04 - Will Keep"), QStringLiteral("Family"), name, QString());
    }

    void entry(const QString& code, const QString& album, const QString& path) {
        session_->CURR_PHOTOALBUM = album;
        session_->CURRENT_PATH = path;
        albums_->AddToAlbum(code, QString(), QStringLiteral("04 - Will Keep"), QStringLiteral("Family"));
    }

    static QStringList names(const QList<AlbumNode>& nodes) {
        QStringList result;
        for (const AlbumNode& node : nodes) {
            QStringList children;
            for (const AlbumNode& child : node.children) {
                children.append(child.record.name);
            }
            result.append(node.record.recordType + u':' + node.record.name + u'[' + children.join(u',') +
                          u']');
        }
        return result;
    }

private Q_SLOTS:
    void init() {
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
        AppPaths paths;
        paths.rootPath = dir_.path();
        paths.createDataFolders();
        session_ = std::make_unique<Session>(paths);
        albums_ = std::make_unique<AlbumStore>(*session_);
        const AlbumStore::Opened opened =
            albums_->OpenAlbumFile(dir_.filePath(QStringLiteral("Favorites/Favorites.cds")));
        QVERIFY(opened.empty);
    }

    void treesPutHeadersFirstAndEntriesUnderTheirHeader() {
        entry(QStringLiteral("DA"), QStringLiteral("Summer"), QStringLiteral("/p/b.jpg"));
        header(QStringLiteral(" M"), QStringLiteral("Songs"));
        entry(QStringLiteral("DM"), QStringLiteral("Songs"), QStringLiteral("/m/one.mp3"));
        header(QStringLiteral(" A"), QStringLiteral("Summer"));
        entry(QStringLiteral("DA"), QStringLiteral("Summer"), QStringLiteral("/p/a.jpg"));
        header(QStringLiteral(" V"), QStringLiteral("Trips"));
        entry(QStringLiteral("DV"), QStringLiteral("Trips"), QStringLiteral("/v/clip.mp4"));
        header(QStringLiteral(" A"), QStringLiteral("Autumn"));
        entry(QStringLiteral("DA"), QStringLiteral("Gone"),
              QStringLiteral("/p/lost.jpg")); // its header is missing

        // Headers come first, each kind ordered by the album that was current when it was first
        // saved (Summer was saved while Songs was current, Autumn while Trips was); an entry whose
        // header is gone hangs under the first item.
        const AlbumTrees trees = albums_->BuildAlbumTrees();
        QCOMPARE(names(trees.organizer), (QStringList{" A:Summer[lost.jpg,a.jpg,b.jpg]", " A:Autumn[]",
                                                      " M:Songs[one.mp3]", " V:Trips[clip.mp4]"}));
        QCOMPARE(names(trees.playLists), (QStringList{" M:Songs[one.mp3]", " V:Trips[clip.mp4]"}));
        QCOMPARE(session_->CURR_PHOTOALBUM, QStringLiteral("Summer"));

        QCOMPARE(AlbumStore::organizerLabel(trees.organizer[0].children[1].record, false),
                 QStringLiteral("   a.jpg - a.jpg Description - /p/a.jpg"));
        QVERIFY(AlbumStore::organizerLabel(trees.organizer[1].record, true)
                    .startsWith(QStringLiteral("   Autumn - Autumn things - ")));
    }

    void samePictureOnceInEachAlbum() {
        entry(QStringLiteral("DA"), QStringLiteral("One"), QStringLiteral("/p/x.jpg"));
        entry(QStringLiteral("DA"), QStringLiteral("One"), QStringLiteral("/p/x.jpg"));
        entry(QStringLiteral("DA"), QStringLiteral("Two"), QStringLiteral("/p/x.jpg"));
        QCOMPARE(albums_->table().recordCount(), 2);
        session_->CURR_PHOTOALBUM = QStringLiteral("One");
        QCOMPARE(albums_->ListAlbumPictures().size(), 1);
    }

    void albumAndVideoListOfOneNameAreDeletedApart() {
        header(QStringLiteral(" A"), QStringLiteral("Same"));
        entry(QStringLiteral("DA"), QStringLiteral("Same"), QStringLiteral("/p/a.jpg"));
        header(QStringLiteral(" V"), QStringLiteral("Same"));
        entry(QStringLiteral("DV"), QStringLiteral("Same"), QStringLiteral("/v/a.mp4"));
        albums_->DeleteAlbum(QStringLiteral(" V"), QStringLiteral("Same"));
        const AlbumTrees trees = albums_->BuildAlbumTrees();
        QCOMPARE(names(trees.organizer), QStringList{" A:Same[a.jpg]"});
        QVERIFY(trees.playLists.isEmpty());
    }

    void albumPicturesAreThePicturesOfTheAlbum() {
        session_->fileTypes.applyThumbnailFilter(0); // the thumbnails show only JPEG files
        entry(QStringLiteral("DA"), QStringLiteral("Mixed"), QStringLiteral("/p/photo.png"));
        entry(QStringLiteral("DA"), QStringLiteral("Mixed"), QStringLiteral("/p/movie.mp4"));
        entry(QStringLiteral("DA"), QStringLiteral("Mixed"), QStringLiteral("/p/photo.JPG"));
        session_->CURR_PHOTOALBUM = QStringLiteral("Mixed");
        QStringList paths;
        for (const AlbumRecord& record : albums_->ListAlbumPictures()) {
            paths.append(record.path);
        }
        QCOMPARE(paths, (QStringList{"/p/photo.JPG", "/p/photo.png"}));
        QCOMPARE(albums_->table().recordCount(), 3); // the movie stays in the table
    }

    void savingAHeaderUpdatesItByKindAndName() {
        header(QStringLiteral(" A"), QStringLiteral("O'Hara"));
        session_->CURR_TYPE = QStringLiteral(" A");
        albums_->SaveAlbumRecord(QStringLiteral("O'Hara"), QStringLiteral("new words"), QString(),
                                 QStringLiteral("10 - Very Important"), QStringLiteral("Work"), QString(),
                                 QString());
        QCOMPARE(albums_->table().recordCount(), 1);
        QCOMPARE(albums_->albumNames(), QStringList{"O'Hara"});
        const AlbumTrees trees = albums_->BuildAlbumTrees();
        QCOMPARE(trees.organizer.first().record.description, QStringLiteral("new words"));
        QCOMPARE(trees.organizer.first().record.lastUpdated.toString().size(), 14);
        albums_->DeleteEntry(trees.organizer.first().record.id);
        QCOMPARE(albums_->table().recordCount(), 0);
    }

    void flopDateToText_data() {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("text");
        QTest::newRow("full") << "20210309140507"
                              << "03/09/2021  14:05:07";
        QTest::newRow("short") << "2021"
                               << "//2021  ::";
    }

    void flopDateToText() {
        QFETCH(QString, stamp);
        QFETCH(QString, text);
        QCOMPARE(AlbumStore::FlopDateToText(stamp), text);
    }

    void groupsStartWithNineAndGuardTheirUse() {
        GroupStore groups(*session_);
        QCOMPARE(groups.OpenDataFile(), GroupStore::defaultGroups());
        QCOMPARE(groups.table().recordCount(), 9);
        QCOMPARE(groups.table().value(QStringLiteral("DateCreated")).toString().size(), 14);
        QStringList sorted = GroupStore::defaultGroups();
        sorted.sort();
        QCOMPARE(groups.OpenDataFile(), sorted); // the second time, by name

        entry(QStringLiteral("DA"), QStringLiteral("A"), QStringLiteral("/p/a.jpg")); // group "Family"
        QVERIFY(albums_->groupInUse(QStringLiteral("Family")));
        QVERIFY(!albums_->groupInUse(QStringLiteral("family")));
        QVERIFY(!albums_->groupInUse(QStringLiteral("Work")));
    }

    void showFilesGoToTheirTable() {
        SlideShowStore shows(*session_);
        shows.OpenShowTables(dir_.filePath(QStringLiteral("SlideShow")));
        session_->CURRENT_SLIDESHOW = QStringLiteral("Beach");
        shows.AddToShow(QStringLiteral("/m/song.MP3"), QStringLiteral(" 5 Seconds"),
                        QStringLiteral("FadeTransition"));
        shows.AddToShow(QStringLiteral("/v/clip.mp4"), QStringLiteral(" 5 Seconds"),
                        QStringLiteral("FadeTransition"));
        shows.AddToShow(QStringLiteral("/p/a.jpg"), QStringLiteral("10 Seconds"),
                        QStringLiteral("SwirlTransition"));
        shows.AddToShow(QStringLiteral("/p/a.jpg"), QStringLiteral(" 5 Seconds"),
                        QStringLiteral("BlindTransition"));
        ShowHeader settings;
        settings.pcntScreen = 2;
        settings.geomDisp = 4;
        shows.SaveShowHeader(settings);
        session_->CURRENT_SLIDESHOW = QStringLiteral("Park");
        shows.AddToShow(QStringLiteral("/p/a.jpg"), QStringLiteral(" 3 Seconds"),
                        QStringLiteral("FadeTransition"));
        shows.SaveShowHeader({});

        QList<ShowNode> tree = shows.BuildShowTree();
        QCOMPARE(tree.size(), 2);
        const ShowNode& beach = tree[0];
        QCOMPARE(beach.music.size(), 1);
        QCOMPARE(beach.music[0].type, QStringLiteral("mp3"));
        QCOMPARE(beach.pictures.size(), 2);
        QCOMPARE(beach.pictures[0].path, QStringLiteral("/p/a.jpg"));
        QCOMPARE(beach.pictures[0].tranTime, QStringLiteral(" 5")); // updated, not duplicated
        QCOMPARE(beach.pictures[0].tranEffect, QStringLiteral("BlindTransition"));
        QCOMPARE(beach.pictures[1].type, QStringLiteral("mp4"));
        QVERIFY(shows.headers().locate(QStringLiteral("Name"), {QStringLiteral("Beach")}));
        QCOMPARE(shows.headers().value(QStringLiteral("GeomDisp")).toInt(), 4);
        QCOMPARE(shows.headers().value(QStringLiteral("PcntScreen")).toInt(), 2);
        QCOMPARE(shows.headers().value(QStringLiteral("InnFrmClr")).toLongLong(), 0xFF8A2BE2LL);

        shows.DeleteShow(QStringLiteral("Beach"));
        tree = shows.BuildShowTree();
        QCOMPARE(tree.size(), 1);
        QCOMPARE(tree[0].name, QStringLiteral("Park"));
        QCOMPARE(tree[0].pictures.size(), 1);
        QCOMPARE(shows.showNames(), QStringList{"Park"});
        QCOMPARE(shows.pictures().recordCount(), 1);
        QCOMPARE(shows.audio().recordCount(), 0);
    }

    void headerReadBackKeepsColoursAndFramesInRange_data() {
        QTest::addColumn<qlonglong>("stored");
        QTest::addColumn<int>("frame");
        QTest::addColumn<quint32>("colour");
        QTest::addColumn<int>("frameRead");
        QTest::newRow("in range") << 0xFF2E8B57LL << 7 << 0xFF2E8B57u << 7;
        QTest::newRow("above 32 bits") << 0x1FF00FF00LL << 21 << 0xFF00FF00u << 20;
        QTest::newRow("negative") << -1LL << -5 << 0xFFFFFFFFu << 0;
        QTest::newRow("huge") << 0x7FFFFFFF12345678LL << 2000000000 << 0x12345678u << 20;
    }

    void headerReadBackKeepsColoursAndFramesInRange() {
        QFETCH(qlonglong, stored);
        QFETCH(int, frame);
        QFETCH(quint32, colour);
        QFETCH(int, frameRead);
        SlideShowStore shows(*session_);
        shows.OpenShowTables(dir_.filePath(QStringLiteral("SlideShow")));
        Table& headers = shows.headers();
        headers.append();
        headers.setValue(QStringLiteral("Name"), QStringLiteral("Odd"));
        headers.setValue(QStringLiteral("PcntScreen"), 9);
        headers.setValue(QStringLiteral("GeomDisp"), -1);
        for (const char* field : {"BackColor", "InnFrmClr", "OutFrmClr"}) {
            headers.setValue(QString::fromLatin1(field), stored);
        }
        headers.setValue(QStringLiteral("InnFrmSiz"), frame);
        headers.setValue(QStringLiteral("OutFrmSiz"), frame);
        headers.post();

        const std::optional<ShowHeader> header = shows.headerOf(QStringLiteral("Odd"));
        QVERIFY(header);
        QCOMPARE(header->backColor, colour);
        QCOMPARE(header->innerFrameColor, colour);
        QCOMPARE(header->outerFrameColor, colour);
        QCOMPARE(header->innerFrameSize, frameRead);
        QCOMPARE(header->outerFrameSize, frameRead);
        // Codes out of range are handed on as they are: the editor ignores them.
        QCOMPARE(header->pcntScreen, 9);
        QCOMPARE(header->geomDisp, -1);
        QVERIFY(!shows.headerOf(QStringLiteral("odd")));
    }

    void headerLookupsAndSavesKeepTheChosenShow() {
        SlideShowStore shows(*session_);
        shows.OpenShowTables(dir_.filePath(QStringLiteral("SlideShow")));
        for (const char* name : {"Beach", "Park", "Snow"}) {
            session_->CURRENT_SLIDESHOW = QString::fromLatin1(name);
            ShowHeader header;
            header.description = session_->CURRENT_SLIDESHOW + QStringLiteral(" days");
            shows.SaveShowHeader(header);
        }
        shows.showOnly(QStringLiteral("Park"));
        QVERIFY(shows.hasShow(QStringLiteral("Beach")));
        QCOMPARE(shows.headerOf(QStringLiteral("Snow"))->description, QStringLiteral("Snow days"));
        session_->CURRENT_SLIDESHOW = QStringLiteral("Beach");
        ShowHeader changed;
        changed.description = QStringLiteral("Sand");
        shows.SaveShowHeader(changed);
        QCOMPARE(shows.chosenShow(), std::optional<QString>(QStringLiteral("Park")));
        QList<ShowNode> tree = shows.BuildShowTree();
        QCOMPARE(tree.size(), 1);
        QCOMPARE(tree[0].name, QStringLiteral("Park"));
        QCOMPARE(shows.headerOf(QStringLiteral("Beach"))->description, QStringLiteral("Sand"));

        shows.DeleteShow(QStringLiteral("Park")); // the chosen show goes: every show is listed again
        QVERIFY(!shows.chosenShow());
        tree = shows.BuildShowTree();
        QCOMPARE(tree.size(), 2);
        shows.showOnly(QStringLiteral("Snow"));
        QCOMPARE(shows.showNames(), (QStringList{"Beach", "Snow"}));
        QVERIFY(!shows.chosenShow());
    }

    void tooLongNamesAndPathsAreRefusedAndNothingWritten_data() {
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<int>("pathLength");
        QTest::addColumn<bool>("refused");
        QTest::newRow("fits") << 50 << 200 << false;
        QTest::newRow("name 51") << 51 << 20 << true;
        QTest::newRow("path 201") << 10 << 201 << true;
        QTest::newRow("music path 201") << 10 << -201 << true;
    }

    void tooLongNamesAndPathsAreRefusedAndNothingWritten() {
        QFETCH(int, nameLength);
        QFETCH(int, pathLength);
        QFETCH(bool, refused);
        SlideShowStore shows(*session_);
        shows.OpenShowTables(dir_.filePath(QStringLiteral("SlideShow")));
        session_->CURRENT_SLIDESHOW = QString(nameLength, u'n');
        // Characters, not bytes: a name of 50 accented letters fits.
        session_->CURRENT_SLIDESHOW.replace(0, 1, QStringLiteral("\u00e9"));
        const QString suffix = pathLength < 0 ? QStringLiteral(".mp3") : QStringLiteral(".jpg");
        const QString path =
            QStringLiteral("/") + QString(std::abs(pathLength) - 1 - suffix.size(), u'\u00e5') + suffix;
        QCOMPARE(path.size(), std::abs(pathLength));
        try {
            shows.AddToShow(path, QStringLiteral(" 5 Seconds"), QStringLiteral("FadeTransition"));
            QVERIFY(!refused);
        } catch (const ShowFileRefused& error) {
            QVERIFY(refused);
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        }
        QCOMPARE(shows.pictures().recordCount() + shows.audio().recordCount(), refused ? 0 : 1);
    }

    void pictureEditsChangeOnlyTheRecordOfShowAndPath() {
        SlideShowStore shows(*session_);
        shows.OpenShowTables(dir_.filePath(QStringLiteral("SlideShow")));
        // Three shows of a hundred pictures each, all sharing their paths: an edit that looked at the
        // path alone, or at the current record, would land in the wrong show.
        for (const char* name : {"A", "B", "C"}) {
            session_->CURRENT_SLIDESHOW = QString::fromLatin1(name);
            shows.SaveShowHeader({});
            for (int i = 0; i < 100; ++i) {
                shows.AddToShow(QStringLiteral("/p/%1.jpg").arg(i), QStringLiteral(" 5 Seconds"),
                                QStringLiteral("FadeTransition"));
            }
        }
        QVERIFY(shows.setPictureTime(QStringLiteral("B"), QStringLiteral("/p/42.jpg"), QStringLiteral("17")));
        QVERIFY(shows.setPictureEffect(QStringLiteral("B"), QStringLiteral("/p/42.jpg"),
                                       QStringLiteral("SwirlTransition")));
        QVERIFY(!shows.setPictureTime(QStringLiteral("D"), QStringLiteral("/p/42.jpg"), QStringLiteral("9")));
        QVERIFY(!shows.setPictureEffect(QStringLiteral("A"), QStringLiteral("/p/missing.jpg"),
                                        QStringLiteral("SwirlTransition")));
        QCOMPARE(shows.pictures().recordCount(), 300);
        int changed = 0;
        for (const ShowNode& show : shows.BuildShowTree()) {
            for (const ShowFile& picture : show.pictures) {
                if (picture.tranTime != QStringLiteral(" 5") ||
                    picture.tranEffect != QStringLiteral("FadeTransition")) {
                    ++changed;
                    QCOMPARE(show.name, QStringLiteral("B"));
                    QCOMPARE(picture.path, QStringLiteral("/p/42.jpg"));
                    QCOMPARE(picture.tranTime, QStringLiteral("17"));
                    QCOMPARE(picture.tranEffect, QStringLiteral("SwirlTransition"));
                }
            }
        }
        QCOMPARE(changed, 1);
        const std::optional<ShowFile> record =
            shows.pictureOf(QStringLiteral("B"), QStringLiteral("/p/42.jpg"));
        QVERIFY(record);
        QCOMPARE(record->tranTime, QStringLiteral("17"));
        QVERIFY(!shows.pictureOf(QStringLiteral("B"), QStringLiteral("/p/420.jpg")));
    }

    void deletingAShowKeepsThePicturesSortOrder() {
        SlideShowStore shows(*session_);
        shows.OpenShowTables(dir_.filePath(QStringLiteral("SlideShow")));
        for (const char* name : {"A", "B"}) {
            session_->CURRENT_SLIDESHOW = QString::fromLatin1(name);
            for (const char* file : {"/p/z.png", "/p/a.tif", "/p/m.jpg"}) {
                shows.AddToShow(QString::fromLatin1(file), QStringLiteral(" 5 Seconds"),
                                QStringLiteral("FadeTransition"));
            }
            shows.SaveShowHeader({});
        }
        shows.SortShowPictures(QStringLiteral("Type"));
        shows.DeleteShow(QStringLiteral("A"));
        const QList<ShowNode> tree = shows.BuildShowTree();
        QCOMPARE(tree.size(), 1);
        QStringList types;
        for (const ShowFile& picture : tree[0].pictures) {
            types.append(picture.type);
        }
        QCOMPARE(types, (QStringList{"jpg", "png", "tif"}));
    }

    void leadingSeconds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds"); // -1: not a number
        QTest::newRow("item") << " 5 Seconds" << 5;
        QTest::newRow("two digits") << "25 Seconds" << 25;
        QTest::newRow("bare") << "45" << 45;
        QTest::newRow("leading blanks") << "   7" << 7;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-12 Seconds" << 0;
        QTest::newRow("plus") << "+12" << 12;
        QTest::newRow("bound") << "3600" << 3600;
        QTest::newRow("past bound") << "3601" << 3600;
        QTest::newRow("twenty digits") << "99999999999999999999" << 3600;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("blank item") << " " << -1;
        QTest::newRow("word") << "Seconds" << -1;
        QTest::newRow("sign only") << "- 5" << -1;
        QTest::newRow("word first") << "about 5" << -1;
    }

    void leadingSeconds() {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        const std::optional<int> read = SlideShowStore::leadingSeconds(text);
        QCOMPARE(read.value_or(-1), seconds);
    }

    void timeText_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::newRow("five") << " 5 Seconds"
                              << " 5";
        QTest::newRow("ten") << "10 Seconds"
                             << "10";
        QTest::newRow("blank") << ""
                               << "";
        QTest::newRow("no S") << "forever"
                              << "";
    }

    void timeText() {
        QFETCH(QString, item);
        QFETCH(QString, text);
        QCOMPARE(SlideShowStore::timeText(item), text);
    }
};

} // namespace

QTEST_GUILESS_MAIN(StoresTest)
#include "tst_stores.moc"
