/*
 * Starts the application's main window on a temporary data folder and checks what it shows, what
 * it writes there and what it asks the user. The tests create the window through start(), drive
 * its child widgets by object name and then read the tables back from disk with table objects of
 * their own. File dialogs and prompts are fakes that belong to the fixture and are shared by all
 * tests, so a test sets the answers it needs and clears old entries before counting. The options
 * table matters for the order of steps: the first start creates it without a record and the second
 * one adds the record, so tests that edit stored options start the window twice beforehand.
 */
#include "Fakes.h"
#include "WindowPaths.h"

#include "app/AppPaths.h"
#include "app/HelpWindow.h"
#include "app/MainWindow.h"
#include "app/OptionsTable.h"
#include "app/OptionsWindow.h"
#include "app/QuickStartWindow.h"
#include "organizer/AlbumTable.h"
#include "store/Table.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <sys/stat.h>

using namespace lumetra;

namespace {

// Every file below root with its size, time and content, to tell whether anything changed.
QStringList snapshot(const QString& root) {
    QStringList entries;
    // Hidden entries and folders are listed too, so a stray dot file or a new empty folder also
    // shows up as a difference.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray hash;
        // Only regular files are read. A folder gets an empty hash and is compared by path, size
        // and time.
        if (info.isFile()) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            hash = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        }
        entries.append(QStringLiteral("%1 %2 %3 %4")
                           .arg(path)
                           .arg(info.size())
                           .arg(info.lastModified().toMSecsSinceEpoch())
                           .arg(QString::fromLatin1(hash)));
    }
    // The iterator promises no order, so two lists can be compared only after sorting.
    entries.sort();
    return entries;
}

// Reads Options.cds afresh from disk and returns the number of its records. If first is given and
// there is a record, the fields of the record the table stands on after opening are put in by
// name; with an empty table first stays as it was.
int optionRecords(const QString& root, QVariantHash* first = nullptr) {
    Table table(optionsTableSchema());
    table.setFileName(root + QStringLiteral("/Options.cds"));
    table.open();
    if (first && !table.isEmpty()) {
        for (int i = 0; i < table.schema().fields.size(); ++i) {
            first->insert(table.schema().fields[i].name, table.value(i));
        }
    }
    return table.recordCount();
}

// There is no init() here: each test makes its own folder and window. The two fakes go to each
// window as pointers and keep their state from one test to the next.
class MainWindowTest : public QObject {
    Q_OBJECT

    FakeFileDialogs dialogs_;
    FakePrompter prompter_;

    // Returns once the window is on screen or the wait has run out. A timeout gives only a
    // warning, so a test then goes on and fails at its own checks. The caller owns the window, and
    // its folder must outlive it.
    std::unique_ptr<MainWindow> start(const QString& root) {
        auto window = std::make_unique<MainWindow>(pathsFor(root), &dialogs_, &prompter_);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) {
            qWarning("window not exposed");
        }
        return window;
    }

private Q_SLOTS:
    void firstSecondAndThirdStart() {
        QTemporaryDir dir;
        const QString root = dir.path();
        {
            // Each start has a scope of its own, so the window is closed and destroyed before the
            // next one opens the same tables.
            auto window = start(root);
            for (const QString& folder : DATA_FOLDERS) {
                QVERIFY2(QFileInfo(root + u'/' + folder).isDir(), qPrintable(folder));
            }
            for (const char* file :
                 {"Favorites/Favorites.cds", "SlideShow/SlideShows.cds", "SlideShow/SlideShowsAUD.cds",
                  "SlideShow/SlideShowsHDR.cds", "EMailCfg.cds"}) {
                QVERIFY2(QFileInfo::exists(root + u'/' + QLatin1String(file)), file);
            }
            // The first start leaves the options table without a record.
            QCOMPARE(optionRecords(root), 0);
            QCOMPARE(window->activeTab(), MainTab::Edit);
            auto* subTabs = window->findChild<QTabWidget*>(QStringLiteral("TabControl2"));
            QCOMPARE(subTabs->currentWidget()->objectName(), QStringLiteral("TabItem6"));
            QVERIFY(window->quickStartWindow()->isVisible());
            QCOMPARE(window->windowTitle(), QStringLiteral("Lumetra 8 for Linux - "));
            window->close();
        }
        QCOMPARE(optionRecords(root), 0); // closing finds no record to update

        {
            auto window = start(root);
            QVariantHash record;
            // The second start has added the one record, with the default look and placement.
            QCOMPARE(optionRecords(root, &record), 1);
            QCOMPARE(record.value(QStringLiteral("Style")).toString(), QStringLiteral("Air.Style"));
            QCOMPARE(record.value(QStringLiteral("Left")).toInt(), 50);
            QCOMPARE(record.value(QStringLiteral("Top")).toInt(), 50);
            QCOMPARE(record.value(QStringLiteral("Height")).toInt(), 628);
            QCOMPARE(record.value(QStringLiteral("Width")).toInt(), 969);
            window->close();
        }
        {
            // A look that no longer ships is stored from an older version.
            Table table(optionsTableSchema());
            // Edits the table directly while no window is open, to set up the third start: an
            // unknown look, and the quick start window switched off.
            table.setFileName(root + QStringLiteral("/Options.cds"));
            table.open();
            table.edit();
            table.setValue(QStringLiteral("Style"), QStringLiteral("Vapor.Style"));
            table.setValue(QStringLiteral("QuikStrtOff"), true);
            table.post();
        }
        const QStringList before = snapshot(root);
        auto window = start(root);
        // This must come right after start(), before anything else can write. Times are part of
        // the snapshot, so even rewriting a file with the same content would be noticed.
        QCOMPARE(snapshot(root), before); // nothing on disk changed on the way to the window
        // The fallback holds for the running session only: as the snapshots are equal, the file
        // still says "Vapor.Style".
        QCOMPARE(window->session().STYLE_NAME, QStringLiteral("Air.Style"));
        // QRect takes left, top, width and height, so the stored width of 969 comes before the
        // height of 628.
        QCOMPARE(window->geometry(), QRect(50, 50, 969, 628));
        QVERIFY(!window->quickStartWindow()->isVisible());
        window->close();
    }

    void toolbarAndCaptionFollowTheTab() {
        QTemporaryDir dir;
        auto window = start(dir.path());
        auto* toolBar1 = window->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
        auto* toolBar3 = window->findChild<QToolBar*>(QStringLiteral("ToolBar3"));
        auto* favorite = window->findChild<QToolButton*>(QStringLiteral("FavoriteBtn"));
        auto* open = window->findChild<QToolButton*>(QStringLiteral("TOpenBtn"));
        auto* undo = window->findChild<QToolButton*>(QStringLiteral("UndoBtn"));

        // The mail tab swaps ToolBar1 for ToolBar3, and leaving it must swap them back.
        window->setActiveTab(MainTab::CloudEMail);
        QVERIFY(!toolBar1->isVisible());
        QVERIFY(toolBar3->isVisible());
        window->setActiveTab(MainTab::ThumbNails);
        QVERIFY(toolBar1->isVisible());
        QVERIFY(!toolBar3->isVisible());
        QVERIFY(!window->findChild<QToolButton*>(QStringLiteral("SaveBtn"))->isEnabled()); // no thumbnails

        window->setActiveTab(MainTab::Organize);
        // One button serves several tabs, and its caption changes with them.
        QCOMPARE(favorite->text(), QStringLiteral("Album"));
        QVERIFY(!open->isEnabled()); // the album tree is empty
        window->setActiveTab(MainTab::SlideShow);
        QCOMPARE(favorite->text(), QStringLiteral("Favorite"));
        QVERIFY(undo->isEnabled());
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("Label3A"))->text(),
                 QStringLiteral("New Slide Show"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Lumetra 8 for Linux - New Slide Show"));

        // The Open dialog's filters follow the tab.
        window->setActiveTab(MainTab::MultiMedia);
        QCOMPARE(window->openDialogFilterIndex(), 12);
        QVERIFY(window->openDialogFilter().startsWith(QStringLiteral("MP3 | *.mp3;")));
        window->setActiveTab(MainTab::Organize);
        window->session().CURR_TYPE = QStringLiteral("DM");
        // The filters are worked out on a change of tab, so after setting CURR_TYPE the test
        // leaves the Organize tab and comes back.
        window->setActiveTab(MainTab::Batch);
        window->setActiveTab(MainTab::Organize);
        // Each filter is a name and a pattern, and all parts are joined by bars: six filters make
        // 12 parts and so 11 bars.
        QCOMPARE(window->openDialogFilter().count(u'|'), 11); // six music filters
        window->setActiveTab(MainTab::Edit);
        QCOMPARE(window->openDialogFilterIndex(), 9);

        // The fake dialog will answer with this one path. No such file exists, and CURRENT_PATH
        // must take it over all the same.
        dialogs_.answers = {{QStringLiteral("/x/y/photo.jpg")}};
        open->click();
        QCOMPARE(dialogs_.requests.last().title,
                 QStringLiteral("Open Pictures To View or Add To Favorites or Slide Show"));
        // The request carries one less than the window's own filter index, which is 9 on this tab.
        QCOMPARE(dialogs_.requests.last().filterIndex, 8);
        QCOMPARE(window->session().CURRENT_PATH, QStringLiteral("/x/y/photo.jpg"));
        window->close();
    }

    void startFillsTheTreesAndListsFromTheTables() {
        QTemporaryDir dir;
        // No window has run yet in this folder, so the test makes the subfolder itself before it
        // creates the table.
        QDir().mkpath(dir.filePath(QStringLiteral("Favorites")));
        {
            Table albums(albumTableSchema());
            albums.setFileName(dir.filePath(QStringLiteral("Favorites/Favorites.cds")));
            albums.createEmpty();
            // The columns are record type, name, link name and path. The link name of a picture or
            // song is the album it belongs to: a.jpg goes under Summer, b.jpg under Winter and
            // s.mp3 under Songs.
            const QList<QStringList> records = {
                {" A", "Summer", "Summer", ""},        {" A", "Winter", "Summer", ""},
                {"DA", "a.jpg", "Summer", "/p/a.jpg"}, {"DA", "b.jpg", "Winter", "/p/b.jpg"},
                {" M", "Songs", "Summer", ""},         {"DM", "s.mp3", "Songs", "/m/s.mp3"}};
            for (const QStringList& r : records) {
                albums.append();
                albums.setValue(QStringLiteral("RecordType"), r[0]);
                albums.setValue(QStringLiteral("Name"), r[1]);
                albums.setValue(QStringLiteral("LinkName"), r[2]);
                albums.setValue(QStringLiteral("Path"), r[3]);
                albums.setValue(QStringLiteral("Description"), QString(r[1] + QStringLiteral(" words")));
                albums.post();
            }
        }
        auto window = start(dir.path());
        auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        // Three top-level entries fit the three album records, Summer, Winter and Songs; the other
        // records hang below them.
        QCOMPARE(tree->topLevelItemCount(), 3);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("   Summer - Summer words"));
        QCOMPARE(tree->topLevelItem(0)->child(0)->text(0),
                 QStringLiteral("   a.jpg - a.jpg words - /p/a.jpg"));
        QCOMPARE(window->findChild<QTreeWidget*>(QStringLiteral("TreeView3"))->topLevelItemCount(), 1);
        auto* favorites = window->findChild<QComboBox*>(QStringLiteral("CMBFAVORITES"));
        // Only the two " A" records are offered here, not the music album, and the first of them
        // becomes the current album.
        QCOMPARE(favorites->count(), 2);
        QCOMPARE(window->session().CURR_PHOTOALBUM, QStringLiteral("Summer"));
        QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("CMBGROUP"))->count(), 9);
        // The test did not make this table, so the start must have done so.
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("Groups.cds"))));
        window->close();
    }

    void saveWithoutANameWarnsOnTheOrganizeAndSlideShowTabs() {
        QTemporaryDir dir;
        auto window = start(dir.path());
        auto* save = window->findChild<QToolButton*>(QStringLiteral("SaveBtn"));
        // The prompter is shared, so warnings from earlier tests or from the start itself would
        // upset the comparison of the whole list.
        prompter_.warnings.clear();
        window->setActiveTab(MainTab::Organize);
        save->click();
        window->setActiveTab(MainTab::SlideShow);
        save->click();
        QCOMPARE(
            prompter_.warnings,
            (QStringList{QStringLiteral("You must Enter a Photo Album Name and Description before saving."),
                         QStringLiteral("You must Enter a Slide Show Name and Description before saving.")}));
        // The blanks around the name must be trimmed before it becomes the current slide show. The
        // warning count stays at two, so a name alone is enough here.
        window->findChild<QLineEdit*>(QStringLiteral("Edit11"))->setText(QStringLiteral("  Summer "));
        save->click();
        QCOMPARE(window->session().CURRENT_SLIDESHOW, QStringLiteral("Summer"));
        QCOMPARE(prompter_.warnings.size(), 2);
        window->close();
    }

    void helpTopicFollowsWhereHelpWasAsked() {
        QTemporaryDir dir;
        auto window = start(dir.path());
        window->setActiveTab(MainTab::Batch);
        window->THelpBtnClick();
        QCOMPARE(window->helpWindow()->shownTopic(), 9);

        // Help asked for in the options window shows that window's topic, 5. Asking from the main
        // window afterwards must give the topic of its tab again, 9.
        window->optionsWindow()->HelpBtn->click();
        QCOMPARE(window->helpWindow()->shownTopic(), 5);
        window->THelpBtnClick();
        QCOMPARE(window->helpWindow()->shownTopic(), 9);

        window->setActiveTab(MainTab::Edit);
        // On the Edit tab the inner tab decides the topic as well.
        window->findChild<QTabWidget*>(QStringLiteral("TabControl2"))->setCurrentIndex(1);
        window->THelpBtnClick();
        QCOMPARE(window->helpWindow()->shownTopic(), 8);
        QVERIFY(window->helpWindow()->Memo1->toPlainText().startsWith(QStringLiteral("Draw")));

        // Previous on the first contents entry and Next on the last change nothing.
        HelpWindow* help = window->helpWindow();
        help->ListBox1->setCurrentRow(0);
        // Puts the list and the topic at the start together, so that Previous has nowhere to go.
        help->ShowTopic(1);
        help->PreviousBtn->click();
        QCOMPARE(help->ListBox1->currentRow(), 0);
        QCOMPARE(help->shownTopic(), 1);
        // Nine clicks lead from row 0 to row 9; the other three must do nothing. Row 0 is topic 1
        // but row 9 is topic 11, so a topic number cannot be worked out by adding one to the row.
        for (int i = 0; i < 12; ++i) {
            help->NextBtn->click();
        }
        QCOMPARE(help->ListBox1->currentRow(), 9);
        QCOMPARE(help->shownTopic(), 11);
        help->NextBtn->click();
        QCOMPARE(help->shownTopic(), 11);
        help->PreviousBtn->click();
        QCOMPARE(help->shownTopic(), 10);

        help->ContentBtn->click();
        // The caption names what the next click does: it reads "Contents Off" while the list is
        // visible.
        QCOMPARE(help->ContentBtn->text(), QStringLiteral("Contents Off"));
        QVERIFY(help->ListBox1->isVisible());
        help->ContentBtn->click();
        QCOMPARE(help->ContentBtn->text(), QStringLiteral("Contents"));
        window->close();
    }

    void optionsTabOkStoresTheTransferFolder() {
        QTemporaryDir dir;
        auto window = start(dir.path());
        OptionsWindow* options = window->optionsWindow();
        // The click on OptionsBtn below does not return until the options window is closed. The
        // work inside that window is therefore queued first and runs from its event loop; queued
        // after the click, it would come too late and the test would hang.
        QTimer::singleShot(0, options, [options] {
            options->TabControl1->setCurrentWidget(options->TabOptions);
            options->Edit12->setText(QStringLiteral("/data/in"));
            options->Edit13->setText(QStringLiteral("Ann"));
            options->ALBCOUNT->setValue(7);
            options->OKBtn->click();
        });
        window->findChild<QToolButton*>(QStringLiteral("OptionsBtn"))->click();
        // The folder was typed without a final slash, and both the session and the table must hold
        // it with one.
        QCOMPARE(window->session().SAVETOTRAN_FOLDER, QStringLiteral("/data/in/"));
        QVariantHash record;
        // After this single start the table had no record yet, so OK has to add one and not just
        // update it.
        QCOMPARE(optionRecords(dir.path(), &record), 1);
        QCOMPARE(record.value(QStringLiteral("SaveToFolder")).toString(), QStringLiteral("/data/in/"));
        QCOMPARE(record.value(QStringLiteral("LocalUser")).toString(), QStringLiteral("Ann"));
        QCOMPARE(record.value(QStringLiteral("AlbCounter")).toInt(), 7);

        // A previewed look stays on screen after Cancel; the stored name does not change.
        const QString before = window->session().STYLE_NAME;
        QTimer::singleShot(0, options, [options] {
            options->TabControl1->setCurrentWidget(options->TabStyles);
            QListWidgetItem* item = options->ListBox1->item(11); // Light.Style
            options->ListBox1->setCurrentItem(item);
            // setCurrentItem() does not emit itemClicked, so the signal is sent by hand to start
            // the preview.
            Q_EMIT options->ListBox1->itemClicked(item);
            options->CancelBtn->click();
        });
        window->findChild<QToolButton*>(QStringLiteral("OptionsBtn"))->click();
        QCOMPARE(window->session().STYLE_NAME, before);
        // The preview leaves a style sheet on the application, and Cancel must not take it off.
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("QToolButton")));
        QCOMPARE(optionRecords(dir.path(), &record), 1);
        QCOMPARE(record.value(QStringLiteral("Style")).toString(), QStringLiteral("Air.Style"));
        window->close();
    }

    void backupAskedNoLeavesThatFileAlone() {
        QTemporaryDir dir;
        QTemporaryDir backup;
        auto window = start(dir.path());
        const QString existing = backup.filePath(QStringLiteral("Favorites.cds"));
        {
            QFile file(existing);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("an older copy");
        }
        prompter_.questions.clear();
        // Says no only to the question that names Favorites.cds, so the test can tell skipping one
        // file from stopping the whole backup.
        prompter_.answer = [](const QString& q) { return !q.contains(QStringLiteral("Favorites.cds")); };
        // Only the folder part of the chosen name counts: the copies go beside "Backup.d", and
        // WKFOLDER is that folder.
        dialogs_.answers = {{backup.filePath(QStringLiteral("Backup.d"))}};
        OptionsWindow* options = window->optionsWindow();
        options->TabControl1->setCurrentWidget(options->TabBackup);
        options->RDBACKREST1->setChecked(true);
        // The handler is called directly, so the options window need not be opened and no queued
        // timer is needed.
        options->OKBtnClick();

        // One question only, since no other file in the target folder is in the way.
        QCOMPARE(prompter_.questions,
                 QStringList{QStringLiteral("File: ") + existing +
                             QStringLiteral(" AlreadyExists. Do you want to Replace the File ?")});
        QFile kept(existing);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("an older copy"));
        // The other files must be copied in spite of the refusal. The spelling matters on a file
        // system that respects case: two of the copies end in ".CDS", while the live tables end in
        // ".cds".
        for (const char* name :
             {"SlideShows.cds", "SlideShowsAUD.cds", "SlideShowsHDR.cds", "Options.CDS", "EMailCfg.CDS"}) {
            QVERIFY2(QFileInfo::exists(backup.filePath(QLatin1String(name))), name);
        }
        QCOMPARE(options->Label10->text(), QStringLiteral(" Files Copied."));
        QCOMPARE(options->WKFOLDER, backup.path());
        window->close();
    }

    void restoreAsksThenReplacesTheLiveAlbums() {
        QTemporaryDir dir;
        QTemporaryDir backup;
        {
            // The backup folder gets just this one table, with a single album that the live table
            // does not have. The scope ends before the window starts, so the table object is gone
            // by then.
            Table albums(albumTableSchema());
            albums.setFileName(backup.filePath(QStringLiteral("Favorites.cds")));
            albums.createEmpty();
            albums.append();
            albums.setValue(QStringLiteral("RecordType"), QStringLiteral(" A"));
            albums.setValue(QStringLiteral("Name"), QStringLiteral("Restored"));
            albums.post();
        }
        auto window = start(dir.path());
        prompter_.questions.clear();
        prompter_.answer = [](const QString&) { return true; };
        dialogs_.answers = {{backup.filePath(QStringLiteral("Restore.d"))}};
        OptionsWindow* options = window->optionsWindow();
        options->TabControl1->setCurrentWidget(options->TabBackup);
        options->RDBACKREST2->setChecked(true);
        options->OKBtnClick();
        const QString live = dir.path() + QStringLiteral("/Favorites/Favorites.cds");
        // Only the file found in the backup folder is asked about, although the other live tables
        // exist too.
        QCOMPARE(prompter_.questions,
                 QStringList{QStringLiteral("File: ") + live +
                             QStringLiteral(" AlreadyExists. Do you want to Replace the File ?")});
        // Opened anew from the live path, so the check sees the file on disk and not what the
        // window has in memory.
        Table albums(albumTableSchema());
        albums.setFileName(live);
        albums.open();
        QCOMPARE(albums.recordCount(), 1);
        QCOMPARE(albums.value(QStringLiteral("Name")).toString(), QStringLiteral("Restored"));
        QCOMPARE(options->Label10->text(), QStringLiteral(" Files Restored."));
        window->close();
    }

    void lastPictureComesBackOnceTheWindowIsPainted() {
        QTemporaryDir dir;
        const QString root = dir.path();
        // The first start leaves the options table empty and the second adds the record, which the
        // edit in the loop below needs.
        start(root)->close();
        start(root)->close(); // the options record exists from here on
        const QString photo = dir.filePath(QStringLiteral("last.png"));
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(QColor(30, 90, 160));
        QVERIFY(picture.save(photo));
        const QString fifo = dir.filePath(QStringLiteral("pipe.jpg"));
        // A named pipe with a picture's suffix. mkfifo returns 0 on success, and encodeName turns
        // the path into the bytes the system call expects.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);

        // A stored path that names a pipe must not hold the start (opening it would block for ever),
        // and a picture comes back into the editor.
        for (const QString& last : {fifo, photo}) {
            {
                Table table(optionsTableSchema());
                table.setFileName(root + QStringLiteral("/Options.cds"));
                table.open();
                table.edit();
                table.setValue(QStringLiteral("LastPicture"), last);
                table.setValue(QStringLiteral("QuikStrtOff"), true);
                table.post();
            }
            auto window = start(root);
            const auto* shownPath = window->findChild<QLabel*>(QStringLiteral("Label3A"));
            if (last == photo) {
                // The picture is loaded some time after start() has returned, so the label is
                // polled until it shows the path or the time runs out.
                QTRY_COMPARE(shownPath->text(), photo);
                QCOMPARE(window->activeTab(), MainTab::Edit);
            } else {
                // Nothing visible happens when a path is refused, so there is no state to wait
                // for. The window gets 200 ms of event handling, enough time to show the path if
                // it were going to.
                QTest::qWait(200);
                QVERIFY(shownPath->text() != fifo);
            }
            window->close();
        }
    }

    void closingEmptiesTheSnapshotFolderAndStoresThePlacement() {
        QTemporaryDir dir;
        auto window = start(dir.path());
        window->close();
        // start() builds the new window before the assignment destroys the old one, which is why
        // the old one has to be closed first.
        window = start(dir.path()); // the record exists from here on
        // Made after the start, so it is the closing that has to remove it.
        QFile snapshot(dir.filePath(QStringLiteral("Temp/photo@1.jpg")));
        QVERIFY(snapshot.open(QIODevice::WriteOnly));
        snapshot.close();
        // Differs from the defaults in all four numbers, so the values read back cannot be those
        // that the second start stored.
        window->setGeometry(60, 70, 900, 600);
        window->close();
        QVERIFY(QDir(dir.filePath(QStringLiteral("Temp"))).isEmpty());
        QVariantHash record;
        optionRecords(dir.path(), &record);
        QCOMPARE(record.value(QStringLiteral("Left")).toInt(), 60);
        QCOMPARE(record.value(QStringLiteral("Width")).toInt(), 900);
    }
};

} // namespace

// Stands outside the unnamed namespace, as the main() it defines must be visible to the linker.
// The class can still be named here because it is in the same source file.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
