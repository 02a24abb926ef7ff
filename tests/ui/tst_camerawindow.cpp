// The camera capture window running from real frame sources (a looping clip, frames pushed into a
// video sink, the system camera where there is none), with real files and the dialogs answered here.
#include "CameraFrames.h"
#include "Fakes.h"
#include "WindowPaths.h"

#include "app/AppPaths.h"
#include "app/HelpWindow.h"
#include "app/MainWindow.h"
#include "app/MessageWindow.h"
#include "app/Session.h"
#include "browser/ThumbnailsTab.h"
#include "devices/CameraWindow.h"
#include "devices/FileFrameSource.h"
#include "devices/QtCameraSource.h"
#include "devices/VideoSinkSource.h"
#include "editor/EditTab.h"
#include "editor/PictureView.h"
#include "filetypes/DialogFilters.h"
#include "sharing/FittedPicture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMediaDevices>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace lumetra;

namespace {

// The fixed time behind the snapshot names expected below: 13 December 2025, 09:45:12 gives
// CAM13122025094512.jpg.
const QDateTime NOON(QDate(2025, 12, 13), QTime(9, 45, 12));

// A sink-fed source whose camera can fail while running, as an unplugged one does.
class FailingSource : public VideoSinkSource {
public:
    using VideoSinkSource::fail;
};

// A picture of one colour without transparency, so a single pixel tells which picture is being
// looked at.
QImage solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The mean difference per colour channel, from 0 for equal pictures to 255, taken from every third
// pixel of every third row. Pictures of different sizes count as wholly different. Both have to
// hold pixels, as the sum is divided by the number of samples.
double difference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size()) {
        return 255;
    }
    double sum = 0;
    for (int row = 0; row < x.height(); row += 3) {
        for (int column = 0; column < x.width(); column += 3) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // Rounding up gives the number of columns and rows visited: 640 x 480 has 214 x 160 samples,
    // each with three channels.
    return sum / (3.0 * ((x.width() + 2) / 3) * ((x.height() + 2) / 3));
}

} // namespace

// Drives a CameraWindow through its buttons and checks what it shows, saves and signals. init()
// builds a new window for each test around a session on a temporary folder, with file dialogs and
// questions answered by fakes, and with the editor's picture and the time read from members the
// test can change. Frames come from the clip through runClip() or are pushed in one at a time
// through feedSink() and push().
class CameraWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir clipDir_;
    // Made once for all tests, in a folder that lasts as long as the test object.
    QString clip_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<CameraWindow> window_;
    FakeFileDialogs dialogs_;
    FakePrompter prompter_;
    // The window asks for this picture through a callback, so a test can change it between two
    // showings.
    QImage editorPicture_;
    // Stands still unless a test moves it, so snapshots in one test fall in the same second and
    // need a number to tell their names apart.
    QDateTime now_;

    // Ends in a slash, so that tests can append a file name directly.
    QString pictures() const { return session_->SAVETOTRAN_FOLDER; }

    // A window on the looping clip, shown and running, with two snapshots taken in one second.
    FileFrameSource* runClip() {
        auto source = std::make_unique<FileFrameSource>(clip_);
        // Taken before the move; from then on the window owns the source and this pointer only
        // borrows it.
        FileFrameSource* raw = source.get();
        window_->setFrameSource(std::move(source));
        window_->show();
        window_->StrtStpBtn->click();
        return raw;
    }
    // Takes the snapshots at least several frames apart, so that the moving clip gives two
    // different pictures. The long limits allow for a slow start of the decoder. A check that
    // fails here marks the test as failed but returns only from this helper.
    void snapTwo() {
        QTRY_VERIFY_WITH_TIMEOUT(window_->framesShown() > 3, 15000);
        window_->AddThmbBtn->click();
        QTRY_VERIFY_WITH_TIMEOUT(window_->framesShown() > 10, 15000);
        window_->AddThmbBtn->click();
        QCOMPARE(window_->snapshotCount(), 2);
    }
    // Makes a FailingSource even though it returns the base type; cameraFailsWhileRunning() casts
    // back to it. The formats are set first, so that the window finds them when it is given the
    // source.
    VideoSinkSource* feedSink(const QList<CaptureFormat>& formats = {}) {
        auto source = std::make_unique<FailingSource>();
        VideoSinkSource* raw = source.get();
        raw->setFormats(formats);
        window_->setFrameSource(std::move(source));
        return raw;
    }
    void push(VideoSinkSource* source, const QImage& picture) {
        // The count is read before the frame is sent and then waited on until it rises, so on
        // return the view has taken the frame. The camera must be on, else the wait runs out and
        // the check fails.
        const quint64 before = window_->framesShown();
        source->videoSink()->setVideoFrame(camera_frames::makeFrame(picture, QVideoFrameFormat::Format_NV12));
        QTRY_VERIFY(window_->framesShown() > before);
    }

private Q_SLOTS:
    void initTestCase() {
        // Keeps number and date formats the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        clip_ = clipDir_.filePath(QStringLiteral("cam.mp4"));
        // A failure here makes Qt Test skip all the tests, as most of them could not tell why they
        // had no frames.
        QVERIFY(camera_frames::makeCameraClip(clip_));
    }

    // Builds everything anew, so no answer, recorded question or file carries over from the test
    // before. The session has to exist before the window, which works on it by reference.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        AppPaths paths;
        paths.rootPath = dir_->path();
        session_ = std::make_unique<Session>(paths);
        // The slash at the end matters: pictures() is joined to file names as it stands.
        session_->SAVETOTRAN_FOLDER = dir_->filePath(QStringLiteral("Pictures")) + u'/';
        QDir().mkpath(session_->SAVETOTRAN_FOLDER);
        dialogs_ = FakeFileDialogs();
        prompter_ = FakePrompter();
        editorPicture_ = solid(QSize(300, 200), QColor(10, 200, 30));
        now_ = NOON;
        // The callback reads the member each time it is called and does not keep the picture of
        // this moment.
        window_ =
            std::make_unique<CameraWindow>(*session_, dialogs_, prompter_, [this] { return editorPicture_; });
        window_->setClock([this] { return now_; });
        window_->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }

    // The window goes first because it uses the session and the fakes by reference: init()
    // replaces the session before it makes a new window, and the fakes are declared after window_
    // and so would be destroyed before it.
    void cleanup() { window_.reset(); }

    void controlsCarryTheirNamesCaptionsAndHints_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::newRow("start") << "StrtStpBtn"
                               << "Start Camera"
                               << "Start Camera";
        QTest::newRow("thumbnail") << "AddThmbBtn"
                                   << "ThumbNail"
                                   << "Take Snap Shot";
        QTest::newRow("save") << "SaveBtn"
                              << "Save"
                              << "Permanently Save Edits to Photo";
        QTest::newRow("save all") << "SaveAllBtn"
                                  << "Save All"
                                  << "Permanently Save Edits to Photo";
        QTest::newRow("select") << "SelctBtn"
                                << "Select"
                                << "Select Photo here to Edit";
        QTest::newRow("help") << "HelpBtn"
                              << "Help"
                              << "";
    }
    void controlsCarryTheirNamesCaptionsAndHints() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        auto* button = window_->findChild<QPushButton*>(name);
        // Ends the test here when no button has that object name, before the pointer is used.
        QVERIFY(button);
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->toolTip(), hint);
    }

    void windowLayout() {
        QCOMPARE(window_->objectName(), QStringLiteral("TCameraWin1"));
        QCOMPARE(window_->windowTitle(), QStringLiteral("Camera Capture Window"));
        QCOMPARE(window_->CMBRES->toolTip(), QStringLiteral("Select Resolutions"));
        window_->show();
        // Sizes are final only once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QCOMPARE(window_->size(), QSize(826, 593));
        QCOMPARE(window_->Image1->width(), 433);
        QCOMPARE(window_->Splitter1->handleWidth(), 8);
        QCOMPARE(window_->StatusBar1->height(), 28);
        QVERIFY(window_->StatusBar1->isAncestorOf(window_->Label1));
        QVERIFY(!window_->SaveBtn->isEnabled()); // no snapshot yet
        // The list holds two columns of entries.
        window_->AddCameraThumb(editorPicture_, QStringLiteral("a.jpg"));
        window_->AddCameraThumb(editorPicture_, QStringLiteral("b.jpg"));
        // Lets the list place its new entries before their positions are read.
        QCoreApplication::processEvents();
        const QRect first = window_->ListBox1->visualItemRect(window_->ListBox1->item(0));
        const QRect second = window_->ListBox1->visualItemRect(window_->ListBox1->item(1));
        // The same top edge means that the two entries share a row, and the next check that the
        // second one fits without scrolling sideways.
        QCOMPARE(second.top(), first.top());
        QVERIFY(second.right() <= window_->ListBox1->viewport()->width());
        QCOMPARE(first.height(), 102);
    }

    // The clip plays in Image1 as a live camera would; snapshots land in both lists under fresh names.
    void runsFromAVideoFile() {
        // Connected before the first snapshot, so that neither signal is missed.
        QSignalSpy added(window_.get(), &CameraWindow::thumbnailAdded);
        window_->show();
        QCOMPARE(window_->Image1->picture(), editorPicture_); // the editor's picture until frames come
        runClip();
        QCOMPARE(window_->StrtStpBtn->text(), QStringLiteral("Stop Camera"));
        // The clip offers a single format, listed as width, height and frame rate.
        QCOMPARE(window_->CMBRES->count(), 1);
        QCOMPARE(window_->CMBRES->itemText(0), QStringLiteral("640 x 480 x 30"));
        QCOMPARE(window_->CMBRES->currentIndex(), 0);
        snapTwo();
        QCOMPARE(window_->Image1->picture().size(), QSize(640, 480));
        // The name is made of day, month, year and time. The second snapshot falls in the same
        // second on the fixed clock and gets "-2" before the extension.
        QCOMPARE(window_->snapshotName(0), QStringLiteral("CAM13122025094512.jpg"));
        QCOMPARE(window_->snapshotName(1), QStringLiteral("CAM13122025094512-2.jpg"));
        QCOMPARE(window_->WKTHMBNAME, window_->snapshotName(1));
        QCOMPARE(window_->snapshotPicture(0).size(), QSize(640, 480));
        // The clip moves: the two snapshots differ.
        QVERIFY(difference(window_->snapshotPicture(0), window_->snapshotPicture(1)) > 0.5);
        QVERIFY(window_->SaveBtn->isEnabled());
        QCOMPARE(added.size(), 2);
        // The signal carries the picture as argument 0 and the name as argument 1.
        QCOMPARE(added.at(1).at(1).toString(), QStringLiteral("CAM13122025094512-2.jpg"));
        QCOMPARE(added.at(1).at(0).value<QImage>(), window_->snapshotPicture(1));
        // Each entry: an 85 x 85 picture of the snapshot and its name.
        QWidget* entry = window_->ListBox1->itemWidget(window_->ListBox1->item(0));
        auto* thumb = entry->findChild<QLabel*>(QStringLiteral("Thumb"));
        auto* caption = entry->findChild<QLabel*>(QStringLiteral("Caption"));
        QCOMPARE(thumb->size(), QSize(85, 85));
        // The width is the tighter limit: 85 * 480 / 640 = 63.75, cut to 63.
        QCOMPARE(thumb->pixmap().size(), QSize(85, 63)); // 640 x 480 kept in proportion
        QCOMPARE(caption->text(), QStringLiteral("CAM13122025094512.jpg"));
        QCOMPARE(caption->height(), 25);
        // The whole name fits, with nothing cut off.
        QVERIFY(caption->width() >= caption->fontMetrics().horizontalAdvance(caption->text()));

        window_->StrtStpBtn->click();
        QCOMPARE(window_->StrtStpBtn->text(), QStringLiteral("Start Camera"));
        // Frames already on their way may still arrive, so the count is read only after a pause. A
        // clip still running at 30 frames a second would add about 12 in the next 400 ms.
        QTest::qWait(200);
        const quint64 stopped = window_->framesShown();
        QTest::qWait(400);
        QCOMPARE(window_->framesShown(), stopped);
    }

    // Every showing starts from the editor's picture as it is then, an empty one included, whatever the
    // view held before.
    void showTakesTheEditorsPictureEachTime_data() {
        QTest::addColumn<QImage>("later");
        QTest::newRow("another picture") << solid(QSize(120, 90), QColor(200, 10, 10));
        QTest::newRow("no picture") << QImage();
    }
    void showTakesTheEditorsPictureEachTime() {
        QFETCH(QImage, later);
        VideoSinkSource* source = feedSink();
        window_->show();
        QCOMPARE(window_->Image1->picture(), editorPicture_);
        window_->StrtStpBtn->click();
        // Puts another picture into the view, so that the check below cannot pass on what was left
        // from the first showing.
        push(source, solid(QSize(64, 48), Qt::blue));
        window_->StrtStpBtn->click();
        window_->hide();
        editorPicture_ = later;
        window_->show();
        QCOMPARE(window_->Image1->picture(), later);
        QCOMPARE(window_->Image1->picture().isNull(), later.isNull());
    }

    // A snapshot taken before any picture is shown is an entry without a picture: in both lists, never
    // written as a file, and it does not keep Save All from writing the others.
    void snapshotOfAnEmptyView() {
        QSignalSpy added(window_.get(), &CameraWindow::thumbnailAdded);
        QSignalSpy edit(window_.get(), &CameraWindow::editRequested);
        // With no picture in the editor and no frame yet, the view has nothing to show.
        editorPicture_ = QImage();
        window_->show();
        QVERIFY(window_->Image1->picture().isNull());
        window_->AddThmbBtn->click();
        // The empty snapshot counts and is named like any other.
        QCOMPARE(window_->snapshotCount(), 1);
        QCOMPARE(window_->snapshotName(0), QStringLiteral("CAM13122025094512.jpg"));
        QVERIFY(window_->snapshotPicture(0).isNull());
        QVERIFY(window_->SaveBtn->isEnabled());
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.first().at(1).toString(), QStringLiteral("CAM13122025094512.jpg"));
        QWidget* entry = window_->ListBox1->itemWidget(window_->ListBox1->item(0));
        QVERIFY(entry->findChild<QLabel*>(QStringLiteral("Thumb"))->pixmap().isNull());
        QCOMPARE(entry->findChild<QLabel*>(QStringLiteral("Caption"))->text(),
                 QStringLiteral("CAM13122025094512.jpg"));

        window_->SelctBtn->click(); // nothing to hand to the editor
        QCOMPARE(edit.size(), 0);

        // Save works on the selected entry, so one has to be chosen first.
        window_->ListBox1->setCurrentRow(0);
        const QString single = pictures() + QStringLiteral("empty.jpg");
        // One dialog, answered with one path.
        dialogs_.answers = {{single}};
        window_->SaveBtn->click();
        // An empty picture gives one warning, no message of success and no file.
        QCOMPARE(prompter_.warnings.size(), 1);
        QVERIFY(!window_->Label1->text().contains(QStringLiteral("Successfully Saved")));
        QVERIFY(!QFile::exists(single));

        window_->AddCameraThumb(solid(QSize(64, 48), Qt::red), QStringLiteral("shown.jpg"));
        const QString folder = dir_->filePath(QStringLiteral("all")) + u'/';
        QDir().mkpath(folder);
        // Only the folder of this answer counts; the name in it is not used for any file.
        dialogs_.answers = {{folder + QStringLiteral("any name")}};
        prompter_.warnings.clear();
        window_->SaveAllBtn->click();
        // The whole folder is compared, so neither the empty snapshot nor the typed name may have
        // left a file.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("shown.jpg")});
        // JPEG loses a little, hence a limit of 3 out of 255 and not equality.
        QVERIFY(difference(QImage(folder + QStringLiteral("shown.jpg")), window_->snapshotPicture(1)) < 3);
        // The warning names the entry that was left out, so the user knows which one was not
        // written.
        QCOMPARE(prompter_.warnings.size(), 1);
        QVERIFY2(prompter_.warnings.first().contains(QStringLiteral("CAM13122025094512.jpg")),
                 qPrintable(prompter_.warnings.first()));
        QCOMPARE(window_->snapshotCount(), 2);
    }

    // Frames pushed into the sink from another thread reach Image1, converted.
    void sinkFedFramesReachTheView() {
        VideoSinkSource* source = feedSink();
        window_->show();
        window_->StrtStpBtn->click();
        QCOMPARE(window_->StrtStpBtn->text(), QStringLiteral("Stop Camera"));
        std::thread feeder([source] {
            source->videoSink()->setVideoFrame(camera_frames::makeFrame(
                solid(QSize(1280, 720), QColor(200, 40, 40)), QVideoFrameFormat::Format_NV12));
        });
        // The other thread has ended before the checks begin; the event loop of this thread then
        // brings the frame to the view.
        feeder.join();
        QTRY_COMPARE(window_->Image1->picture().size(), QSize(1280, 720));
        const QRgb seen = window_->Image1->picture().pixel(100, 100);
        // NV12 stores brightness and colour apart in whole steps, so a colour can come back
        // slightly changed.
        QVERIFY2(std::abs(qRed(seen) - 200) <= 3 && std::abs(qGreen(seen) - 40) <= 3,
                 qPrintable(QColor(seen).name()));
    }

    // FormShow lists the formats, chooses the first; a change keeps the camera on or off.
    void captureSettings() {
        VideoSinkSource* source =
            feedSink({{QSize(1920, 1080), 29.97f}, {QSize(1280, 720), 30.0f}, {QSize(640, 480), 7.5f}});
        window_->show();
        QCOMPARE(window_->CMBRES->count(), 3);
        // The rate is written without needless zeros: 29.97 stays, 30.0 becomes 30 and 7.5 stays.
        QCOMPARE(window_->CMBRES->itemText(0), QStringLiteral("1920 x 1080 x 29.97"));
        QCOMPARE(window_->CMBRES->itemText(2), QStringLiteral("640 x 480 x 7.5"));
        QCOMPARE(window_->CMBRES->currentIndex(), 0);
        QCOMPARE(source->chosenFormat(), 0);

        window_->CMBRES->setCurrentIndex(2);
        // The handler is called directly, so the result does not hang on when the combo box sends
        // its signals.
        window_->CMBRESChange();
        QCOMPARE(source->chosenFormat(), 2);
        QVERIFY(!source->isActive()); // off stays off

        window_->StrtStpBtn->click();
        window_->CMBRES->setCurrentIndex(1);
        window_->CMBRESChange();
        QCOMPARE(source->chosenFormat(), 1);
        QVERIFY(source->isActive()); // on stays on
        QCOMPARE(window_->StrtStpBtn->text(), QStringLiteral("Stop Camera"));
        // Shows that frames still reach the view after the change of format.
        push(source, solid(QSize(64, 48), Qt::blue));

        window_->CMBRES->setCurrentIndex(-1); // none chosen: nothing changes
        window_->CMBRESChange();
        // The index -1 must not reach the source, which keeps format 1 and stays on.
        QCOMPARE(source->chosenFormat(), 1);
        QVERIFY(source->isActive());
    }

    void startWithoutACamera() {
        // On a machine with a camera the start would succeed, so the test can say nothing there.
        if (!QMediaDevices::videoInputs().isEmpty()) {
            QSKIP("this machine has a camera");
        }
        window_->setFrameSource(std::make_unique<QtCameraSource>());
        window_->show();
        QCOMPARE(window_->CMBRES->count(), 0);
        window_->StrtStpBtn->click();
        // The failed start leaves the button as it was, and the reason is given twice: in the
        // status bar and as a warning.
        QCOMPARE(window_->StrtStpBtn->text(), QStringLiteral("Start Camera"));
        QCOMPARE(window_->Label1->text(), QStringLiteral("No camera found"));
        QCOMPARE(prompter_.warnings, QStringList{QStringLiteral("No camera found")});
        // The editor's picture stays; a snapshot of it is still a snapshot.
        QCOMPARE(window_->Image1->picture(), editorPicture_);
    }

    void cameraFailsWhileRunning() {
        // The cast holds because feedSink() makes a FailingSource.
        auto* source = static_cast<FailingSource*>(feedSink());
        window_->show();
        window_->StrtStpBtn->click();
        push(source, solid(QSize(64, 48), Qt::red));
        // The window reacts within this call, so the checks that follow need no waiting.
        source->fail(QStringLiteral("The camera was disconnected"));
        QCOMPARE(window_->StrtStpBtn->text(), QStringLiteral("Start Camera"));
        QCOMPARE(prompter_.warnings, QStringList{QStringLiteral("The camera was disconnected")});
        QVERIFY(!source->isActive());
        // Start again works once the camera is back.
        window_->StrtStpBtn->click();
        QCOMPARE(window_->StrtStpBtn->text(), QStringLiteral("Stop Camera"));
        push(source, solid(QSize(64, 48), Qt::green));
    }

    void saveOneSnapshot() {
        runClip();
        snapTwo();
        // The second entry is taken, so that a save of the first one by mistake would be noticed.
        window_->ListBox1->setCurrentRow(1);
        const QString target = pictures() + QStringLiteral("kept.jpg");
        dialogs_.answers = {{target}};
        window_->SaveBtn->click();
        QCOMPARE(dialogs_.requests.size(), 1);
        const FileDialogRequest& asked = dialogs_.requests.first();
        QCOMPARE(asked.title, QStringLiteral("Save Photo in ThumbNail to a Folder"));
        QCOMPARE(asked.nameFilters, toQtNameFilters(PICTURE_DIALOG_FILTER));
        QCOMPARE(asked.nameFilters.at(asked.filterIndex),
                 toQtNameFilters(PICTURE_DIALOG_FILTER).at(2)); // Jpg
        // The dialog starts in the pictures folder with the snapshot's own name filled in.
        QCOMPARE(asked.initialPath, pictures() + QStringLiteral("CAM13122025094512-2.jpg"));
        QCOMPARE(asked.defaultSuffix, QStringLiteral("jpg"));
        QCOMPARE(window_->Label1->text(), QStringLiteral("kept.jpg Successfully Saved."));
        QImageReader reader(target);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage back = reader.read();
        QVERIFY(difference(back, window_->snapshotPicture(1)) < 3);
        // Both snapshots show the same scene, so the file has to be nearer to the chosen one than
        // to the other.
        QVERIFY(difference(back, window_->snapshotPicture(0)) >
                difference(back, window_->snapshotPicture(1)));
        QCOMPARE(window_->snapshotCount(), 2); // the list is unchanged
        QVERIFY(prompter_.warnings.isEmpty());
    }

    void saveNeedsASelectedSnapshot() {
        window_->show();
        // The button is off while the list is empty; it is switched on here and the handler called
        // directly to test the handler's own check.
        window_->SaveBtn->setEnabled(true);
        window_->SaveBtnClick(); // empty list
        window_->AddCameraThumb(editorPicture_, QStringLiteral("x.jpg"));
        window_->ListBox1->setCurrentRow(0);
        // In a Qt list the current entry and the selected one are separate, and Save has to go by
        // the selection. With both calls turned away, no dialog has been opened.
        window_->ListBox1->clearSelection(); // the entry is current, yet not selected
        QCOMPARE(window_->ListBox1->currentRow(), 0);
        window_->SaveBtnClick();
        QVERIFY(dialogs_.requests.isEmpty());
    }

    // Types Qt cannot write, and places that cannot be written, are told as such, never as saved.
    void saveFailuresAreTold_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("warningHas");
        QTest::newRow("wmf") << "shot.wmf"
                             << ".wmf";
        QTest::newRow("missing folder") << "no/such/folder/shot.jpg"
                                        << "shot.jpg";
    }
    void saveFailuresAreTold() {
        QFETCH(QString, relative);
        QFETCH(QString, warningHas);
        window_->show();
        window_->AddCameraThumb(editorPicture_, QStringLiteral("x.jpg"));
        window_->ListBox1->setCurrentRow(0);
        // The relative path is joined to the pictures folder. The dialog's answer is accepted in
        // both rows, so the failure comes from the writing itself.
        const QString target = pictures() + relative;
        dialogs_.answers = {{target}};
        window_->SaveBtn->click();
        // Exactly one warning, which names the type or the file that failed.
        QCOMPARE(prompter_.warnings.size(), 1);
        QVERIFY2(prompter_.warnings.first().contains(warningHas), qPrintable(prompter_.warnings.first()));
        QVERIFY(!window_->Label1->text().contains(QStringLiteral("Successfully Saved")));
        QVERIFY(!QFile::exists(target));
    }

    // Save All writes every snapshot under its own name into the chosen folder, whatever name was
    // typed; files already there are replaced only when the user says so.
    void saveAll_data() {
        QTest::addColumn<int>("answer"); // to the question about the file already there; -1: none asked
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("firstReplaced");
        QTest::addColumn<bool>("secondWritten");
        // The answers are positions in the list of choices: 0 replaces the file, 1 keeps it and
        // still writes the other snapshot, 2 stops before anything is written.
        QTest::newRow("nothing there") << -1 << false << true << true;
        QTest::newRow("replace") << 0 << true << true << true;
        QTest::newRow("keep them") << 1 << true << false << true;
        QTest::newRow("cancel") << 2 << true << false << false;
    }
    void saveAll() {
        QFETCH(int, answer);
        QFETCH(bool, existing);
        QFETCH(bool, firstReplaced);
        QFETCH(bool, secondWritten);
        runClip();
        snapTwo();
        const QString folder = dir_->filePath(QStringLiteral("chosen")) + u'/';
        QDir().mkpath(folder);
        const QString first = folder + window_->snapshotName(0);
        const QString second = folder + window_->snapshotName(1);
        // Known bytes in place of a picture, so that a replaced file is recognised by its content.
        const QByteArray old = "an earlier snapshot";
        if (existing) {
            // The file closes at the end of this block, so its bytes are on disk before Save All
            // looks at the folder.
            QFile file(first);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        QStringList asked;
        // The rule refers to local variables, which is sound because it is only called during the
        // click below, and init() puts in a new prompter for the next test.
        prompter_.choose = [&](const QString& text, const QStringList&) {
            asked.append(text);
            return answer;
        };
        dialogs_.answers = {{folder + QStringLiteral("typed name.png")}};
        window_->SaveAllBtn->click();
        const FileDialogRequest& request = dialogs_.requests.first();
        QCOMPARE(request.title, QStringLiteral("Save All Photos in ThumbNails to Selected Folder"));
        QCOMPARE(request.initialPath, pictures() + QStringLiteral("any name"));
        QCOMPARE(request.nameFilters, toQtNameFilters(PICTURE_DIALOG_FILTER));
        QCOMPARE(request.filterIndex, 2); // the third filter, Jpg
        // One question is asked when a file is in the way and none otherwise, however many
        // snapshots there are.
        QCOMPARE(asked.size(), answer < 0 ? 0 : 1);
        if (!asked.isEmpty()) {
            // Only the name already taken is mentioned. The check can tell the two apart because
            // "CAM13122025094512-2.jpg" does not contain "CAM13122025094512.jpg", nor the other
            // way round.
            QVERIFY(asked.first().contains(window_->snapshotName(0)));
            QVERIFY(!asked.first().contains(window_->snapshotName(1)));
        }
        QFile firstFile(first);
        // The first file exists in all four cases, either written now or left from before. With
        // "cancel" it still holds the old bytes, so the comparison gives false, as the row
        // expects.
        QVERIFY(firstFile.open(QIODevice::ReadOnly));
        QCOMPARE(firstFile.readAll() != old, firstReplaced);
        QCOMPARE(QFile::exists(second), secondWritten);
        if (firstReplaced) {
            QVERIFY(difference(QImage(first), window_->snapshotPicture(0)) < 3);
        }
        if (secondWritten) {
            QVERIFY(difference(QImage(second), window_->snapshotPicture(1)) < 3);
        }
        // The typed name, with its png ending, is never used for a file.
        QVERIFY(!QFile::exists(folder + QStringLiteral("typed name.png")));
        QCOMPARE(window_->snapshotCount(), 2);
    }

    void saveAllCancelledWritesNothing() {
        window_->show();
        window_->AddCameraThumb(editorPicture_, QStringLiteral("x.jpg"));
        // An answer without files means Cancel.
        dialogs_.answers = {{}};
        window_->SaveAllBtn->click();
        QCOMPARE(dialogs_.requests.size(), 1);
        QVERIFY(QDir(pictures()).entryList(QDir::Files).isEmpty());
    }

    void selectHandsTheLivePicture() {
        QSignalSpy edit(window_.get(), &CameraWindow::editRequested);
        VideoSinkSource* source = feedSink();
        window_->show();
        window_->StrtStpBtn->click();
        push(source, solid(QSize(64, 48), QColor(200, 40, 40)));
        window_->SelctBtn->click();
        QCOMPARE(edit.size(), 0); // no snapshot yet: nothing happens, though a picture is shown
        window_->AddThmbBtn->click();
        // A frame of another size, so that the live view (96 x 64) and the snapshot (64 x 48)
        // cannot be mixed up.
        push(source, solid(QSize(96, 64), QColor(40, 40, 200)));
        window_->SelctBtn->click();
        QCOMPARE(edit.size(), 1);
        const QImage handed = edit.first().at(0).value<QImage>();
        QCOMPARE(handed.size(), QSize(96, 64)); // the live view, not the snapshot
        // The picture handed over gets a new name of its own: the snapshot has already used the
        // plain one for this second.
        QCOMPARE(edit.first().at(1).toString(), QStringLiteral("CAM13122025094512-2.jpg"));
    }

    void helpSetsTheFlag() {
        QSignalSpy help(window_.get(), &CameraWindow::helpRequested);
        window_->HelpBtn->click();
        // The flag stays set here because no help window is there to read it; mainWindowCamera()
        // covers that part.
        QVERIFY(session_->FRMCAM_FLG);
        QCOMPARE(help.size(), 1);
    }

    // In the main window: the Camera button shows the one window; Select puts the live picture into
    // the editor under the bare snapshot name and leaves the tab alone; snapshots reach the ThumbNails list.
    void mainWindowCamera() {
        // This test uses the main window's own camera window, so the one made by init() is
        // dropped. The folder and the local fakes are declared before the main window and
        // therefore outlive it.
        window_.reset();
        QTemporaryDir root;
        FakeFileDialogs dialogs;
        FakePrompter prompter;
        MainWindow main(pathsFor(root.path()), &dialogs, &prompter);
        main.show();
        CameraWindow* camera = main.cameraWindow();
        QVERIFY(camera);
        QVERIFY(!camera->isModal());
        auto source = std::make_unique<VideoSinkSource>();
        VideoSinkSource* raw = source.get();
        // Set before the button is clicked, to show that opening the window does not put a system
        // camera in its place.
        camera->setFrameSource(std::move(source));
        auto* cameraButton = main.findChild<QToolButton*>(QStringLiteral("CameraBtn"));
        QCOMPARE(cameraButton->text(), QStringLiteral("Camera"));
        QCOMPARE(cameraButton->toolTip(), QStringLiteral("Take Photo on Device Camera"));
        cameraButton->click();
        QVERIFY(camera->isVisible());
        QCOMPARE(camera->frameSource(), raw); // a source given before stays
        // A second click must show the same window again and not make another.
        main.findChild<QToolButton*>(QStringLiteral("CameraBtn"))->click();
        QCOMPARE(main.findChildren<CameraWindow*>().size(), 1);
        // Remembered for the comparison after Select, which must not switch tabs.
        const MainTab tab = main.activeTab();

        camera->StrtStpBtn->click();
        raw->videoSink()->setVideoFrame(camera_frames::makeFrame(solid(QSize(120, 80), QColor(200, 40, 40)),
                                                                 QVideoFrameFormat::Format_NV12));
        // The main window's camera is not the one push() watches, so the arrival of the frame is
        // seen by its size.
        QTRY_COMPARE(camera->Image1->picture().size(), QSize(120, 80));
        const int thumbnails = main.thumbnailsTab()->ListBox7->count();
        camera->AddThmbBtn->click();
        QCOMPARE(main.thumbnailsTab()->ListBox7->count(), thumbnails + 1);
        // An edited picture in the editor: the user is offered to save it first (and declines here).
        main.editTab()->openImage(solid(QSize(50, 40), Qt::green),
                                  root.filePath(QStringLiteral("edited.jpg")));
        // Marks the picture as changed by hand, which is what makes Select ask about saving.
        main.session().NEEDSAVE_FLG = true;
        QString asked;
        // Queued before the click because the question is modal: click() does not return until it
        // is answered. The timer fires inside the dialog's own event loop, notes the text and
        // presses Cancel. If another window or none is up, the text stays empty and the check
        // after the click fails.
        QTimer::singleShot(0, &main, [&asked] {
            if (auto* message = qobject_cast<MessageWindow*>(QApplication::activeModalWidget())) {
                asked = message->Label1->text();
                message->CancelBtn->click();
            }
        });
        camera->SelctBtn->click();
        QVERIFY2(asked.startsWith(QStringLiteral("Do you want to Save Changes")), qPrintable(asked));
        // Declining must not write the edited picture.
        QVERIFY(!QFile::exists(root.filePath(QStringLiteral("edited.jpg"))));
        // The editor now holds the live frame and no longer the 50 x 40 picture.
        QCOMPARE(main.editTab()->Image1->picture().size(), QSize(120, 80));
        QCOMPARE(main.session().CURRENT_PATH, camera->WKTHMBNAME);
        // A bare name without a folder, as the picture is not yet a file.
        QVERIFY(!main.session().CURRENT_PATH.contains(u'/'));
        QVERIFY(main.session().CURRENT_PATH.startsWith(QStringLiteral("CAM")));
        QCOMPARE(main.activeTab(), tab);
        camera->StrtStpBtn->click();

        camera->HelpBtn->click();
        auto* help = main.findChild<HelpWindow*>();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QVERIFY(!main.session().FRMCAM_FLG); // read and cleared by the help window
    }
};

QTEST_MAIN(CameraWindowTest)
#include "tst_camerawindow.moc"
