// Two copies of the program on one machine, each with its own data folder and its own LAN service on
// loopback: they list each other, pair after both users compared the code, and send a photo, an album
// and a slide show through the toolbar's "Send".
#include "Fakes.h"
#include "ShowFixture.h"
#include "WindowPaths.h"
#include "app/AppPaths.h"
#include "app/MainWindow.h"
#include "app/OptionsWindow.h"
#include "editor/EditTab.h"
#include "lan/TlsLanService.h"
#include "organizer/AlbumStore.h"
#include "sharing/MemorySecretStore.h"
#include "sharing/ReceivedPhotosWindow.h"
#include "slideshow/SlideShowStore.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUdpSocket>

using namespace lumetra;

namespace {

// Binding to port 0 makes the system choose an unused port. The socket closes on return, which
// leaves the number for the LAN service to bind later.
quint16 freeUdpPort() {
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

// One copy: its folder, its answers to questions, its keyring and its window.
struct Copy {
    // Members are destroyed in reverse order: the window goes first, then the secrets, prompter
    // and dialogs it was given by pointer, and the folder is deleted last. Keep the window as the
    // last member.
    QTemporaryDir root;
    FakeFileDialogs dialogs;
    FakePrompter prompter;
    MemorySecretStore secrets;
    // Picked at construction, so two copies can be told each other's port before either service
    // runs.
    quint16 udpPort = freeUdpPort();
    std::unique_ptr<MainWindow> window;

    void start(const QString& user, quint16 peerUdpPort) {
        window = std::make_unique<MainWindow>(pathsFor(root.path()), &dialogs, &prompter);
        // The user name is set before the LAN starts, because it becomes part of the text the
        // other copy lists, as in "PictoriaApp1:Carl".
        window->session().LOCAL_USER = user;
        window->show();
        lan::TlsLanService::Config config;
        config.dataFolder = root.path();
        // The service gets a plain pointer, so the secrets have to outlive the window that takes
        // the service.
        config.secrets = &secrets;
        config.udpPort = udpPort;
        config.listenAddresses = {QHostAddress(QHostAddress::LocalHost)};
        // Both copies share the loopback address, so only the port tells them apart. Discovery is
        // aimed at the peer's port alone.
        config.discoveryTargets = {{QHostAddress(QHostAddress::LocalHost), peerUdpPort}};
        config.discoverySubnets = {QNetworkAddressEntry()};
        config.discoverySubnets.first().setIp(QHostAddress(QHostAddress::LocalHost));
        config.discoverySubnets.first().setPrefixLength(8);
        window->startLan(std::make_unique<lan::TlsLanService>(config));
    }
    QComboBox* users() const { return window->optionsWindow()->CMBUSERS; }
    QToolButton* send() const { return window->findChild<QToolButton*>(QStringLiteral("SendPictBtn")); }
    QString file(const QString& name) const { return root.filePath(name); }
};

// The file suffix selects the image format. The single red pixel at (3, 5) lets a receiver check
// the content and not just the size, and the path is returned so that the call can be nested.
QString writePhoto(const QString& path, QColor color) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(color);
    picture.setPixelColor(3, 5, Qt::red);
    picture.save(path);
    return path;
}

} // namespace

// Each test builds its own copies, so no state passes from one test to the next. Both windows live
// in this one process, and the QTRY waits keep the event loop running that the two of them need to
// answer each other.
class MainWindowLanTest : public QObject {
    Q_OBJECT

    // Ann and Carl, started and listing each other.
    void startPair(Copy& ann, Copy& carl) {
        ann.start(QStringLiteral("Ann"), carl.udpPort);
        carl.start(QStringLiteral("Carl"), ann.udpPort);
        // The count must be exactly 1: a copy that listed itself beside its peer would show 2 and
        // run into the timeout.
        QTRY_COMPARE_WITH_TIMEOUT(ann.users()->count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(carl.users()->count(), 1, 20000);
    }

private Q_SLOTS:
    void copiesListEachOtherByProfileText() {
        Copy ann;
        Copy carl;
        startPair(ann, carl);
        const QRegularExpression carlText(QStringLiteral("^PictoriaApp1:Carl (\\d{1,3})$"));
        const QRegularExpressionMatch listed = carlText.match(ann.users()->itemText(0));
        QVERIFY2(listed.hasMatch(), qPrintable(ann.users()->itemText(0)));
        // The pattern alone would let through up to 999. An entry ending in 42 passes here, one
        // ending in 150 fails.
        QVERIFY(listed.captured(1).toInt() < 150);
        QVERIFY(carl.users()->itemText(0).startsWith(QStringLiteral("PictoriaApp1:Ann ")));
        QVERIFY(ann.send()->isEnabled());
        QVERIFY(!ann.users()->itemData(0).toString().isEmpty()); // the entry carries the fingerprint

        // Connect looks again: the list empties, Send is off, and the peer comes back.
        ann.window->optionsWindow()->ConnectBtn->click();
        // Compared without waiting, so the list has to be emptied inside the click itself, before
        // any answer from the peer can be handled.
        QCOMPARE(ann.users()->count(), 0);
        QVERIFY(!ann.send()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(ann.users()->count(), 1, 20000);
    }

    void aPhotoArrivesInTheReceivedPhotosWindowAfterPairing() {
        Copy ann;
        Copy carl;
        startPair(ann, carl);
        // Sending with nothing in the editor only says so.
        ann.window->setActiveTab(MainTab::Edit);
        ann.send()->click();
        QCOMPARE(ann.prompter.warnings, QStringList{QStringLiteral("Please, Select a Photo before Sending")});
        // Cleared so that the later check for no warnings covers only the real sending.
        ann.prompter.warnings.clear();

        const QString photo = writePhoto(ann.file(QStringLiteral("beach.png")), Qt::darkCyan);
        QVERIFY(ann.window->editTab()->openPicture(photo));
        ann.window->setActiveTab(MainTab::Edit);
        ann.send()->click();

        ReceivedPhotosWindow* received = carl.window->receivedPhotosWindow();
        QTRY_COMPARE_WITH_TIMEOUT(received->ListBox1->count(), 1, 30000);
        QVERIFY(received->isVisible());
        // Both users were shown the same code before anything went.
        const auto codeOf = [](const QStringList& questions) {
            // Takes the code from the first question that holds six digits after "Code: ", and
            // gives an empty string when none does.
            for (const QString& question : questions) {
                const QRegularExpressionMatch code =
                    QRegularExpression(QStringLiteral("Code: (\\d{6})")).match(question);
                if (code.hasMatch()) {
                    return code.captured(1);
                }
            }
            return QString();
        };
        // Without this check two missing codes would both be empty and compare as equal.
        QVERIFY(!codeOf(ann.prompter.questions).isEmpty());
        QCOMPARE(codeOf(ann.prompter.questions), codeOf(carl.prompter.questions));
        const QImage shown = received->receivedPicture(0);
        QCOMPARE(shown.size(), QSize(64, 48));
        // An exact match of one lone pixel shows that the picture was not recompressed with loss
        // on its way.
        QCOMPARE(shown.pixelColor(3, 5), QColor(Qt::red));
        // The received name is a new one: "LAN", at least one word character and ".jpg", although
        // the file sent was beach.png.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^LAN\\w+\\.jpg$")).match(received->receivedName(0)).hasMatch(),
            qPrintable(received->receivedName(0)));
        QTRY_VERIFY(ann.prompter.warnings.isEmpty());

        // A second photo needs no new pairing.
        const int questionsBefore = carl.prompter.questions.size();
        // The same photo is still open in the editor, so a second click is enough to send it
        // again.
        ann.send()->click();
        QTRY_COMPARE_WITH_TIMEOUT(received->ListBox1->count(), 2, 30000);
        QCOMPARE(carl.prompter.questions.size(), questionsBefore);
    }

    void anAlbumIsSentAndMergedWhenTheReceiverAgrees() {
        Copy ann;
        Copy carl;
        QTemporaryDir photos;
        {
            // The album is written through a separate session and store on Ann's folder. Both are
            // gone at the end of this block, before her window starts on the same data.
            AppPaths paths = pathsFor(ann.root.path());
            paths.createDataFolders();
            Session session(paths);
            AlbumStore albums(session);
            albums.OpenAlbumFile(ann.file(QStringLiteral("Favorites/Favorites.cds")));
            session.CURR_TYPE = QStringLiteral(" A");
            albums.SaveAlbumRecord(QStringLiteral("Trip"), QStringLiteral("By the sea"), QString(),
                                   QStringLiteral("04 - Will Keep"), QStringLiteral("Family"), QString(),
                                   QString());
            for (const char* name : {"beach.png", "dunes.png"}) {
                // AddToAlbum takes no path argument; the session's CURRENT_PATH names the picture,
                // so it must be set before each call.
                session.CURRENT_PATH = writePhoto(photos.filePath(QLatin1String(name)), Qt::darkGreen);
                QVERIFY(albums.AddToAlbum(QStringLiteral("DA"), QString(), QStringLiteral("04 - Will Keep"),
                                          QStringLiteral("Family")));
            }
        }
        startPair(ann, carl);
        ann.window->setActiveTab(MainTab::Organize);
        ann.window->session().CURR_PHOTOALBUM = QStringLiteral("Trip");
        ann.send()->click();
        // Checked straight after the click, so Ann's confirmation has to be asked within it.
        QVERIFY(ann.prompter.questions.contains(
            QStringLiteral("Do you want to Send this Photo Album - Trip to selected PC or Device ?")));
        // The name is the description after "File": the album, "^|^" and the sender's entry of Carl.
        const QString question = QStringLiteral("Do You want to Add this Photo Album or Slide Show Trip^|^") +
                                 ann.users()->itemText(0) + QStringLiteral(" just Sent ?");
        // The whole text must match. If Ann lists Carl as "PictoriaApp1:Carl 42", the question
        // names "Trip^|^PictoriaApp1:Carl 42".
        QTRY_VERIFY_WITH_TIMEOUT(carl.prompter.questions.contains(question), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(carl.file(QStringLiteral("Pictures/dunes.png"))), 30000);
        QVERIFY(QFile::exists(carl.window->session().SAVETOTRAN_FOLDER + QStringLiteral("Transfer.Zip")));
        AlbumStore& albums = carl.window->albums();
        QTRY_VERIFY(albums.albumNames().contains(QStringLiteral("Trip")));
        // ListAlbumPictures takes no arguments, so the album name and type are selected in the
        // session first.
        carl.window->session().CURR_PHOTOALBUM = QStringLiteral("Trip");
        carl.window->session().CURR_TYPE = QStringLiteral("DA");
        QStringList paths;
        for (const AlbumRecord& entry : albums.ListAlbumPictures()) {
            paths.append(entry.path);
        }
        // Sorting makes the comparison independent of the order in the album. The expected paths
        // lie in Carl's Pictures folder, not in the folder the photos were added from.
        paths.sort();
        QCOMPARE(paths, (QStringList{carl.file(QStringLiteral("Pictures/beach.png")),
                                     carl.file(QStringLiteral("Pictures/dunes.png"))}));
        QTRY_VERIFY(ann.prompter.warnings.isEmpty());
        QVERIFY(carl.prompter.warnings.isEmpty());

        // Declined, a package stays where it arrived and nothing is merged.
        carl.prompter.answer = [question](const QString& text) { return text != question; };
        // With the file from the first round removed, its return would reveal a merge.
        QFile::remove(carl.file(QStringLiteral("Pictures/beach.png")));
        ann.send()->click();
        // The questions were not cleared, so the first round counts as 1 and the declined one
        // makes 2.
        QTRY_COMPARE_WITH_TIMEOUT(carl.prompter.questions.count(question), 2, 60000);
        // That something does not happen cannot be polled for, so a fixed pause gives an unwanted
        // merge time to show.
        QTest::qWait(500);
        QVERIFY(!QFile::exists(carl.file(QStringLiteral("Pictures/beach.png"))));
        QVERIFY(QFile::exists(carl.window->session().SAVETOTRAN_FOLDER + QStringLiteral("Transfer.Zip")));
    }

    void aSlideShowArrivesAsPictureAndMusicRows() {
        Copy ann;
        Copy carl;
        QTemporaryDir media;
        {
            ShowFixture show(ann.file(QStringLiteral("SlideShow")));
            QVERIFY(QDir().mkpath(ann.file(QStringLiteral("SlideShow"))));
            show.addPicture(QStringLiteral("Summer"),
                            writePhoto(media.filePath(QStringLiteral("a.jpg")), Qt::blue),
                            QStringLiteral("5"));
            show.addPicture(QStringLiteral("Summer"),
                            writePhoto(media.filePath(QStringLiteral("b.png")), Qt::yellow),
                            QStringLiteral("5"));
            QFile music(media.filePath(QStringLiteral("m.mp3")));
            QVERIFY(music.open(QIODevice::WriteOnly));
            // The content is only filler of 4096 bytes, since the test looks at the transfer and
            // plays nothing.
            music.write(QByteArray(4096, 'm'));
            // Closing flushes the bytes to disk before the file is added to the show.
            music.close();
            show.addMusic(QStringLiteral("Summer"), music.fileName());
        }
        startPair(ann, carl);
        ann.window->setActiveTab(MainTab::SlideShow);
        ann.window->session().CURRENT_SLIDESHOW = QStringLiteral("Summer");
        ann.send()->click();
        QVERIFY(ann.prompter.questions.contains(
            QStringLiteral("Do you want to Send this Slide Show - Summer to selected PC or Device ?")));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(carl.file(QStringLiteral("Pictures/m.mp3"))), 60000);
        // The test never sets this on Carl's side, so the value must come from receiving the show.
        QTRY_COMPARE(carl.window->session().CURRENT_SLIDESHOW, QStringLiteral("Summer"));
        QVERIFY(carl.prompter.warnings.isEmpty());
    }

    void aWrongPasswordSendsNothingAndSaysSo() {
        Copy ann;
        Copy carl;
        startPair(ann, carl);
        // Carl picks another password in the Options window; Ann keeps the one every copy starts with.
        OptionsWindow* options = carl.window->optionsWindow();
        options->TabControl1->setCurrentWidget(options->TabOptions);
        options->EditLanPass->setText(QStringLiteral("9999"));
        options->OKBtnClick();
        // Emptied so that the check below sees only questions raised by the sending.
        carl.prompter.questions.clear();
        const QString photo = writePhoto(ann.file(QStringLiteral("beach.png")), Qt::darkCyan);
        QVERIFY(ann.window->editTab()->openPicture(photo));
        ann.window->setActiveTab(MainTab::Edit);
        ann.send()->click();
        QTRY_COMPARE_WITH_TIMEOUT(ann.prompter.warnings.size(), 1, 30000);
        QVERIFY2(ann.prompter.warnings.first().startsWith(QStringLiteral("Nothing was sent to ")),
                 qPrintable(ann.prompter.warnings.first()));
        // The receiver was asked nothing: the password is checked before any question.
        QVERIFY(carl.prompter.questions.isEmpty());
        // No question alone would not prove that nothing came through, so the list of received
        // photos is checked as well.
        QCOMPARE(carl.window->receivedPhotosWindow()->ListBox1->count(), 0);
    }

    void aPackageWithoutPeersSaysSoBeforeAnythingIsBuilt() {
        Copy ann;
        // The window is built directly instead of through start(), so it has no LAN service and no
        // peers to list.
        ann.window = std::make_unique<MainWindow>(pathsFor(ann.root.path()), &ann.dialogs, &ann.prompter);
        ann.window->show();
        ann.window->setActiveTab(MainTab::Organize);
        ann.window->session().CURR_PHOTOALBUM = QStringLiteral("Trip");
        // Called directly because Send is off while no peer is listed, and click() does nothing on
        // a disabled button.
        ann.window->SendPictBtnClick();
        QCOMPARE(ann.prompter.warnings.size(), 1);
        // The warning has to come before the usual "Do you want to Send" confirmation, so no
        // question may be recorded.
        QVERIFY(ann.prompter.questions.isEmpty());
        QVERIFY(!QFile::exists(ann.file(QStringLiteral("Transfer.Zip"))));
    }
};

// The macro creates the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(MainWindowLanTest)
#include "tst_mainwindowlan.moc"
