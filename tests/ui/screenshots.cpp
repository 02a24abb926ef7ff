// Writes a picture of the main window on each tab and of the Options, help and quick-start windows
// into the folder given, for a person to look at: ui_screenshots OUT_DIR (run under xvfb-run).
#include "CameraFrames.h"
#include "FakeMailClient.h"
#include "Fakes.h"

#include "app/HelpWindow.h"
#include "app/MainWindow.h"
#include "app/OptionsWindow.h"
#include "app/QuickStartWindow.h"
#include "browser/ThumbnailsTab.h"
#include "devices/CameraWindow.h"
#include "devices/PrintWindow.h"
#include "devices/VideoSinkSource.h"
#include "editor/EditTab.h"
#include "editor/FiltersPanel.h"
#include "media/MediaTab.h"
#include "organizer/AlbumTable.h"
#include "sharing/GetUrlWindow.h"
#include "sharing/MailPanel.h"
#include "sharing/MailSetupWindow.h"
#include "store/Table.h"

#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;

// Takes up to three arguments: the output folder (the current one if absent), a style name (the
// session's own if absent) and the name of a filter to show on the Edit tab (Contrast if absent).
// The steps share one main window, so each leaves it in a state the next can start from.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString style = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(out);
    // Photos, albums, cache and film are all made in this folder, which is removed at the end of
    // the run.
    QTemporaryDir data;
    AppPaths paths;
    paths.rootPath = data.path();
    // DATA_DIR has to end in a slash, since the folder names are joined to it directly.
    paths.macAppPath = QStringLiteral(DATA_DIR);
    paths.stylePath = paths.macAppPath + QStringLiteral("Styles/");
    paths.bmpPath = paths.macAppPath + QStringLiteral("Bmps/");
    // A folder of photos and two albums made of them.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(data.filePath(QStringLiteral("cache"))));
    const QString photos = data.filePath(QStringLiteral("photos"));
    QDir().mkpath(photos);
    QDir().mkpath(data.filePath(QStringLiteral("Favorites")));
    {
        // The inner block ends the table's life before the main window is built over the same data
        // folder.
        Table albums(albumTableSchema());
        albums.setFileName(data.filePath(QStringLiteral("Favorites/Favorites.cds")));
        albums.createEmpty();
        // Adds one record: the values are set between append() and post(), so a new field belongs
        // between those two calls.
        const auto add = [&](const QString& type, const QString& name, const QString& link,
                             const QString& path) {
            albums.append();
            albums.setValue(QStringLiteral("RecordType"), type);
            albums.setValue(QStringLiteral("Name"), name);
            albums.setValue(QStringLiteral("LinkName"), link);
            albums.setValue(QStringLiteral("Path"), path);
            albums.setValue(QStringLiteral("Description"), QString(name + QStringLiteral(" Description")));
            albums.setValue(QStringLiteral("LastUpdated"), QStringLiteral("20261214101500"));
            albums.post();
        };
        // The link ties the records together: Garden's link names Summer Holiday, and each photo's
        // link below names the album it is in. Albums have no path.
        add(QStringLiteral(" A"), QStringLiteral("Summer Holiday"), QStringLiteral("Summer Holiday"),
            QString());
        add(QStringLiteral(" A"), QStringLiteral("Garden"), QStringLiteral("Summer Holiday"), QString());
        for (int i = 0; i < 14; ++i) {
            QImage image(800, 600, QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient sky(0, 0, 0, 600);
            // The hue turns by 25 degrees per photo so that the thumbnails can be told apart.
            // Photo 13 has 325 at the top and (325 + 60) % 360 = 25 at the bottom.
            sky.setColorAt(0, QColor::fromHsv((i * 25) % 360, 120, 230));
            sky.setColorAt(1, QColor::fromHsv((i * 25 + 60) % 360, 90, 120));
            painter.fillRect(image.rect(), sky);
            painter.setBrush(QColor::fromHsv((i * 47) % 360, 200, 240));
            // The disc moves 35 pixels right per photo, from 150 to 605, and with its radius of 90
            // stays inside the 800 pixels.
            painter.drawEllipse(QPoint(150 + 35 * i, 200), 90, 90);
            // Drawing has to be finished before the image is saved.
            painter.end();
            const QString path = photos + QStringLiteral("/IMG_%1.jpg").arg(1000 + i);
            image.save(path, "JPEG", 85);
            // Odd numbers go to Garden and even ones to Summer Holiday, seven photos each.
            add(QStringLiteral("DA"), QStringLiteral("IMG_%1.jpg").arg(1000 + i),
                i % 2 ? QStringLiteral("Garden") : QStringLiteral("Summer Holiday"), path);
        }
    }
    FakeFileDialogs dialogs;
    FakePrompter prompter;
    MainWindow window(paths, &dialogs, &prompter);
    // The folder is set first because the scan takes no argument and goes by the session.
    window.session().SETFOLDER = photos;
    window.thumbnailsTab()->ScanThumbFolder();
    // Set before the window is first shown, so that every picture is taken with it.
    if (!style.isEmpty()) {
        window.session().STYLE_NAME = style;
    }
    window.resize(1200, 720);
    window.show();
    // Runs the event loop, so that the shown windows are laid out and painted before they are
    // grabbed. The later waits serve the same end.
    QTest::qWait(300);
    window.quickStartWindow()->grab().save(out + QStringLiteral("/quickstart.png"));
    window.quickStartWindow()->close();
    // A photo-like picture in the editor with a filter chosen, for the Edit tab's picture.
    QImage photo(1600, 1000, QImage::Format_RGB32);
    {
        QPainter painter(&photo);
        // The gradient ends at 600 while the picture is 1000 high; below that the last colour goes
        // on.
        QLinearGradient sky(0, 0, 0, 600);
        sky.setColorAt(0, QColor(70, 130, 200));
        sky.setColorAt(1, QColor(230, 190, 140));
        painter.fillRect(photo.rect(), sky);
        painter.setBrush(QColor(250, 220, 90));
        painter.drawEllipse(QPoint(1150, 260), 110, 110);
        painter.setBrush(QColor(40, 90, 50));
        painter.drawPolygon(QPolygon({QPoint(0, 1000), QPoint(0, 650), QPoint(500, 420), QPoint(900, 700),
                                      QPoint(1300, 480), QPoint(1600, 640), QPoint(1600, 1000)}));
    }
    photo.save(data.filePath(QStringLiteral("photo.png")));
    window.setActiveTab(MainTab::Edit);
    window.editTab()->openPicture(data.filePath(QStringLiteral("photo.png")));
    const QString filter = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("Contrast");
    FiltersPanel* filters = window.editTab()->filters;
    // Goes through the rows of ListBox1, calling the click handler by hand for each, and looks for
    // the filter in ListBox2 after every step. Entries there start with two spaces, so "Contrast"
    // is searched as "  Contrast". A name found nowhere leaves the last row chosen with no filter
    // clicked, and the run goes on.
    for (int i = 0; i < filters->ListBox1->count(); ++i) {
        filters->ListBox1->setCurrentRow(i);
        filters->ListBox1Click();
        const QList<QListWidgetItem*> found =
            filters->ListBox2->findItems(QStringLiteral("  ") + filter, Qt::MatchExactly);
        if (!found.isEmpty()) {
            filters->ListBox2->setCurrentItem(found.first());
            filters->ListBox2Click();
            break;
        }
    }
    QTest::qWait(1500); // the parameter rows fade in

    // A film playing on the MultiMedia tab (made with the ffmpeg tool when it is there).
    const QString movie = data.filePath(QStringLiteral("movie.mp4"));
    // Blocks until the tool has ended. It writes four seconds of a moving test pattern with a
    // tone; without the tool there is no file and the film is left out.
    QProcess::execute(QStringLiteral("ffmpeg"),
                      {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-f",
                       "lavfi", "-i", "sine=frequency=440", "-t", "4", "-shortest", "-pix_fmt", "yuv420p",
                       movie});
    if (QFile::exists(movie)) {
        window.findChild<MediaTab*>()->PlayMediaFile(movie);
        QTest::qWait(1500);
    }

    // The mail panel with a listed mailbox and a message shown, from a client that answers from memory.
    FakeMailClient mailbox;
    for (int n = 1; n <= 12; ++n) {
        mailbox.mailbox.append(FakeMailClient::message(n));
    }
    // Index 10 is the eleventh message, the one made with n = 11.
    mailbox.mailbox[10].attachments = {
        {QStringLiteral("beach.jpg"), QStringLiteral("image/jpeg"), "x", {}},
        {QStringLiteral("notes.pdf"), QStringLiteral("application/pdf"), "x", {}}};
    auto* mail = window.findChild<MailPanel*>();
    // The client is set before the receive button is clicked, so that the list comes from memory
    // and the account below needs no server.
    mail->setMailClient(&mailbox);
    mail->setAccountNames({QStringLiteral("Home"), QStringLiteral("Work")}, QStringLiteral("Home"));
    window.session().activeMailAccount = {QStringLiteral("Home"),
                                          QStringLiteral("localhost"),
                                          995,
                                          QStringLiteral("me"),
                                          QStringLiteral("pw"),
                                          QStringLiteral("localhost"),
                                          465,
                                          QStringLiteral("me"),
                                          QStringLiteral("pw"),
                                          1};
    mail->MRecvBtnClick();
    QTest::qWait(100);
    // Rows count from 0, so this is the tenth.
    mail->StringGrid4->selectRow(9);
    QTest::qWait(100);

    // The names stand in the order of MainTab's values, because one index serves both: tab 3 is
    // saved as tab-3-slideshow.png. A new tab needs a name here and a higher count in the loop.
    const char* names[] = {"thumbnails", "edit",       "organize",   "slideshow",
                           "batch",      "multimedia", "cloud-email"};
    for (int tab = 0; tab < 7; ++tab) {
        window.setActiveTab(static_cast<MainTab>(tab));
        QTest::qWait(100);
        window.grab().save(out + QStringLiteral("/tab-%1-%2.png").arg(tab).arg(QLatin1String(names[tab])));
    }
    // A narrow window: the toolbar's last buttons go behind its extension, the pages scroll.
    const QSize wide = window.size();
    window.setActiveTab(MainTab::ThumbNails);
    window.resize(520, wide.height());
    QTest::qWait(200);
    window.grab().save(out + QStringLiteral("/narrow-thumbnails.png"));
    window.resize(wide);
    QTest::qWait(100);
    // The Edit tab's tools, one picture a sub-tab.
    window.setActiveTab(MainTab::Edit);
    QTabWidget* tools = window.editTab()->TabControl2;
    // Starts at 1, so the first sub-tab gets no picture of its own here. The files are named after
    // the captions in lower case.
    for (int sub = 1; sub < tools->count(); ++sub) {
        tools->setCurrentIndex(sub);
        QTest::qWait(100);
        window.grab().save(out + QStringLiteral("/edit-%1.png").arg(tools->tabText(sub).toLower()));
    }
    tools->setCurrentIndex(0);
    window.THelpBtnClick();
    QTest::qWait(100);
    window.helpWindow()->grab().save(out + QStringLiteral("/help.png"));
    OptionsWindow* options = window.optionsWindow();
    options->show();
    // The pages' object names go into the file names, so renaming a widget renames its picture.
    for (QWidget* tab : {options->TabOptions, options->TabStyles, options->TabEMail, options->TabBackup}) {
        options->TabControl1->setCurrentWidget(tab);
        QTest::qWait(100);
        options->grab().save(out + QStringLiteral("/options-%1.png").arg(tab->objectName()));
    }
    options->close();
    MailSetupWindow* setup = window.mailSetupWindow();
    setup->present();
    for (QWidget* tab : {setup->TabPOP, setup->TabSMTP}) {
        setup->TabControl1->setCurrentWidget(tab);
        QTest::qWait(100);
        setup->grab().save(out + QStringLiteral("/mailsetup-%1.png").arg(tab->objectName()));
    }
    setup->close();
    // Makes the Edit tab, where the photo was opened, the current one before printing is asked
    // for.
    window.setActiveTab(MainTab::Edit);
    window.PrintBtnClick();
    PrintWindow* print = window.printWindow();
    for (QWidget* tab : {print->TabItem1, print->TabItem2, print->TabItem3}) {
        print->TabControl1->setCurrentWidget(tab);
        QTest::qWait(300);
        print->grab().save(out + QStringLiteral("/print-%1.png").arg(tab->objectName()));
    }
    print->close();
    // The web fetch window with its stock picture on the turning cube.
    GetUrlWindow* web = window.getUrlWindow();
    web->show();
    // Gives the picture time to load and the cube time to turn.
    QTest::qWait(1500);
    web->grab().save(out + QStringLiteral("/geturl.png"));
    web->close();
    // The camera window with a live picture pushed into its sink and three snapshots.
    CameraWindow* camera = window.cameraWindow();
    auto feed = std::make_unique<VideoSinkSource>();
    // The plain pointer is taken before the move, after which feed is empty and the window owns
    // the source.
    VideoSinkSource* sink = feed.get();
    camera->setFrameSource(std::move(feed));
    camera->show();
    // The camera has to be on before frames are pushed.
    camera->StrtStpBtn->click();
    for (int shot = 0; shot < 3; ++shot) {
        // scaled() returns a new image, so photo stays as it was for the next round. The shape is
        // not kept: 1600 x 1000 is squeezed to 1280 x 720.
        QImage live = photo.scaled(1280, 720).convertToFormat(QImage::Format_RGB32);
        // The unnamed painter ends with this statement, so the drawing is complete before the
        // frame is made. The block stands at x = 100, 400 and 700, which makes the three snapshots
        // differ.
        QPainter(&live).fillRect(QRect(100 + 300 * shot, 500, 160, 120), QColor(250, 220, 60));
        sink->videoSink()->setVideoFrame(camera_frames::makeFrame(live, QVideoFrameFormat::Format_NV12));
        // The frame reaches the view through the event loop; without the wait the snapshot could
        // show the picture before it.
        QTest::qWait(150);
        camera->AddThmbBtn->click();
    }
    camera->ListBox1->setCurrentRow(1);
    QTest::qWait(100);
    camera->grab().save(out + QStringLiteral("/camera.png"));
    camera->StrtStpBtn->click();
    camera->close();
    window.close();
    return 0;
}
