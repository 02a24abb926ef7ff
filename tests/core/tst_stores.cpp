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
