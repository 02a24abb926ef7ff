// The MultiMedia tab inside the real main window, on media that ffmpeg makes at test time. Without an
// audio device the player runs on the system clock, so every test passes with or without sound.
#include "Fakes.h"

#include "app/AppPaths.h"
#include "app/MainWindow.h"
#include "editor/EditTab.h"
#include "editor/PictureView.h"
#include "media/MediaPlayer.h"
#include "media/MediaTab.h"
#include "media/MediaView.h"
#include "organizer/AlbumTable.h"
#include "store/Table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace lumetra;

namespace {

bool ffmpeg(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                      arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QStringList lavfi(const QString& source) {
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
}

QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& textTag) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, AlbumTextTagRole).toString() == textTag) {
            return *it;
        }
    }
    return nullptr;
}

QImage rgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// A message box runs its own event loop, in which Timer2 goes on ticking: the hook stands for that.
class ModalPrompter : public FakePrompter {
public:
    std::function<void()> whileShown;
    void warn(const QString& text) override {
        FakePrompter::warn(text);
        if (whileShown) {
            whileShown();
        }
    }
};

class MediaTabTest : public QObject {
    Q_OBJECT

    QTemporaryDir media_; // made once: the files the player plays
    QTemporaryDir data_;  // the data folder, new for every test
    FakeFileDialogs dialogs_;
    ModalPrompter prompter_;
    std::unique_ptr<MainWindow> window_;
    MediaTab* tab_ = nullptr;
    QTimer* timer2_ = nullptr;

    QString media(const char* name) const { return media_.filePath(QString::fromLatin1(name)); }

    // The album table the window opens: a music list, a video list and a photo album. The music
    // files go in out of name order, and a photo-album entry carries the music list's name.
    void writeAlbums() {
        QVERIFY(QDir().mkpath(data_.filePath(QStringLiteral("Favorites"))));
        Table table(albumTableSchema());
        table.setFileName(data_.filePath(QStringLiteral("Favorites/Favorites.cds")));
        table.createEmpty();
        const auto add = [&](const char* type, const QString& name, const QString& link,
                             const QString& path) {
            table.append();
            table.setValue(QStringLiteral("RecordType"), QString::fromLatin1(type));
            table.setValue(QStringLiteral("Name"), name);
            table.setValue(QStringLiteral("Description"), QString(name + QStringLiteral(" Description")));
            table.setValue(QStringLiteral("LinkName"), link);
            table.setValue(QStringLiteral("Path"), path);
            table.setValue(QStringLiteral("LastUpdated"), QStringLiteral("20260101120000"));
            table.post();
        };
        const QString tunes = QStringLiteral("Tunes");
        add(" M", tunes, tunes, QString());
        add(" V", QStringLiteral("Clips"), QStringLiteral("Clips"), QString());
        add(" A", QStringLiteral("Pics"), QStringLiteral("Pics"), QString());
        add("DM", QStringLiteral("t3.wav"), tunes, media("t3.wav"));
        add("DM", QStringLiteral("t1.wav"), tunes, media("t1.wav"));
        add("DA", QStringLiteral("p1.png"), tunes, media("p1.png"));
        add("DM", QStringLiteral("t2.wav"), tunes, media("t2.wav"));
        add("DV", QStringLiteral("clip.mp4"), QStringLiteral("Clips"), media("clip.mp4"));
        for (const char* picture : {"p1.png", "p2.png", "p3.png"}) {
            add("DA", QString::fromLatin1(picture), QStringLiteral("Pics"), media(picture));
        }
    }

    int records() {
        Table table(albumTableSchema());
        table.setFileName(data_.filePath(QStringLiteral("Favorites/Favorites.cds")));
        table.open();
        return table.recordCount();
    }

    void doubleClick(const QString& textTag) {
        QTreeWidgetItem* item = findItem(tab_->TreeView3, textTag);
        QVERIFY2(item, qPrintable(textTag));
        tab_->TreeView3->setCurrentItem(item);
        tab_->TreeView3Click();
        tab_->TreeView3DblClick();
    }

    // The player jumps to the end of its file, as if it had played through.
    void playToEnd() {
        MediaPlayer* player = tab_->MediaPlayer2;
        player->setPosition(player->Duration());
        QVERIFY(player->Position() >= player->Duration() * 0.995);
    }

    QToolButton* toolButton(const char* name) {
        return window_->findChild<QToolButton*>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(media_.isValid());
        const QString tone = QStringLiteral("sine=frequency=%1:sample_rate=44100");
        // Long enough for the speed checks, small and slow enough to be made in a moment.
        QVERIFY(ffmpeg(lavfi(QStringLiteral("testsrc=size=64x48:rate=5")) +
                       QStringList{"-t", "60", "-pix_fmt", "yuv420p", media("long.mp4")}));
        QVERIFY(ffmpeg(lavfi(QStringLiteral("testsrc=size=320x240:rate=25")) + lavfi(tone.arg(440)) +
                       QStringList{"-t", "3", "-shortest", "-pix_fmt", "yuv420p", media("clip.mp4")}));
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(ffmpeg(lavfi(tone.arg(300 + 100 * i)) +
                           QStringList{"-t", "1", media_.filePath(QStringLiteral("t%1.wav").arg(i))}));
        }
        QFile bad(media("bad.mp4"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray(4096, 'x'));
        bad.close();
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < 3; ++i) {
            QImage picture(200, 150, QImage::Format_RGB32);
            picture.fill(colours[i]);
            QVERIFY(picture.save(media_.filePath(QStringLiteral("p%1.png").arg(i + 1))));
        }
    }

    void init() {
        QDir(data_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(data_.path()));
        writeAlbums();
        AppPaths paths;
        paths.rootPath = data_.path();
        paths.macAppPath = QStringLiteral(DATA_DIR);
        paths.stylePath = paths.macAppPath + QStringLiteral("Styles/");
        window_ = std::make_unique<MainWindow>(paths, &dialogs_, &prompter_);
        window_->resize(1100, 700);
        window_->show();
        window_->setActiveTab(MainTab::MultiMedia);
        tab_ = window_->findChild<MediaTab*>(QStringLiteral("TabMedia"));
        QVERIFY(tab_);
        // The tests run the clock ticks themselves.
        window_->findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
        timer2_ = window_->findChild<QTimer*>(QStringLiteral("Timer2"));
        QVERIFY(timer2_);
        timer2_->stop();
        prompter_.questions.clear();
        prompter_.warnings.clear();
        prompter_.answer = [](const QString&) { return true; };
        prompter_.whileShown = nullptr;
    }

    void cleanup() {
        window_.reset();
        tab_ = nullptr;
    }

    void startsWithItsControlsAndTimer2Running() {
        // A fresh window, timers untouched.
        cleanup();
        AppPaths paths;
        paths.rootPath = data_.path();
        paths.macAppPath = QStringLiteral(DATA_DIR);
        paths.stylePath = paths.macAppPath + QStringLiteral("Styles/");
        MainWindow window(paths, &dialogs_, &prompter_);
        auto* tab = window.findChild<MediaTab*>(QStringLiteral("TabMedia"));
        QVERIFY(tab);
        auto* timer2 = window.findChild<QTimer*>(QStringLiteral("Timer2"));
        QVERIFY(timer2->isActive());
        QCOMPARE(timer2->interval(), 3000);
        QVERIFY(tab->Image11->isHidden());
        QCOMPARE(tab->CMBTIME2->count(), 10);
        QCOMPARE(tab->CMBTIME2->itemText(9), QStringLiteral("30 Seconds"));
        QCOMPARE(tab->CMBTIME2->currentText(), QStringLiteral("5 Seconds"));
        QVERIFY(tab->ListBox12->count() > 0);
        QCOMPARE(tab->ListBox12->currentRow(), 0);
        QCOMPARE(tab->TreeView3->topLevelItemCount(), 2); // the two play lists, not the album
        QCOMPARE(tab->TrackBar11->orientation(), Qt::Vertical);
        QCOMPARE(tab->MediaPlayer2->Volume(), 1.0);
        // The transition's slider is there for the program, not for the user.
        window.show();
        window.setActiveTab(MainTab::MultiMedia);
        QVERIFY(tab->TrackBar12->isHidden());
        QCOMPARE(tab->TrackBar12->focusPolicy(), Qt::NoFocus);
    }

    void speedButtonsScaleThePositionSlider_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<double>("afterKeyRight"); // the position one slider step on from 12 s
        QTest::newRow("normal") << QString() << 60 << 13.0;
        QTest::newRow("half speed") << QStringLiteral("SlowBtn") << 120 << 12.5;
        QTest::newRow("double speed") << QStringLiteral("FastBtn") << 30 << 14.0;
    }

    void speedButtonsScaleThePositionSlider() {
        QFETCH(QString, button);
        QFETCH(int, maximum);
        QFETCH(double, afterKeyRight);
        MediaPlayer* player = tab_->MediaPlayer2;
        QVERIFY(tab_->playFile(media("long.mp4")));
        tab_->StopBtn->click();
        QCOMPARE(tab_->TrackBar10->maximum(), 60);
        player->setPosition(12);
        if (!button.isEmpty()) {
            tab_->findChild<QPushButton*>(button)->click();
        }
        QCOMPARE(tab_->TrackBar10->maximum(), maximum);
        QCOMPARE(player->Position(), 12.0);

        // The clock's own moves show the playing time and leave the player where it is.
        player->setPosition(13.4);
        tab_->updatePosition();
        QCOMPARE(tab_->TrackBar10->value(), qRound(13.4 * maximum / 60));
        QCOMPARE(player->Position(), 13.4);

        // A move by the user seeks.
        player->setPosition(12);
        tab_->updatePosition();
        QTest::keyClick(tab_->TrackBar10, Qt::Key_Right);
        QCOMPARE(player->Position(), afterKeyRight);

        // A new file plays at normal speed again.
        QVERIFY(tab_->playFile(media("long.mp4")));
        QCOMPARE(tab_->TrackBar10->maximum(), 60);
        QCOMPARE(player->speedFactor(), 1.0);
    }

    void volumeSliderHasFullVolumeOnTop() {
        tab_->TrackBar11->setValue(tab_->TrackBar11->minimum());
        QCOMPARE(tab_->MediaPlayer2->Volume(), 1.0);
        tab_->TrackBar11->setValue(tab_->TrackBar11->maximum());
        QCOMPARE(tab_->MediaPlayer2->Volume(), 0.0);
        tab_->TrackBar11->setValue((tab_->TrackBar11->maximum() - tab_->TrackBar11->minimum()) / 4);
        QCOMPARE(tab_->MediaPlayer2->Volume(), 0.75);
        // The slider's minimum is drawn at the top.
        QVERIFY(tab_->TrackBar11->invertedAppearance());
    }

    void captureSavesTheFrameOnScreen_data() {
        QTest::addColumn<bool>("unsavedEdits");
        QTest::newRow("editor clean: copied into it") << false;
        QTest::newRow("editor has edits: left alone") << true;
    }

    void captureSavesTheFrameOnScreen() {
        QFETCH(bool, unsavedEdits);
        const QImage editorBefore = window_->editTab()->Image1->picture();
        QVERIFY(tab_->playFile(media("clip.mp4")));
        QTRY_VERIFY(!tab_->MediaPlayerControl2->bitmap().isNull());
        tab_->StopBtn->click();
        window_->session().NEEDSAVE_FLG = unsavedEdits;
        const QImage onScreen = tab_->MediaPlayerControl2->bitmap();
        QCOMPARE(onScreen.size(), QSize(320, 240));
        tab_->CaptureBtn->click();

        const QImage saved(data_.filePath(QStringLiteral("a.bmp")));
        QVERIFY(!saved.isNull());
        QCOMPARE(rgb(saved), rgb(onScreen));
        QVERIFY(!tab_->Image11->isHidden());
        QCOMPARE(rgb(tab_->Image11->bitmap()), rgb(onScreen));
        const QImage editorAfter = window_->editTab()->Image1->picture();
        if (unsavedEdits) {
            QCOMPARE(editorAfter, editorBefore);
        } else {
            QCOMPARE(rgb(editorAfter), rgb(onScreen));
        }
        QVERIFY(prompter_.warnings.isEmpty());
    }

    void musicListPlaysInNameOrderAndLoopsWhenAsked_data() {
        QTest::addColumn<bool>("loop");
        QTest::addColumn<QStringList>("after"); // the file open after each end of file
        QTest::newRow("once") << false << QStringList{"t2.wav", "t3.wav", "t3.wav", "t3.wav"};
        QTest::newRow("loop") << true << QStringList{"t2.wav", "t3.wav", "t1.wav", "t2.wav"};
    }

    void musicListPlaysInNameOrderAndLoopsWhenAsked() {
        QFETCH(bool, loop);
        QFETCH(QStringList, after);
        tab_->CHKLOOP->setChecked(loop);
        doubleClick(QStringLiteral("Tunes"));
        QCOMPARE(tab_->MEDIA_ARR, (QStringList{media("t1.wav"), media("t2.wav"), media("t3.wav")}));
        QCOMPARE(window_->session().MEDIA_CTN, 2);
        QCOMPARE(tab_->MediaPlayer2->fileName(), media("t1.wav"));
        QVERIFY(tab_->MediaPlayerControl2->isHidden());
        QVERIFY(!tab_->Image11->isHidden());
        for (const QString& next : after) {
            playToEnd();
            tab_->Timer2Timer();
            QCOMPARE(tab_->MediaPlayer2->fileName(), media_.filePath(next));
            QCOMPARE(window_->windowTitle().endsWith(media_.filePath(next)), true);
        }
        QVERIFY(prompter_.warnings.isEmpty());
    }

    void singleFileWithLoopStartsAgain() {
        QVERIFY(tab_->playFile(media("t2.wav")));
        window_->session().CURRENT_PATH = media("p1.png"); // another tab opened a picture meanwhile
        playToEnd();
        tab_->Timer2Timer();
        QCOMPARE(tab_->MediaPlayer2->Position(), tab_->MediaPlayer2->Duration()); // no Loop: stays ended
        tab_->CHKLOOP->setChecked(true);
        tab_->Timer2Timer();
        QCOMPARE(tab_->MediaPlayer2->fileName(), media("t2.wav"));
        QVERIFY(tab_->MediaPlayer2->Position() < 0.9);
        QVERIFY(prompter_.warnings.isEmpty());
    }

    void albumShowStepsThroughThePicturesAndWraps() {
        tab_->CMBALBUMS->setCurrentIndex(tab_->CMBALBUMS->findText(QStringLiteral("Pics")));
        tab_->CMBTIME2->setCurrentIndex(0);
        QCOMPARE(timer2_->interval(), 5000);
        tab_->ListBox12->setCurrentItem(
            tab_->ListBox12->findItems(QStringLiteral("FadeTransition"), Qt::MatchExactly).value(0));
        QVERIFY(tab_->ListBox12->currentItem());
        tab_->TreeView3->setCurrentItem(findItem(tab_->TreeView3, QStringLiteral("Tunes")));
        tab_->ShowAlbumBtn->click();
        QVERIFY(prompter_.warnings.isEmpty());
        QVERIFY(tab_->PLAY_MLIST_FLG);
        QCOMPARE(tab_->CURR_ALBUM, QStringLiteral("Pics"));
        QCOMPARE(tab_->CURRTIME, QStringLiteral("3"));
        QCOMPARE(timer2_->interval(), 5000);
        QVERIFY(tab_->MediaPlayerControl2->isHidden());
        QVERIFY(!tab_->Image11->isHidden());
        QCOMPARE(tab_->MediaPlayer2->fileName(), media("t1.wav"));
        Session& session = window_->session();
        QCOMPARE(session.HLDPATH, media("p1.png"));

        // One picture a tick; the tick after the last finds the end and the next one starts over.
        const QStringList shown = {"p2.png", "p3.png", "p3.png", "p1.png", "p2.png"};
        for (const QString& picture : shown) {
            tab_->Timer2Timer();
            QCOMPARE(session.HLDPATH, media_.filePath(picture));
        }

        // Another part of the program moves the album table: the show starts over with the first picture.
        doubleClick(media("t3.wav"));
        QCOMPARE(tab_->MediaPlayer2->fileName(), media("t3.wav"));
        tab_->Timer2Timer();
        QCOMPARE(session.HLDPATH, media("p2.png"));
        tab_->Timer2Timer();
        QCOMPARE(session.HLDPATH, media("p1.png"));
        tab_->Timer2Timer();
        QCOMPARE(session.HLDPATH, media("p2.png"));

        // The transition runs from the picture before to this one (p1 to p2).
        const auto middle = [this] {
            const QImage& on = tab_->Image11->bitmap();
            return on.pixelColor(on.width() / 2, on.height() / 2);
        };
        tab_->TransitionAni2->stop();
        tab_->TrackBar12->setValue(50);
        QVERIFY(middle() != QColor(Qt::red) && middle() != QColor(Qt::green));
        tab_->TrackBar12->setValue(0);
        QCOMPARE(middle(), QColor(Qt::red));
        tab_->TrackBar12->setValue(100);
        QCOMPARE(middle(), QColor(Qt::green));

        // A transition the engine does not know leaves the picture as it is.
        tab_->CURRTRAN = QStringLiteral("NoSuchTransition");
        tab_->Timer2Timer();
        QCOMPARE(session.HLDPATH, media("p3.png"));
        tab_->TransitionAni2->stop();
        const QImage before = tab_->Image11->bitmap();
        tab_->TrackBar12->setValue(0);
        tab_->TrackBar12->setValue(100);
        QCOMPARE(tab_->Image11->bitmap(), before);

        // The picture time decides the interval: two seconds more than chosen.
        for (const auto& [item, interval] : {std::pair{3, 8000}, std::pair{7, 12000}, std::pair{9, 32000}}) {
            tab_->CMBTIME2->setCurrentIndex(item);
            QCOMPARE(timer2_->interval(), interval);
        }
    }

    void showNeedsAlbumListAndAStoppedPlayer_data() {
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("selected"); // text tag of the TreeView3 item, empty for none
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("notice");
        const QString tunes = QStringLiteral("Tunes");
        QTest::newRow("no album") << QString() << tunes << false
                                  << QStringLiteral("Please Select a Photo Album to View");
        QTest::newRow("no list") << QStringLiteral("Pics") << QString() << false
                                 << QStringLiteral("Please Select a Music or Video Play List to View");
        QTest::newRow("a file, not a list")
            << QStringLiteral("Pics") << media("t2.wav") << false
            << QStringLiteral("Please Select a Music or Video Play List to View");
        QTest::newRow("player playing")
            << QStringLiteral("Pics") << tunes << true
            << QStringLiteral("Please Stop Video Player before starting Slide Show.");
    }

    void showNeedsAlbumListAndAStoppedPlayer() {
        QFETCH(QString, album);
        QFETCH(QString, selected);
        QFETCH(bool, playing);
        QFETCH(QString, notice);
        if (playing) {
            QVERIFY(tab_->playFile(media("long.mp4")));
        }
        tab_->CMBALBUMS->setCurrentIndex(tab_->CMBALBUMS->findText(album));
        tab_->TreeView3->setCurrentItem(selected.isEmpty() ? nullptr : findItem(tab_->TreeView3, selected));
        const QString before = tab_->MediaPlayer2->fileName();
        tab_->ShowAlbumBtn->click();
        QCOMPARE(prompter_.warnings, QStringList{notice});
        QVERIFY(!tab_->PLAY_MLIST_FLG);
        QVERIFY(tab_->Image11->isHidden());
        QCOMPARE(tab_->MediaPlayer2->fileName(), before);
    }

    void deleteAsksAboutTheFileAndItsList() {
        QTreeWidgetItem* item = findItem(tab_->TreeView3, media("t2.wav"));
        QVERIFY(item);
        tab_->TreeView3->setCurrentItem(item);
        prompter_.answer = [](const QString&) { return false; };
        toolButton("DeleteBtn")->click();
        QCOMPARE(prompter_.questions,
                 QStringList{
                     QStringLiteral("Do you want to Delete this Video - t2.wav from Video List - Tunes ?")});
        const int all = records();
        prompter_.answer = [](const QString&) { return true; };
        toolButton("DeleteBtn")->click();
        QCOMPARE(records(), all - 1);
        QVERIFY(!findItem(tab_->TreeView3, media("t2.wav")));
        QVERIFY(findItem(tab_->TreeView3, media("t1.wav")));

        // A list is not deleted from here.
        prompter_.questions.clear();
        tab_->TreeView3->setCurrentItem(findItem(tab_->TreeView3, QStringLiteral("Tunes")));
        toolButton("DeleteBtn")->click();
        QVERIFY(prompter_.questions.isEmpty());
        QCOMPARE(records(), all - 1);
    }

    void favoriteAndSaveAddThePlayingFileToTheList_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("added");
        QTest::newRow("Favorite, yes") << QStringLiteral("FavoriteBtn") << true << false << true;
        QTest::newRow("Favorite, no") << QStringLiteral("FavoriteBtn") << false << false << false;
        QTest::newRow("Save while playing") << QStringLiteral("SaveBtn") << true << false << true;
        QTest::newRow("Save while paused") << QStringLiteral("SaveBtn") << true << true << false;
    }

    void favoriteAndSaveAddThePlayingFileToTheList() {
        QFETCH(QString, button);
        QFETCH(bool, answer);
        QFETCH(bool, paused);
        QFETCH(bool, added);
        QVERIFY(tab_->playFile(media("long.mp4")));
        if (paused) {
            tab_->StopBtn->click();
        }
        tab_->TreeView3->setCurrentItem(findItem(tab_->TreeView3, QStringLiteral("Clips")));
        tab_->TreeView3Click();
        prompter_.answer = [answer](const QString&) { return answer; };
        const int all = records();
        toolButton(qPrintable(button))->click();
        if (button == QLatin1String("FavoriteBtn")) {
            QCOMPARE(prompter_.questions,
                     QStringList{QStringLiteral("Do you want to Add this Media File to - Favorites.cds ?")});
        }
        QCOMPARE(records(), all + (added ? 1 : 0));
        QTreeWidgetItem* entry = findItem(tab_->TreeView3, media("long.mp4"));
        QCOMPARE(entry != nullptr, added);
        if (entry) {
            QCOMPARE(entry->parent()->data(0, AlbumTextTagRole).toString(), QStringLiteral("Clips"));
        }
    }

    void unplayableFileIsReportedAndTheListGoesOn() {
        // Two files from the toolbar's Open become the play list.
        dialogs_.answers = {QStringList{media("bad.mp4"), media("t1.wav")}};
        toolButton("TOpenBtn")->click();
        QCOMPARE(prompter_.warnings.size(), 1);
        QVERIFY(prompter_.warnings.first().startsWith(QStringLiteral("Could not play ") + media("bad.mp4") +
                                                      QStringLiteral(": ")));
        QVERIFY(!tab_->MediaPlayer2->isOpen());
        tab_->Timer2Timer();
        QCOMPARE(tab_->MediaPlayer2->fileName(), media("t1.wav"));
        QVERIFY(tab_->MediaPlayer2->Playing());
        QCOMPARE(window_->session().CURRENT_PATH, media("t1.wav"));

        // One file alone: the message, and the next good file plays.
        dialogs_.answers = {QStringList{media("bad.mp4")}};
        toolButton("TOpenBtn")->click();
        QCOMPARE(prompter_.warnings.size(), 2);
        dialogs_.answers = {QStringList{media("clip.mp4")}};
        toolButton("TOpenBtn")->click();
        QCOMPARE(prompter_.warnings.size(), 2);
        QVERIFY(tab_->MediaPlayer2->Playing());
        QCOMPARE(window_->windowTitle(), QStringLiteral("Lumetra 8 for Linux - ") + media("clip.mp4"));
        QCOMPARE(window_->session().MEDIA_CTN, 0);
    }

    void ticksWaitWhileAMessageIsShown() {
        QFile::copy(media("bad.mp4"), media("bad2.mp4"));
        tab_->openFiles({media("t1.wav"), media("bad.mp4"), media("bad2.mp4"), media("t2.wav")});
        prompter_.whileShown = [this] { tab_->Timer2Timer(); };
        playToEnd();
        tab_->Timer2Timer();
        QCOMPARE(prompter_.warnings.size(), 1);
        QCOMPARE(tab_->MPLAY_CTN, 1);
        tab_->Timer2Timer();
        QCOMPARE(prompter_.warnings.size(), 2);
        tab_->Timer2Timer();
        QCOMPARE(tab_->MediaPlayer2->fileName(), media("t2.wav"));
    }

    void closingTheWindowClosesAPlayingFile() {
        QVERIFY(tab_->playFile(media("clip.mp4")));
        window_->close();
        QVERIFY(!tab_->MediaPlayer2->isOpen());
    }
};

QTEST_MAIN(MediaTabTest)
#include "tst_mediatab.moc"
