// The toolbar's Print in the real main window: one print window, on the tab that fits the main tab,
// fed with the window's albums, and printing an album from its table file to a PDF.
#include "Fakes.h"
#include "PdfReader.h"
#include "WindowPaths.h"
#include "app/HelpWindow.h"
#include "app/MainWindow.h"
#include "devices/PrintWindow.h"
#include "organizer/AlbumStore.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace lumetra;

// Clicks Print in one real MainWindow, kept for the whole run, and looks at the PrintWindow that
// comes up. The set-up writes an album under a temporary root and only then builds the window on
// that root. The slots run in the order they are declared and share the window, so a tab or flag
// left by one is there for the next. The first slot needs PRNTPRMPT_FLG still clear, so it must
// stay ahead of the others that click Print.
class MainWindowPrintTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    QTemporaryDir photos_;
    FakeFileDialogs dialogs_;
    FakePrompter prompter_;
    // Declared after the folders and the fakes whose addresses it is given: members are destroyed
    // in reverse order, so the window goes first.
    std::unique_ptr<MainWindow> window_;

    PrintWindow* clickPrint() {
        window_->findChild<QToolButton*>(QStringLiteral("PrintBtn"))->click();
        return window_->printWindow();
    }

private Q_SLOTS:
    void initTestCase() {
        // An album "Tom's Trip" with two photos, made before the window opens its tables.
        AppPaths paths = pathsFor(root_.path());
        paths.createDataFolders();
        // Used for the set-up alone; the main window is built from the paths and has its own
        // session.
        Session session(paths);
        AlbumStore albums(session);
        albums.OpenAlbumFile(root_.filePath(QStringLiteral("Favorites/Favorites.cds")));
        session.CURR_TYPE = QStringLiteral(" A");
        albums.SaveAlbumRecord(QStringLiteral("Tom's Trip"), QStringLiteral("By the sea"), QString(),
                               QStringLiteral("04 - Will Keep"), QStringLiteral("Family"), QString(),
                               QString());
        for (const char* name : {"beach.jpg", "dunes.jpg"}) {
            // AddToAlbum is given no path, so the photo to add must be in CURRENT_PATH, already
            // saved, before each call.
            session.CURRENT_PATH = photos_.filePath(QLatin1String(name));
            QImage picture(400, 300, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            QVERIFY(picture.save(session.CURRENT_PATH));
            QVERIFY(albums.AddToAlbum(QStringLiteral("DA"), QStringLiteral("A photo"),
                                      QStringLiteral("04 - Will Keep"), QStringLiteral("Family")));
        }
        window_ = std::make_unique<MainWindow>(pathsFor(root_.path()), &dialogs_, &prompter_);
        window_->show();
    }

    void cleanupTestCase() { window_.reset(); }

    void theWindowIsMadeOnceAndShownNotModal() {
        QVERIFY(!window_->session().PRNTPRMPT_FLG);
        PrintWindow* first = clickPrint();
        QVERIFY(first);
        QVERIFY(window_->session().PRNTPRMPT_FLG);
        QCOMPARE(first->objectName(), QStringLiteral("TPrntPrmpt1"));
        QVERIFY(first->isVisible());
        QVERIFY(!first->isModal());
        QCOMPARE(first->pos(), window_->pos());
        first->CancelBtn->click();
        QVERIFY(!first->isVisible()); // closing only hides it
        QCOMPARE(clickPrint(), first);
        QVERIFY(first->isVisible());
        // Catches a second print window left among the children even when printWindow() still
        // returns the first.
        QCOMPARE(window_->findChildren<PrintWindow*>().size(), 1);
    }

    void theTabFollowsTheMainTab_data() {
        QTest::addColumn<int>("mainTab");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        // Where the tab should move, before differs from after; where it should stay, before is
        // not 0, so a reset to the first tab would show.
        QTest::newRow("Edit") << int(MainTab::Edit) << 2 << 0;
        QTest::newRow("Organize") << int(MainTab::Organize) << 0 << 1;
        QTest::newRow("Slide Show") << int(MainTab::SlideShow) << 0 << 2;
        QTest::newRow("ThumbNails keeps it") << int(MainTab::ThumbNails) << 2 << 2;
        QTest::newRow("Batch keeps it") << int(MainTab::Batch) << 1 << 1;
    }
    void theTabFollowsTheMainTab() {
        QFETCH(int, mainTab);
        QFETCH(int, before);
        QFETCH(int, after);
        PrintWindow* print = clickPrint();
        // Set after the first click, which may itself change the tab; the second click is the one
        // measured. For Organize: tab 0 is set, the main tab changes, and Print must bring up tab
        // 1.
        print->TabControl1->setCurrentIndex(before);
        window_->setActiveTab(MainTab(mainTab));
        clickPrint();
        QCOMPARE(print->TabControl1->currentIndex(), after);
    }

    void helpIsAboutPrinting() {
        PrintWindow* print = clickPrint();
        print->HelpBtn->click();
        QVERIFY(window_->helpWindow());
        QVERIFY(window_->helpWindow()->isVisible());
        QVERIFY(!window_->session().FRMPRINT_FLG); // taken by the help window when it chose its topic
    }

    void anAlbumPrintsFromTheWindowsTables() {
        PrintWindow* print = clickPrint();
        QCOMPARE(print->CMBALBUMS->count(), 1);
        QCOMPARE(print->CMBALBUMS->itemText(0), QStringLiteral("Tom's Trip"));
        print->TabControl1->setCurrentIndex(1);
        print->CMBALBUMS->setCurrentIndex(0);
        const QString out = root_.filePath(QStringLiteral("album.pdf"));
        // The file name has to be waiting before OK is clicked, since no user answers the fake
        // dialog.
        dialogs_.answers = {{out}};
        QSignalSpy ended(print, &PrintWindow::printFinished);
        print->OKBtn->click();
        // wait() counts only a signal that arrives after it is called, so printing must finish
        // from the event loop, not inside the click.
        QVERIFY(ended.wait(60000));
        QVERIFY2(prompter_.warnings.isEmpty(), qPrintable(prompter_.warnings.join(u'\n')));
        QCOMPARE(pdf::pictures(out).size(), 2);
        QCOMPARE(pdf::info(out, QStringLiteral("Title")), QStringLiteral("Tom's Trip"));
        // Printing read the table and left the organizer's own view of it alone.
        QCOMPARE(window_->albums().albumNames(), QStringList{QStringLiteral("Tom's Trip")});
    }
};

QTEST_MAIN(MainWindowPrintTest)
#include "tst_mainwindowprint.moc"
