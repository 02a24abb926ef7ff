// The window that fetches pictures from web addresses, against a local picture server: its list and
// its file, the turning cube (flat here: the offscreen platform has no OpenGL), and what Select hands
// to the main window's editor and player.
#include "FakeAnimationDriver.h"
#include "Fakes.h"
#include "WebPictureServer.h"
#include "WindowPaths.h"
#include "app/MainWindow.h"
#include "app/Session.h"
#include "editor/EditTab.h"
#include "editor/PictureView.h"
#include "media/MediaPlayer.h"
#include "media/MediaTab.h"
#include "sharing/CubeView.h"
#include "sharing/GetUrlWindow.h"
#include "sharing/WebAddresses.h"
#include "web/PictureFetcher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace lumetra;

namespace {

QImage quarters(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            image.setPixelColor(x, y, QColor(20, 40, 220));
        }
    }
    return image;
}

QStringList fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Where the turn stands, as a share of the full turn, ms after it started out: 1 - 2^(-10 t) over 8 s.
double forthAndBackAt(int ms) {
    return 1 - std::pow(2.0, -10.0 * ms / 8000.0);
}

} // namespace

class GetUrlWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(pictures_.isValid());
        QVERIFY(quarters(320, 240).save(pictures_.filePath(QStringLiteral("pic.jpg"))));
        QVERIFY(quarters(200, 100).save(pictures_.filePath(QStringLiteral("other.jpg")), "PNG"));
        QFile page(pictures_.filePath(QStringLiteral("page.jpg")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>not here</body></html>");
        page.close();
        const QString failure = server_.start(pictures_.path());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void addressRules_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("media");
        QTest::addColumn<QString>("name");
        QTest::newRow("jpg") << "http://h/p/a.jpg" << true << false << "a.jpg";
        QTest::newRow("query is not the extension") << "http://h/a.jpg?s=1" << true << false << "a.jpg";
        QTest::newRow("extension only in the query") << "http://h/show?f=a.jpg" << false << false << "show";
        QTest::newRow("upper case") << "HTTP://H/B.JPEG" << true << false << "B.JPEG";
        QTest::newRow("png is not listed") << "http://h/a.png" << false << false << "a.png";
        QTest::newRow("wmf") << "http://h/a.wmf#x" << true << false << "a.wmf";
        QTest::newRow("dotted folder") << "http://h/v1.jpg/file" << false << false << "file";
        QTest::newRow("mp3") << "https://h/song.MP3" << false << true << "song.MP3";
        QTest::newRow("wav") << "https://h/a.wav?t=3" << false << true << "a.wav";
        QTest::newRow("no extension") << "https://h/" << false << false << "";
    }
    void addressRules() {
        QFETCH(QString, address);
        QFETCH(bool, picture);
        QFETCH(bool, media);
        QFETCH(QString, name);
        QCOMPARE(isPictureAddress(address), picture);
        QCOMPARE(isMediaAddress(address), media);
        QCOMPARE(addressFileName(address), name);
        QVERIFY(isWebAddress(address));
    }

    void onlyWebAddressesAreWeb_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("web");
        QTest::newRow("http") << "http://h/a.mp3" << true;
        QTest::newRow("https upper case") << "HTTPS://h/a.mp3" << true;
        QTest::newRow("local path") << "/home/me/a.mp3" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://h/a.mp3" << false;
        QTest::newRow("ffmpeg's concat") << "concat:/a.mp3|/b.mp3" << false;
    }
    void onlyWebAddressesAreWeb() {
        QFETCH(QString, address);
        QFETCH(bool, web);
        QCOMPARE(isWebAddress(address), web);
    }

    // The user's own list wins over the shipped one; a long file is read up to the cap, whole lines only.
    void addressListFile() {
        QTemporaryDir root;
        QTemporaryDir install;
        AppPaths paths = pathsFor(root.path());
        paths.macAppPath = install.path() + u'/';
        AddressListFile list(paths);
        QCOMPARE(list.read(), QStringList());
        QFile shipped(list.installedFile());
        QVERIFY(shipped.open(QIODevice::WriteOnly));
        shipped.write("http://a/1.jpg\r\n\r\nhttp://a/2.jpg\n");
        shipped.close();
        QCOMPARE(list.read(), (QStringList{"http://a/1.jpg", "http://a/2.jpg"}));
        list.write({"http://b/x.jpg", "http://b/\ny.jpg"});
        QCOMPARE(list.read(), (QStringList{"http://b/x.jpg", "http://b/ y.jpg"}));
        QStringList many;
        for (int i = 0; i < 40000; ++i) {
            many.append(QStringLiteral("http://c/%1.jpg").arg(i, 20, 10, QChar(u'0')));
        }
        list.write(many);
        const QStringList read = list.read();
        QVERIFY(read.size() < many.size());
        QCOMPARE(read, many.mid(0, read.size()));
        QVERIFY(read.join(u'\n').size() <= AddressListFile::kMaxBytes);
    }

    void cubeSize_data() {
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QVector3D>("cube");
        QTest::newRow("design") << QSize(294, 294) << QVector3D(8, 8, 8);
        QTest::newRow("wide") << QSize(1086, 500) << QVector3D(52, 350.0f / 18, 52);
        QTest::newRow("between whole units")
            << QSize(300, 400) << QVector3D(150.0f / 18, 250.0f / 18, 150.0f / 18);
        QTest::newRow("just over") << QSize(168, 169) << QVector3D(1, 19.0f / 18, 1);
        QTest::newRow("one pixel short of a unit") << QSize(167, 150) << QVector3D(1, 1, 1);
        QTest::newRow("smaller than the margin") << QSize(60, 40) << QVector3D(1, 1, 1);
    }
    void cubeSize() {
        QFETCH(QSize, view);
        QFETCH(QVector3D, cube);
        QCOMPARE(CubeView::cubeSizeFor(view), cube);
        CubeView widget(false);
        QCOMPARE(widget.cubeSize(), QVector3D(8, 8, 8)); // before the first layout
        widget.resize(view);
        widget.show();
        QTRY_COMPARE(widget.cubeSize(), cube);
    }

    void controls() {
        Fixture f;
        GetUrlWindow& w = *f.window;
        QCOMPARE(w.objectName(), QStringLiteral("TGetUrl1"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Get Photos and Multimedia Files over the Internet"));
        const QList<std::tuple<const char*, QString, QString>> buttons = {
            {"SelectBtn", "Select", "Select Photo to View or Edit"},
            {"HelpBtn", "Help", "Help with View Photo on the Internet"},
            {"CloseBtn", "Close", "Close Window"}};
        for (const auto& [name, text, hint] : buttons) {
            auto* button = w.findChild<QPushButton*>(QLatin1String(name));
            QVERIFY2(button, name);
            QCOMPARE(button->text(), text);
            QCOMPARE(button->toolTip(), hint);
        }
        QCOMPARE(w.CMBURL->toolTip(),
                 QStringLiteral("List of Photos on line select or enter new correct URL and press Enter"));
        for (const char* name : {"ColorPanel1", "CMBURL", "ListBox1", "Splitter1", "Viewport3D1", "Label2"}) {
            QVERIFY2(w.findChild<QWidget*>(QLatin1String(name)), name);
        }
        QCOMPARE(w.ColorPanel1->color(), QColor(Qt::white));
        QVERIFY(!w.picture().isNull()); // the stock picture until the first fetch
    }

    // Shown: the list from its file, grey behind the cube, leaving counts as cancel, the cube turns.
    // Closed: the list goes back to the file, and the next showing reads it again.
    void listSurvivesReopen() {
        Fixture f;
        const QString a = server_.url(QStringLiteral("/files/pic.jpg"));
        AddressListFile(f.paths).write({a, QStringLiteral("http://example.invalid/song.mp3")});
        f.session.CANCEL_FLG = false;
        GetUrlWindow& w = *f.window;
        w.show();
        QCOMPARE(w.ListBox1->count(), 2);
        QCOMPARE(w.ListBox1->item(0)->text(), a);
        QCOMPARE(w.Viewport3D1->background(), QColor(105, 105, 105));
        QVERIFY(f.session.CANCEL_FLG);
        QCOMPARE(w.FloatAnimation1->state(), QAbstractAnimation::Running);

        // Enter: an address already listed in other letters is fetched but not added again.
        QSignalSpy shown(&w, &GetUrlWindow::pictureShown);
        QString upper = a;
        upper.replace(QStringLiteral("http://"), QStringLiteral("HTTP://"));
        w.CMBURL->setEditText(upper);
        QTest::keyClick(w.CMBURL->lineEdit(), Qt::Key_Return);
        QVERIFY(w.isVisible()); // Enter is the field's, not a default button's
        QCOMPARE(w.ListBox1->count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 30000);
        const QString b = server_.url(QStringLiteral("/files/other.jpg"));
        w.CMBURL->setEditText(b);
        QTest::keyClick(w.CMBURL->lineEdit(), Qt::Key_Return);
        QCOMPARE(w.ListBox1->count(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 30000);
        QCOMPARE(w.picture().size(), QSize(200, 100));

        // Delete removes the selected address.
        w.ListBox1->setCurrentRow(1);
        QTest::keyClick(w.ListBox1, Qt::Key_Delete);
        QCOMPARE(w.ListBox1->count(), 2);
        w.CloseBtn->click();
        QVERIFY(!w.isVisible());
        QVERIFY(f.session.CANCEL_FLG);
        QCOMPARE(fileLines(AddressListFile(f.paths).dataFile()), (QStringList{a, b}));

        w.ListBox1->clear();
        w.show();
        QCOMPARE(w.ListBox1->count(), 2);
        QCOMPARE(w.ListBox1->item(1)->text(), b);
        w.reject();
    }

    // Enter fetches a picture address and lists the address unless the list holds it in any letter case.
    void enterAddress_data() {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("fetched");
        const QString pic = server_.url(QStringLiteral("/files/pic.jpg"));
        QString shouted = pic;
        shouted.replace(QStringLiteral("/files/pic.jpg"), QStringLiteral("/files/PIC.JPG"));
        QString upperScheme = pic;
        upperScheme.replace(QStringLiteral("http://"), QStringLiteral("HTTP://"));
        const QString song = QStringLiteral("http://127.0.0.1:1/tune.mp3");
        QTest::newRow("empty list") << QStringList() << pic << QStringList{pic} << true;
        QTest::newRow("listed in other letters")
            << QStringList{shouted} << upperScheme << QStringList{shouted} << true;
        QTest::newRow("new beside others") << QStringList{song} << pic << QStringList{song, pic} << true;
        QTest::newRow("media: listed, not fetched") << QStringList() << song << QStringList{song} << false;
        QTest::newRow("media already listed")
            << QStringList{song.toUpper()} << song << QStringList{song.toUpper()} << false;
    }
    void enterAddress() {
        QFETCH(QStringList, listed);
        QFETCH(QString, typed);
        QFETCH(QStringList, after);
        QFETCH(bool, fetched);
        Fixture f;
        AddressListFile(f.paths).write(listed);
        GetUrlWindow& w = *f.window;
        w.show();
        QSignalSpy shown(&w, &GetUrlWindow::pictureShown);
        w.CMBURL->setEditText(typed);
        QTest::keyClick(w.CMBURL->lineEdit(), Qt::Key_Return);
        QStringList items;
        for (int i = 0; i < w.ListBox1->count(); ++i) {
            items.append(w.ListBox1->item(i)->text());
        }
        QCOMPARE(items, after);
        QCOMPARE(w.fetcher().busy(), fetched);
        if (fetched) {
            QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 30000);
            QCOMPARE(w.shownAddress(), typed);
            QCOMPARE(w.picture().size(), QSize(320, 240));
        }
        QVERIFY(f.prompter.warnings.isEmpty());
        w.CloseBtn->click();
        QCOMPARE(fileLines(AddressListFile(f.paths).dataFile()), after);
    }

    // Minimised and restored, the window has not been closed: the addresses added stay, and they reach
    // the file when it is closed.
    void restoredKeepsTheList() {
        Fixture f;
        const QString a = QStringLiteral("http://127.0.0.1:1/a.mp3");
        const QString b = QStringLiteral("http://127.0.0.1:1/b.mp3");
        AddressListFile(f.paths).write({a});
        GetUrlWindow& w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.CMBURL->setEditText(b);
        QTest::keyClick(w.CMBURL->lineEdit(), Qt::Key_Return);
        QCOMPARE(w.ListBox1->count(), 2);
        f.session.CANCEL_FLG = false;
        w.showMinimized();
        QTRY_VERIFY(w.isMinimized());
        w.showNormal();
        QTRY_VERIFY(!w.isMinimized());
        QCoreApplication::processEvents();
        QCOMPARE(w.ListBox1->count(), 2);
        QCOMPARE(w.ListBox1->item(1)->text(), b);
        QCOMPARE(w.FloatAnimation1->state(), QAbstractAnimation::Running);
        w.CloseBtn->click();
        QCOMPARE(fileLines(AddressListFile(f.paths).dataFile()), (QStringList{a, b}));
    }

    // A click fetches onto the cube and shows the address; a fetch that fails says why and keeps the
    // picture the cube had.
    void fetchOntoCube() {
        Fixture f;
        const QString good = server_.url(QStringLiteral("/files/pic.jpg"));
        const QString bad = server_.url(QStringLiteral("/files/page.jpg"));
        AddressListFile(f.paths).write({good, bad});
        GetUrlWindow& w = *f.window;
        w.show();
        QSignalSpy shown(&w, &GetUrlWindow::pictureShown);
        QSignalSpy failed(&w, &GetUrlWindow::fetchFailed);
        w.ListBox1Click(); // nothing selected yet: the first address
        QCOMPARE(w.Label2->text(), good);
        QCOMPARE(w.CMBURL->currentText(), good);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 30000);
        QCOMPARE(w.picture().size(), QSize(320, 240));
        QCOMPARE(w.Image1.size(), QSize(320, 240));
        QCOMPARE(w.Viewport3D1->texture().size(), QSize(320, 240));
        QCOMPARE(w.shownAddress(), good);

        w.ListBox1->setCurrentRow(1);
        w.ListBox1Click();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
        QCOMPARE(f.prompter.warnings.size(), 1);
        QVERIFY2(f.prompter.warnings.first().contains(QStringLiteral("it is not a picture")),
                 qPrintable(f.prompter.warnings.first()));
        QCOMPARE(w.picture().size(), QSize(320, 240));
        QCOMPARE(w.shownAddress(), good);

        // A media address is not fetched.
        w.CMBURL->setEditText(QStringLiteral("http://127.0.0.1:1/tune.mp3"));
        QTest::keyClick(w.CMBURL->lineEdit(), Qt::Key_Return);
        QVERIFY(!w.fetcher().busy());
        w.reject();
    }

    // Offscreen there is no OpenGL: the cube is a flat picture that narrows as it turns, never a crash.
    void flatCubeWithoutOpenGL() {
        Fixture f;
        GetUrlWindow& w = *f.window;
        w.resize(900, 600);
        w.show();
        QVERIFY(!w.Viewport3D1->usesOpenGL());
        w.FloatAnimation1->stop();
        w.Viewport3D1->setTexture(quarters(400, 400));
        w.ColorPanel1->setColor(QColor(0, 160, 0));
        QCOMPARE(w.Viewport3D1->background(), QColor(0, 160, 0));
        w.Viewport3D1->setAngle(0);
        QImage view = w.Viewport3D1->grabView();
        const QPoint centre(view.width() / 2, view.height() / 2);
        QCOMPARE(view.pixelColor(2, 2), QColor(0, 160, 0));
        const QColor upperLeft = view.pixelColor(centre - QPoint(20, 20));
        QVERIFY2(upperLeft.blue() > 150 && upperLeft.red() < 80, qPrintable(upperLeft.name()));
        const QColor lowerRight = view.pixelColor(centre + QPoint(20, 20));
        QVERIFY2(lowerRight.red() > 150, qPrintable(lowerRight.name()));
        // At a quarter turn the face is edge-on: the background shows where it was.
        w.Viewport3D1->setAngle(90);
        view = w.Viewport3D1->grabView();
        QCOMPARE(view.pixelColor(centre + QPoint(20, 20)), QColor(0, 160, 0));
        w.reject();
    }

    // 0 to 359 degrees in 8 seconds, easing out, then back the same way, and again.
    void turnForthAndBack() {
        FakeAnimationDriver driver;
        driver.install();
        Fixture f;
        GetUrlWindow& w = *f.window;
        w.show();
        QCoreApplication::processEvents();
        driver.advanceBy(0);
        // The animation may have started a few real milliseconds before the driver took over: steps
        // are taken from where it stands.
        const int started = w.FloatAnimation1->currentTime();
        QVERIFY(started < 200);
        const QList<std::pair<int, double>> steps = {{200, 359 * forthAndBackAt(200)},
                                                     {4000, 359 * 0.96875},
                                                     {8000, 359},
                                                     {12000, 359 * 0.96875},
                                                     {15000, 359 * forthAndBackAt(1000)},
                                                     {16000, 0},
                                                     {24000, 359}};
        int now = started;
        for (const auto& [at, angle] : steps) {
            driver.advanceBy(at - now);
            now = at;
            QVERIFY2(std::abs(w.Viewport3D1->angle() - angle) < 0.5,
                     qPrintable(
                         QStringLiteral("%1 ms: %2, not %3").arg(at).arg(w.Viewport3D1->angle()).arg(angle)));
        }
        w.reject();
        driver.uninstall();
    }

    // Select through the toolbar's "Internet": a picture goes to the editor once it has arrived, a
    // failed fetch leaves the editor alone, a media address plays in the player.
    void selectIntoMainWindow() {
        QTemporaryDir root;
        FakeFileDialogs dialogs;
        FakePrompter prompter;
        MainWindow main(pathsFor(root.path()), &dialogs, &prompter);
        main.show();
        GetUrlWindow* w = main.getUrlWindow();
        QVERIFY(w);
        auto* share = main.findChild<QToolButton*>(QStringLiteral("ShareBtn"));
        QVERIFY(share);
        const QString picture = server_.url(QStringLiteral("/files/pic.jpg?size=full"));
        const auto runShare = [&](std::function<void()> inWindow) {
            QTimer::singleShot(0, w, [inWindow] { inWindow(); });
            share->click();
        };

        // A failed fetch: the window stays open with the reason, the editor keeps its picture.
        const QImage before = main.editTab()->Image1->picture();
        runShare([&] {
            w->CMBURL->setEditText(server_.url(QStringLiteral("/files/page.jpg")));
            w->SelectBtn->click();
            QTRY_COMPARE_WITH_TIMEOUT(prompter.warnings.size(), 1, 30000);
            QVERIFY(w->isVisible());
            w->CloseBtn->click();
        });
        QVERIFY(!w->isVisible());
        QCOMPARE(main.editTab()->Image1->picture(), before);
        QVERIFY(!main.session().CANCEL_FLG);

        // A picture address not yet on the cube is fetched first; its own picture goes over, into every
        // copy the editor keeps, even when another picture was open before.
        const QString earlier = root.filePath(QStringLiteral("earlier.png"));
        QVERIFY(quarters(50, 60).save(earlier));
        main.session().HLDPATH = earlier;
        runShare([&] {
            w->CMBURL->setEditText(picture);
            w->SelectBtn->click();
            QVERIFY(w->isVisible()); // still fetching
        });
        QCOMPARE(main.editTab()->Image1->picture().size(), QSize(320, 240));
        const QImage received = w->picture();
        for (const QImage* copy :
             {&main.editSession().Image1, &main.editSession().Image2, &main.editSession().Image3}) {
            QCOMPARE(*copy, received);
        }
        QCOMPARE(main.session().CURRENT_PATH, QStringLiteral("pic.jpg"));
        QCOMPARE(main.activeTab(), MainTab::Edit);

        // A media address: the player opens it (aside) and the MultiMedia tab shows.
        QTemporaryDir clipFolder;
        const QString clip = clipFolder.filePath(QStringLiteral("clip.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=160x120:rate=10"), QStringLiteral("-t"),
                      QStringLiteral("2"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        QVERIFY(QFile::copy(clip, pictures_.filePath(QStringLiteral("clip.mp4"))));
        const QString media = server_.url(QStringLiteral("/files/clip.mp4"));
        runShare([&] {
            w->CMBURL->setEditText(media);
            w->SelectBtn->click();
        });
        QCOMPARE(main.activeTab(), MainTab::MultiMedia);
        MediaPlayer* player = main.mediaTab()->MediaPlayer2;
        QTRY_VERIFY_WITH_TIMEOUT(player->isOpen(), 30000);
        QCOMPARE(player->fileName(), media);
        QVERIFY(player->hasVideo());
        QCOMPARE(main.session().CURRENT_PATH, media);
        QCOMPARE(prompter.warnings.size(), 1);
        // Played again by Loop, the address opens aside as the first time did (the engine's own
        // synchronous open would have it open before Timer2Timer returns, without the network's bounds).
        main.mediaTab()->CHKLOOP->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() >= player->Duration() * 0.995, 30000);
        main.mediaTab()->Timer2Timer();
        QVERIFY(!player->isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(player->isOpen(), 30000);
        QCOMPARE(player->fileName(), media);
        QCOMPARE(prompter.warnings.size(), 1);
        main.mediaTab()->closePlayer();
    }

private:
    struct Fixture {
        QTemporaryDir root;
        AppPaths paths = pathsFor(root.path());
        Session session{paths};
        FakePrompter prompter;
        std::unique_ptr<GetUrlWindow> window =
            std::make_unique<GetUrlWindow>(paths, session, prompter, std::function<void()>());
    };

    QTemporaryDir pictures_;
    lumetra::test::WebPictureServer server_;
};

QTEST_MAIN(GetUrlWindowTest)
#include "tst_geturlwindow.moc"
