// Two copies of the program in two network namespaces joined by a virtual cable: they find each other
// by broadcast on their own network, pair after both were shown the same code, and the photo and the
// album of one arrive in the other. Needs root (it makes the namespaces); skips otherwise.
#include "NetNamespaces.h"
#include "WindowPaths.h"
#include "app/AppPaths.h"
#include "app/Session.h"
#include "organizer/AlbumStore.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace lumetra;

namespace {

// Returns the path so that the call can be used where a path is expected. The suffix picks the
// file format, and the 64 x 48 size is looked for again in the receiver's output.
QString writePhoto(const QString& path, QColor color) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(color);
    picture.save(path);
    return path;
}

// Returns the first six-digit code in a copy's output, or an empty string. Callers have to check
// for empty, because two missing codes would compare equal.
QString codeIn(const QString& output) {
    const QRegularExpressionMatch code = QRegularExpression(QStringLiteral("Code: (\\d{6})")).match(output);
    return code.hasMatch() ? code.captured(1) : QString();
}

} // namespace

class LanTwoCopiesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aPhotoAndAnAlbumCrossTheNetwork() {
        if (::geteuid() != 0) {
            QSKIP("creating network namespaces needs root");
        }
        // Derives a number from 20 to 219 from the process id, so that runs at the same time are
        // unlikely to collide: id 4321 gives 121 + 20 = 141.
        test::NamespacePair net(::getpid() % 200 + 20, QStringLiteral("lmc"));
        const QString failure = net.create();
        if (!failure.isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("no network namespaces here: ") + failure));
        }
        // Each copy gets a root folder of its own, so a file found under the second can only have
        // come over the network.
        QTemporaryDir ann;
        QTemporaryDir carl;
        {
            // The inner block ends the session and the store before the sender starts, so that the
            // two never have the album files open together.
            AppPaths paths = pathsFor(ann.path());
            paths.createDataFolders();
            Session session(paths);
            AlbumStore albums(session);
            albums.OpenAlbumFile(ann.filePath(QStringLiteral("Favorites/Favorites.cds")));
            session.CURR_TYPE = QStringLiteral(" A");
            albums.SaveAlbumRecord(QStringLiteral("Trip"), QStringLiteral("By the sea"), QString(),
                                   QStringLiteral("04 - Will Keep"), QStringLiteral("Family"), QString(),
                                   QString());
            QVERIFY(QDir().mkpath(ann.filePath(QStringLiteral("photos"))));
            for (const char* name : {"beach.png", "dunes.png"}) {
                // AddToAlbum() receives no path; it takes the picture from the session, which is
                // why the path is set before each call.
                session.CURRENT_PATH =
                    writePhoto(ann.filePath(QStringLiteral("photos/") + QLatin1String(name)), Qt::darkGreen);
                QVERIFY(albums.AddToAlbum(QStringLiteral("DA"), QString(), QStringLiteral("04 - Will Keep"),
                                          QStringLiteral("Family")));
            }
        }
        // Shares its name with an album photo but lies in another folder and has another colour.
        writePhoto(ann.filePath(QStringLiteral("beach.png")), Qt::darkCyan);

        // Both copies can use the same port because each network namespace has its own set of
        // ports.
        const QString port = QStringLiteral("27190");
        // Starts one copy inside the namespace of the given side. The offscreen platform lets its
        // windows work without a display, and LAN_COPY has to be a string literal with the
        // program's path.
        const auto launch = [&](QProcess& copy, int side, const QString& root, const QString& user,
                                const QString& role) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            copy.setProcessEnvironment(environment);
            copy.start(QStringLiteral("ip"),
                       {QStringLiteral("netns"), QStringLiteral("exec"), net.name(side),
                        QStringLiteral(LAN_COPY), root, user, port, role, QStringLiteral("90")});
        };
        QProcess receiver;
        QProcess sender;
        launch(receiver, 1, carl.path(), QStringLiteral("Carl"), QStringLiteral("receiver"));
        launch(sender, 0, ann.path(), QStringLiteral("Ann"), QStringLiteral("sender"));
        for (QProcess* copy : {&sender, &receiver}) {
            // waitForFinished() returns false for a process that has already ended, so the state
            // is checked first; the second copy may well finish during the wait for the first.
            QVERIFY(copy->state() == QProcess::NotRunning || copy->waitForFinished(120000));
        }
        const QString sent = QString::fromUtf8(sender.readAllStandardOutput());
        const QString got = QString::fromUtf8(receiver.readAllStandardOutput());
        // Holds both outputs and the error streams, and is printed by the checks below, since one
        // side's failure is often explained only by the other's text.
        const QString context =
            sent + QStringLiteral("----\n") + got + QStringLiteral("----\n") +
            QString::fromUtf8(sender.readAllStandardError() + receiver.readAllStandardError());
        QVERIFY2(sender.exitCode() == 0 && receiver.exitCode() == 0, qPrintable(context));

        // Each lists the other by its profile text.
        QVERIFY2(QRegularExpression(QStringLiteral("^PEER PictoriaApp1:Carl \\d{1,3}$"),
                                    QRegularExpression::MultilineOption)
                     .match(sent)
                     .hasMatch(),
                 qPrintable(context));
        QVERIFY2(got.contains(QStringLiteral("PEER PictoriaApp1:Ann ")), qPrintable(context));
        // Both users were asked to pair with the same code.
        QVERIFY2(!codeIn(sent).isEmpty() && codeIn(sent) == codeIn(got), qPrintable(context));
        // One for the single photo and one for the album.
        QCOMPARE(sent.count(QStringLiteral("SENT ok")), 2);
        QVERIFY2(QRegularExpression(QStringLiteral("^PHOTO LAN\\w+\\.jpg 64x48$"),
                                    QRegularExpression::MultilineOption)
                     .match(got)
                     .hasMatch(),
                 qPrintable(context));
        QVERIFY2(got.contains(QStringLiteral(
                     "ASK Do You want to Add this Photo Album or Slide Show Trip^|^PictoriaApp1:Carl ")),
                 qPrintable(context));
        QVERIFY2(!sent.contains(QStringLiteral("WARN")) && !got.contains(QStringLiteral("WARN")),
                 qPrintable(context));

        // The album is the receiver's now, pointing at its own copies of the files.
        Session session(pathsFor(carl.path()));
        AlbumStore albums(session);
        albums.OpenAlbumFile(carl.filePath(QStringLiteral("Favorites/Favorites.cds")));
        // ListAlbumPictures() takes no arguments; album and type reach it through the session and
        // have to be set first.
        session.CURR_PHOTOALBUM = QStringLiteral("Trip");
        session.CURR_TYPE = QStringLiteral("DA");
        QStringList paths;
        for (const AlbumRecord& entry : albums.ListAlbumPictures()) {
            paths.append(entry.path);
        }
        // Sorted because the check is about which files arrived, not about their order in the
        // album.
        paths.sort();
        QCOMPARE(paths, (QStringList{carl.filePath(QStringLiteral("Pictures/beach.png")),
                                     carl.filePath(QStringLiteral("Pictures/dunes.png"))}));
        // PNG keeps colours exactly, so a single pixel can be compared without tolerance.
        QCOMPARE(QImage(carl.filePath(QStringLiteral("Pictures/dunes.png"))).pixelColor(1, 1),
                 QColor(Qt::darkGreen));
    }
};

QTEST_MAIN(LanTwoCopiesTest)
#include "tst_lantwocopies.moc"
