#include "Fakes.h"

#include "app/AppPaths.h"
#include "app/MainWindow.h"
#include "app/StockIcons.h"
#include "media/MediaTab.h"
#include "organizer/AlbumTable.h"
#include "organizer/AlbumTreeItem.h"
#include "organizer/EntryPictures.h"
#include "organizer/OrganizeTab.h"
#include "store/Table.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <sqlite3.h>

using namespace lumetra;

namespace {

// One record of an album table fixture: RecordType, Name, Path, LinkName.
struct Row {
    QString type;
    QString name;
    QString path;
    QString link;
};

// Writes the records into a table file the store creates, in one transaction: thousands of rows in a
// fraction of a second.
void writeAlbumTable(const QString& file, const QList<Row>& rows) {
    {
        Table table(albumTableSchema());
        table.setFileName(file);
        table.createEmpty();
    }
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db,
                                "INSERT INTO records (RecordType, Name, Description, Path, LinkName, "
                                "LastUpdated) VALUES (?, ?, ?, ?, ?, ?)",
                                -1, &insert, nullptr),
             SQLITE_OK);
    for (const Row& row : rows) {
        const QStringList values = {row.type, row.name, row.name + QStringLiteral(" Description"),
                                    row.path, row.link, QStringLiteral("20261214093000")};
        for (int i = 0; i < values.size(); ++i) {
            const QByteArray text = values[i].toUtf8();
            sqlite3_bind_text(insert, i + 1, text.constData(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
        }
        QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    QCOMPARE(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// A small photo of one flat colour; wide or tall.
QColor photoColour(int i) {
    return QColor::fromHsv(i * 47 % 360, 200, 220);
}

void writePhoto(const QString& path, int i, bool tall) {
    QImage photo(tall ? 24 : 32, tall ? 32 : 24, QImage::Format_RGB32);
    photo.fill(photoColour(i));
    QVERIFY(photo.save(path, "JPEG", 95));
}

bool near(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

class OrganizeTabTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QTemporaryDir cache_;
    FakeFileDialogs dialogs_;
    FakePrompter prompter_;
    std::unique_ptr<MainWindow> window_;
    OrganizeTab* tab_ = nullptr;

    void click(QTreeWidgetItem* item) {
        tab_->TreeView1->setCurrentItem(item);
        tab_->TreeView1Click();
    }

    int records() {
        Table table(albumTableSchema());
        table.setFileName(dir_.filePath(QStringLiteral("Favorites/Favorites.cds")));
        table.open();
        return table.recordCount();
    }

    void startWindow() {
        window_.reset();
        AppPaths paths;
        paths.rootPath = dir_.path();
        paths.macAppPath = QStringLiteral(DATA_DIR);
        paths.stylePath = paths.macAppPath + QStringLiteral("Styles/");
        window_ = std::make_unique<MainWindow>(paths, &dialogs_, &prompter_);
        window_->show();
        window_->setActiveTab(MainTab::Organize);
        tab_ = window_->findChild<OrganizeTab*>(QStringLiteral("TabOrganize"));
        QVERIFY(tab_);
        prompter_.questions.clear();
        prompter_.warnings.clear();
        prompter_.answer = [](const QString&) { return true; };
    }

    QToolButton* toolButton(const char* name) {
        return window_->findChild<QToolButton*>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    void initTestCase() {
        // Thumbnails go to a cache of the test's own.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
    }

    void init() {
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
        startWindow();
    }

    void cleanup() { window_.reset(); }

    void countersRiseOnEverySaveAndANameInUseIsUpdated() {
        tab_->RDALBUM->setChecked(true);
        tab_->OrgNewBtn->click();
        QCOMPARE(tab_->Edit8->text(), QStringLiteral("New Photo Album 1"));
        QCOMPARE(tab_->Edit9->text(), QStringLiteral("New Photo Album 1 Description"));
        QCOMPARE(tab_->Memo2->toPlainText(), QStringLiteral("Enter New Photo Album 1 Comments Here"));
        tab_->OrgSavBtn->click();
        QCOMPARE(window_->session().WKALBCOUNT, 2);
        QVERIFY(prompter_.warnings.isEmpty());
        QCOMPARE(tab_->TreeView1->topLevelItemCount(), 1);

        click(tab_->TreeView1->topLevelItem(0));
        tab_->Edit9->setText(QStringLiteral("better words"));
        tab_->OrgSavBtn->click();
        QCOMPARE(prompter_.warnings, QStringList{QStringLiteral("Nmae already used.")});
        QCOMPARE(window_->session().WKALBCOUNT, 3);
        QCOMPARE(records(), 1);
        QVERIFY(tab_->TreeView1->topLevelItem(0)->text(0).contains(QStringLiteral("better words")));
        tab_->OrgNewBtn->click();
        QCOMPARE(tab_->Edit8->text(), QStringLiteral("New Photo Album 3"));
    }

    void addingStopsAtTheFirstFileOfTheWrongKind() {
        tab_->RDALBUM->setChecked(true);
        tab_->OrgNewBtn->click();
        tab_->OrgSavBtn->click();
        click(tab_->TreeView1->topLevelItem(0));
        tab_->addFiles({QStringLiteral("/p/a.jpg"), QStringLiteral("/v/b.mp4"), QStringLiteral("/p/c.jpg")});
        QCOMPARE(prompter_.warnings,
                 QStringList{
                     QStringLiteral("You must can only Add Videos to Video Play Lists, Music to Music Play "
                                    "Lists and Photos to Photo Albums.")});
        QCOMPARE(records(), 2); // the album and a.jpg

        tab_->TreeView1->clearSelection();
        tab_->TreeView1->setCurrentItem(nullptr);
        prompter_.warnings.clear();
        tab_->addFiles({QStringLiteral("/p/d.jpg")});
        QCOMPARE(prompter_.warnings,
                 QStringList{QStringLiteral(
                     "You must Select Video Play List, Music to Music Play List or Photo Albums.")});
    }

    void clickingAFileFillsTheFieldsAndCutsTheDescription() {
        tab_->OrgNewBtn->click();
        tab_->OrgSavBtn->click();
        click(tab_->TreeView1->topLevelItem(0));
        tab_->addFiles({QStringLiteral("/p/beach.jpg")});
        QTreeWidgetItem* file = tab_->TreeView1->topLevelItem(0)->child(0);
        QVERIFY(file);
        click(file);
        tab_->Edit9->setText(QStringLiteral("Beach - day one"));
        tab_->OrgSavBtn->click(); // CURR_TYPE is "DA": the file's own record
        file = tab_->TreeView1->topLevelItem(0)->child(0);
        click(file);
        QCOMPARE(tab_->Edit8->text(), QStringLiteral("beach.jpg"));
        QCOMPARE(tab_->Edit9->text(), QStringLiteral("Beach"));
        QCOMPARE(tab_->Edit10->text(), QStringLiteral("/p/beach.jpg"));
        QCOMPARE(window_->session().CURR_TYPE, QStringLiteral("DA"));
    }

    void deletingAskedAndDeleteAllNot() {
        tab_->OrgNewBtn->click();
        tab_->OrgSavBtn->click();
        click(tab_->TreeView1->topLevelItem(0));
        tab_->addFiles({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")});
        click(tab_->TreeView1->topLevelItem(0)->child(0));
        prompter_.answer = [](const QString&) { return false; };
        tab_->OrgDelBtn->click();
        QCOMPARE(records(), 3);
        prompter_.answer = [](const QString&) { return true; };
        tab_->OrgDelBtn->click();
        QCOMPARE(
            prompter_.questions.last(),
            QStringLiteral("Do you want to Delete this Photo - a.jpg from Photo Album New Photo Album 1 ?"));
        QCOMPARE(records(), 2);

        prompter_.questions.clear();
        for (QAction* action : tab_->PopupMenu1->actions()) {
            if (action->text() == QLatin1String("Delete All")) {
                action->trigger();
            }
        }
        QVERIFY(prompter_.questions.isEmpty());
        QCOMPARE(records(), 0);
        QCOMPARE(tab_->TreeView1->topLevelItemCount(), 0);
    }
    void saveOnAFirstVisitToAnEmptyTabEnablesOpen_data() {
        QTest::addColumn<bool>("toolbarSave");
        QTest::newRow("the tab's Save") << false;
        QTest::newRow("the toolbar's Save") << true;
    }

    void saveOnAFirstVisitToAnEmptyTabEnablesOpen() {
        QFETCH(bool, toolbarSave);
        QToolButton* open = toolButton("TOpenBtn");
        QVERIFY(open);
        QCOMPARE(tab_->TreeView1->topLevelItemCount(), 0);
        QVERIFY(!open->isEnabled());
        QVERIFY(!tab_->OrgAddBtn->isEnabled());
        tab_->OrgNewBtn->click();
        if (toolbarSave) {
            toolButton("SaveBtn")->click();
        } else {
            tab_->OrgSavBtn->click();
        }
        QCOMPARE(tab_->TreeView1->topLevelItemCount(), 1);
        QVERIFY(open->isEnabled());
        QVERIFY(tab_->OrgAddBtn->isEnabled());
    }

    // Thousands of entries, each pointing at a real photo: every row in its order with its texts and
    // slots, every picture arriving into the tree and the strip with its shape kept, and the rows still
    // answer clicks.
    void aLargeAlbumShowsEveryEntryWithItsPicture() {
        constexpr int kPhotos = 3000;
        const QString photos = dir_.filePath(QStringLiteral("photos"));
        QDir().mkpath(photos);
        QList<Row> rows = {
            {QStringLiteral(" A"), QStringLiteral("Big Trip"), QString(), QStringLiteral("Big Trip")},
            {QStringLiteral(" A"), QStringLiteral("Small"), QString(), QStringLiteral("Small")},
            {QStringLiteral(" V"), QStringLiteral("Clips"), photos + QStringLiteral("/P0000.jpg"),
             QStringLiteral("Clips")}};
        QStringList paths;
        for (int i = 0; i < kPhotos; ++i) {
            paths.append(photos + QStringLiteral("/P%1.jpg").arg(i, 4, 10, QChar(u'0')));
            writePhoto(paths.last(), i, i % 2 == 1);
        }
        const QString missing = photos + QStringLiteral("/P9999.jpg"); // last in path order
        // Written out of order: the tree shows them in path order.
        for (int i = kPhotos - 1; i >= 0; --i) {
            rows.append(
                {QStringLiteral("DA"), QFileInfo(paths[i]).fileName(), paths[i], QStringLiteral("Big Trip")});
        }
        rows.append({QStringLiteral("DA"), QStringLiteral("P9999.jpg"), missing, QStringLiteral("Big Trip")});
        rows.append({QStringLiteral("DA"), QStringLiteral("P0001.jpg"), paths[1], QStringLiteral("Small")});
        rows.append({QStringLiteral("DA"), QStringLiteral("P0002.jpg"), paths[2], QStringLiteral("Small")});
        rows.append({QStringLiteral("DV"), QStringLiteral("a.mp4"), photos + QStringLiteral("/a.mp4"),
                     QStringLiteral("Clips")});
        QDir().mkpath(dir_.filePath(QStringLiteral("Favorites")));
        writeAlbumTable(dir_.filePath(QStringLiteral("Favorites/Favorites.cds")), rows);
        startWindow();

        QTreeWidget* tree = tab_->TreeView1;
        QCOMPARE(tree->objectName(), QStringLiteral("TreeView1"));
        QCOMPARE(tab_->ListBox5->objectName(), QStringLiteral("ListBox5"));
        QCOMPARE(tree->topLevelItemCount(), 3);
        QCOMPARE(tree->topLevelItem(0)->data(0, AlbumTextTagRole).toString(), QStringLiteral("Big Trip"));
        QCOMPARE(tree->topLevelItem(0)->text(0),
                 QStringLiteral("   Big Trip - Big Trip Description - 12/14/2026  09:30:00"));
        QCOMPARE(tree->topLevelItem(2)->data(0, AlbumKindRole).toInt(), 1);
        QTreeWidgetItem* big = tree->topLevelItem(0);
        QCOMPARE(big->childCount(), kPhotos + 1);
        QVERIFY(big->isExpanded());
        for (int i = 0; i < kPhotos; ++i) {
            QTreeWidgetItem* entry = big->child(i);
            QCOMPARE(entry->data(0, AlbumTextTagRole).toString(), paths[i]);
            QCOMPARE(entry->data(0, AlbumStyleNameRole).toString(), QStringLiteral("Big Trip"));
        }
        QCOMPARE(big->child(7)->text(0),
                 QStringLiteral("   P0007.jpg - P0007.jpg Description - ") + paths[7]);
        QCOMPARE(window_->session().CURR_PHOTOALBUM, QStringLiteral("Big Trip"));
        QCOMPARE(tab_->ListBox5->count(), kPhotos + 1);
        QCOMPARE(tab_->ListBox5->item(kPhotos - 1)->text(),
                 QStringLiteral("P2999.jpg - P2999.jpg Description"));

        // Every picture arrives, letterboxed into the icon's square.
        auto* pictures = window_->findChild<EntryPictures*>();
        QVERIFY(pictures);
        QTRY_COMPARE_WITH_TIMEOUT(pictures->waiting(), 0, 120000);
        const auto checkIcon = [](const QIcon& icon, int side, int i, bool tall) {
            const QImage shown = icon.pixmap(side, side).toImage();
            QCOMPARE(shown.size(), QSize(side, side));
            QVERIFY(near(shown.pixelColor(side / 2, side / 2), photoColour(i)));
            // Bars across the short side, none along the long one.
            const QPoint bar = tall ? QPoint(0, side / 2) : QPoint(side / 2, 0);
            const QPoint edge = tall ? QPoint(side / 2, 0) : QPoint(0, side / 2);
            QCOMPARE(shown.pixelColor(bar).alpha(), 0);
            QCOMPARE(shown.pixelColor(edge).alpha(), 255);
        };
        for (const int i : {0, 1, 1500, kPhotos - 1}) {
            checkIcon(big->child(i)->icon(0), EntryPictures::kTreeSide, i, i % 2 == 1);
            checkIcon(tab_->ListBox5->item(i)->icon(), EntryPictures::kStripSide, i, i % 2 == 1);
        }
        // A missing file keeps the picture symbol in the tree and shows no picture in the strip.
        QCOMPARE(big->child(kPhotos)->icon(0).cacheKey(), stockIcon(StockIcon::Picture).cacheKey());
        QVERIFY(tab_->ListBox5->item(kPhotos)->icon().isNull());
        // The play-list tree: the list's icon picture, the file's video symbol.
        auto* media = window_->findChild<MediaTab*>();
        QVERIFY(media);
        QCOMPARE(media->TreeView3->topLevelItemCount(), 1);
        QTreeWidgetItem* clips = media->TreeView3->topLevelItem(0);
        QCOMPARE(clips->childCount(), 1);
        QCOMPARE(clips->child(0)->icon(0).cacheKey(), stockIcon(StockIcon::Video).cacheKey());
        QTRY_VERIFY(near(clips->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8), photoColour(0)));

        // A rebuild shows the pictures at once.
        window_->BuildAlbumTrees();
        big = tree->topLevelItem(0);
        QCOMPARE(pictures->waiting(), 0);
        checkIcon(big->child(1500)->icon(0), EntryPictures::kTreeSide, 1500, false);

        // Clicks and selection work as on a small album.
        tree->scrollToItem(big->child(2500));
        click(big->child(2500));
        QCOMPARE(tree->currentItem(), big->child(2500));
        QCOMPARE(tab_->Edit8->text(), QStringLiteral("P2500.jpg"));
        QCOMPARE(tab_->Edit9->text(), QStringLiteral("P2500.jpg Description"));
        QCOMPARE(tab_->Edit10->text(), paths[2500]);
        QCOMPARE(window_->session().CURR_TYPE, QStringLiteral("DA"));
        click(tree->topLevelItem(1));
        QCOMPARE(window_->session().CURR_PHOTOALBUM, QStringLiteral("Small"));
        QCOMPARE(tab_->ListBox5->count(), 2);
        QTRY_COMPARE(pictures->waiting(), 0);
        checkIcon(tab_->ListBox5->item(1)->icon(), EntryPictures::kStripSide, 2, false);
    }
};

} // namespace

QTEST_MAIN(OrganizeTabTest)
#include "tst_organizetab.moc"
