// The window's mail wiring: the toolbar's "EMail" packs the album being shown and attaches it; a copy
// that receives the package and agrees merges it into its own albums.
#include "Fakes.h"
#include "WindowPaths.h"
#include "app/AppPaths.h"
#include "app/MainWindow.h"
#include "organizer/AlbumStore.h"
#include "sharing/MailPanel.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace lumetra;

class MainWindowMailTest : public QObject {
    Q_OBJECT

    FakeFileDialogs dialogs_;
    FakePrompter prompter_;

    std::unique_ptr<MainWindow> start(const QString& root) {
        auto window = std::make_unique<MainWindow>(pathsFor(root), &dialogs_, &prompter_);
        window->show();
        return window;
    }

private Q_SLOTS:
    void anAlbumGoesOutByMailAndIsMergedWhereItArrives() {
        QTemporaryDir sender;
        QTemporaryDir receiver;
        QTemporaryDir photos;
        // The sender's album "Tom's Trip" with two photos, made before the window opens its tables.
        {
            AppPaths paths = pathsFor(sender.path());
            paths.createDataFolders();
            Session session(paths);
            AlbumStore albums(session);
            albums.OpenAlbumFile(sender.filePath(QStringLiteral("Favorites/Favorites.cds")));
            session.CURR_TYPE = QStringLiteral(" A");
            albums.SaveAlbumRecord(QStringLiteral("Tom's Trip"), QStringLiteral("By the sea"), QString(),
                                   QStringLiteral("04 - Will Keep"), QStringLiteral("Family"), QString(),
                                   QString());
            for (const char* name : {"beach.png", "dunes.png"}) {
                session.CURRENT_PATH = photos.filePath(QLatin1String(name));
                QImage picture(40, 30, QImage::Format_RGB32);
                picture.fill(Qt::darkCyan);
                QVERIFY(picture.save(session.CURRENT_PATH));
                QVERIFY(albums.AddToAlbum(QStringLiteral("DA"), QString(), QStringLiteral("04 - Will Keep"),
                                          QStringLiteral("Family")));
            }
        }
        auto window = start(sender.path());
        window->setActiveTab(MainTab::Organize);
        window->session().CURR_PHOTOALBUM = QStringLiteral("Tom's Trip");
        prompter_.questions.clear();
        window->findChild<QToolButton*>(QStringLiteral("OrgEMBtn"))->click();
        QCOMPARE(
            prompter_.questions.value(0),
            QStringLiteral("Do you want to Send this Photo Album - Tom's Trip to selected PC or Device ?"));
        auto* panel = window->findChild<MailPanel*>();
        QTRY_COMPARE_WITH_TIMEOUT(panel->outgoingAttachments().size(), 1, 30000);
        QCOMPARE(window->activeTab(), MainTab::CloudEMail);
        QCOMPARE(panel->Edit17->text(), QStringLiteral("Send Photo Album - Tom's Trip"));
        QVERIFY(panel->Memo4->toPlainText().contains(QStringLiteral("Send Photo Album - Tom's Trip")));
        const MailAttachment package = panel->outgoingAttachments().first();
        QCOMPARE(package.name, QStringLiteral("Transfer.Zip"));
        QVERIFY(QFileInfo(package.path).isFile());
        const QString received = receiver.filePath(QStringLiteral("EMailAttm/Transfer.Zip"));
        QVERIFY(QDir().mkpath(QFileInfo(received).path()));
        QVERIFY(QFile::copy(package.path, received));
        window.reset();

        // The receiving copy, once the user agreed to add it (the panel's question).
        auto other = start(receiver.path());
        auto* otherPanel = other->findChild<MailPanel*>();
        Q_EMIT otherPanel->packageReceived(received);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(receiver.filePath(QStringLiteral("Pictures/dunes.png"))),
                                 30000);
        AlbumStore& albums = other->albums();
        QTRY_VERIFY(albums.albumNames().contains(QStringLiteral("Tom's Trip")));
        other->session().CURR_PHOTOALBUM = QStringLiteral("Tom's Trip");
        other->session().CURR_TYPE = QStringLiteral("DA");
        QStringList paths;
        for (const AlbumRecord& entry : albums.ListAlbumPictures()) {
            paths.append(entry.path);
        }
        paths.sort();
        QCOMPARE(paths, (QStringList{receiver.filePath(QStringLiteral("Pictures/beach.png")),
                                     receiver.filePath(QStringLiteral("Pictures/dunes.png"))}));
        QVERIFY(prompter_.warnings.isEmpty());
    }

    void aPackageThatIsNotOneIsRefusedWithItsReason() {
        QTemporaryDir root;
        auto window = start(root.path());
        const QString bogus = root.filePath(QStringLiteral("EMailAttm/Transfer.Zip"));
        QVERIFY(QDir().mkpath(QFileInfo(bogus).path()));
        QFile file(bogus);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a zip at all");
        file.close();
        prompter_.warnings.clear();
        Q_EMIT window->findChild<MailPanel*>()->packageReceived(bogus);
        QTRY_COMPARE_WITH_TIMEOUT(prompter_.warnings.size(), 1, 30000);
        QVERIFY2(prompter_.warnings.first().startsWith(QStringLiteral("The package was not added: ")),
                 qPrintable(prompter_.warnings.first()));
        QVERIFY(QDir(root.filePath(QStringLiteral("Pictures"))).isEmpty());
    }
};

QTEST_MAIN(MainWindowMailTest)
#include "tst_mainwindowmail.moc"
