// One copy of the program for the two-namespace test: a real main window (offscreen) on the real LAN
// service with its default addresses, answering every question Yes and reporting what it sees as lines
// on stdout. The sender sends the photo "beach.png" of its folder, then the album "Trip"; the receiver
// waits for both.
//
// Usage: lan_copy ROOT USER UDP_PORT sender|receiver TIMEOUT_SECONDS
#include "WindowPaths.h"
#include "app/FileDialogs.h"
#include "app/MainWindow.h"
#include "app/OptionsWindow.h"
#include "app/Prompter.h"
#include "editor/EditTab.h"
#include "lan/TlsLanService.h"
#include "organizer/AlbumStore.h"
#include "sharing/MemorySecretStore.h"
#include "sharing/ReceivedPhotosWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QTimer>

#include <cstdio>

using namespace lumetra;

namespace {

// Prints one report as exactly one line: newlines in the text become spaces, so a reader can take
// each line as one event.
void say(const QString& line) {
    QString flat = line;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::printf("%s\n", qPrintable(flat));
    // stdout is normally fully buffered when it goes to a pipe; without the flush a reader might
    // see the lines only at exit.
    std::fflush(stdout);
}

// Nobody sits at the offscreen window, so a yes/no question is answered at once and its text goes
// to stdout.
class SayingPrompter : public Prompter {
public:
    bool askYesNo(const QString& text) override {
        say(QStringLiteral("ASK ") + text);
        return true;
    }
    void warn(const QString& text) override { say(QStringLiteral("WARN ") + text); }
};

// Returns empty answers without showing anything, so no file dialog can hold up the run.
class NoDialogs : public FileDialogs {
public:
    FileDialogAnswer openFiles(QWidget*, const FileDialogRequest&) override { return {}; }
    FileDialogAnswer openFile(QWidget*, const FileDialogRequest&) override { return {}; }
    FileDialogAnswer saveFile(QWidget*, const FileDialogRequest&) override { return {}; }
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    // The program name counts too, so five arguments make a size of 6.
    if (args.size() != 6) {
        say(QStringLiteral("usage: lan_copy ROOT USER UDP_PORT sender|receiver TIMEOUT_SECONDS"));
        return 64;
    }
    const QString root = args.at(1);
    const bool sender = args.at(4) == QLatin1String("sender");
    // The window and the LAN service get these three by address, so they are declared before the
    // window: locals are destroyed in reverse order, and the window goes first.
    SayingPrompter prompter;
    NoDialogs dialogs;
    MemorySecretStore secrets;
    MainWindow window(pathsFor(root), &dialogs, &prompter);
    // Set before startLan(), so the name is in place when the service starts.
    window.session().LOCAL_USER = args.at(2);
    window.show();
    lan::TlsLanService::Config config;
    config.dataFolder = root;
    config.secrets = &secrets;
    config.udpPort = static_cast<quint16>(args.at(3).toUInt());
    window.startLan(std::make_unique<lan::TlsLanService>(config));
    LanService* lan = window.lan();

    QComboBox* users = window.optionsWindow()->CMBUSERS;
    bool listed = false;
    QObject::connect(lan, &LanService::peersChanged, &app, [&] {
        // The signal may come while the box is still empty, and again after a peer is listed. The
        // flag goes up at the first listed peer, so PEER is said once and the sending starts once.
        if (!listed && users->count() > 0) {
            listed = true;
            say(QStringLiteral("PEER ") + users->itemText(0));
            if (sender) {
                // Deferred to the event loop, so the send does not start inside the handler of the
                // service's signal.
                QTimer::singleShot(0, &app, [&] {
                    window.editTab()->openPicture(root + QStringLiteral("/beach.png"));
                    window.setActiveTab(MainTab::Edit);
                    window.SendPictBtnClick();
                });
            }
        }
    });
    int sends = 0;
    // The first end, the photo's, starts the album; the second ends the program. A failed send
    // counts like a good one, so exit status 0 says only that both have ended, and the SENT lines
    // tell how.
    QObject::connect(lan, &LanService::sendFinished, &app, [&](quint64, bool ok, const QString& message) {
        // Both texts go into one arg() call, so a "%1" inside the message is left as it is.
        say(QStringLiteral("SENT %1 %2").arg(ok ? QStringLiteral("ok") : QStringLiteral("failed"), message));
        if (++sends == 1) {
            window.setActiveTab(MainTab::Organize);
            window.session().CURR_PHOTOALBUM = QStringLiteral("Trip");
            window.SendPictBtnClick();
        } else {
            // A moment for the receiver's OK to be acted on before the goodbye.
            QTimer::singleShot(500, &app, [] { QApplication::exit(0); });
        }
    });
    bool photo = false;
    bool album = false;
    if (!sender) {
        auto* poll = new QTimer(&app);
        // poll is captured by value because the pointer is local to this block; the other
        // variables belong to main() and live until exec() returns.
        QObject::connect(poll, &QTimer::timeout, &app, [&, poll] {
            QListWidget* received = window.receivedPhotosWindow()->ListBox1;
            if (!photo && received->count() > 0) {
                photo = true;
                const QImage picture = window.receivedPhotosWindow()->receivedPicture(0);
                say(QStringLiteral("PHOTO %1 %2x%3")
                        .arg(window.receivedPhotosWindow()->receivedName(0))
                        .arg(picture.width())
                        .arg(picture.height()));
            }
            // The album counts as arrived only when it is in the album list and its picture is on
            // disk, whichever comes first.
            if (!album && window.albums().albumNames().contains(QStringLiteral("Trip")) &&
                QFile::exists(root + QStringLiteral("/Pictures/dunes.png"))) {
                album = true;
                say(QStringLiteral("ALBUM Trip"));
            }
            if (photo && album) {
                poll->stop();
                QTimer::singleShot(500, &app, [] { QApplication::exit(0); });
            }
        });
        poll->start(200);
    }
    // The limit for both roles, counted from here: an argument of 30 gives 30000 ms. Text that is
    // no number becomes 0 and ends the run as soon as the event loop starts.
    QTimer::singleShot(args.at(5).toInt() * 1000, &app, [] {
        say(QStringLiteral("TIMEOUT"));
        QApplication::exit(2);
    });
    return QApplication::exec();
}
