// The main window's share of mail: the client and the accounts behind the mail panel, the toolbar's
// "EMail" that packs an album or a slide show, and a received package merged after the user agreed.
#include "app/MainWindow.h"

#include "app/Prompter.h"
#include "mail/CurlMailClient.h"
#include "mail/TrustedServers.h"
#include "organizer/OrganizeTab.h"
#include "sharing/MailCloudTab.h"
#include "sharing/MailPanel.h"
#include "sharing/MailSetupWindow.h"
#include "sharing/PackageImporter.h"
#include "sharing/TransferPackage.h"
#include "slideshow/SlideShowTab.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QRadioButton>
#include <QTabWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace lumetra {

namespace {

// What a worker hands back: the value, or the reason it could not be made.
template <typename T>
struct Outcome {
    std::optional<T> value;
    QString error;
};

// Runs work on a worker thread with the wait cursor up, then done(outcome) on the UI thread.
template <typename T>
void runAside(QObject* owner, std::function<T()> work, std::function<void(Outcome<T>&)> done) {
    auto outcome = std::make_shared<Outcome<T>>();
    auto* watcher = new QFutureWatcher<void>(owner);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, owner, [watcher, outcome, done] {
        QApplication::restoreOverrideCursor();
        watcher->deleteLater();
        done(*outcome);
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    watcher->setFuture(QtConcurrent::run([outcome, work = std::move(work)] {
        try {
            outcome->value.emplace(work());
        } catch (const IoError& error) {
            outcome->error = error.message();
        }
    }));
}

AlbumKind albumKindOf(const OrganizeTab& tab) {
    if (tab.RDVIDEO->isChecked()) {
        return AlbumKind::Video;
    }
    return tab.RDMUSIC->isChecked() ? AlbumKind::Music : AlbumKind::Photo;
}

} // namespace

void MainWindow::connectMailPanel() {
    MailPanel* panel = mailCloudTab_->PanelEM;
    connect(panel, &MailPanel::accountChosen, this,
            [this](const QString& name) { mailAccounts_.LoadActiveAccount(name); });
    connect(panel, &MailPanel::setupRequested, this, [this] { TEMailSet1->present(); });
    connect(&mailAccounts_, &MailAccountStore::accountsChanged, this, &MainWindow::refreshMailAccounts);
    connect(TEMailSet1, &MailSetupWindow::activeAccountSet, this, &MainWindow::refreshMailAccounts);
    connect(panel, &MailPanel::packageReceived, this, &MainWindow::importReceivedPackage);
    refreshMailAccounts();
}

void MainWindow::refreshMailAccounts() {
    mailCloudTab_->PanelEM->setAccountNames(mailAccounts_.accountNames(),
                                            session_.activeMailAccount.AccountName);
}

void MainWindow::OrgEMBtnClick() {
    const MainTab tab = activeTab();
    if ((tab != MainTab::Organize && tab != MainTab::SlideShow) || packaging_) {
        return;
    }
    const QString root = session_.paths().rootPath;
    std::function<BuiltPackage()> build;
    QString subject;
    if (tab == MainTab::Organize) {
        const QString album = session_.CURR_PHOTOALBUM;
        if (!prompter_->askYesNo(sendAlbumQuestion(album))) {
            return;
        }
        const AlbumPackageRequest request{root, albums_.table().fileName(), album,
                                          albumKindOf(*organizeTab_)};
        build = [request] { return BuildAlbumPackage(request); };
        subject = QStringLiteral("Send Photo Album - ") + album;
    } else {
        const QString show = session_.CURRENT_SLIDESHOW;
        if (!prompter_->askYesNo(sendSlideShowQuestion(show))) {
            return;
        }
        const ShowPackageRequest request{root, shows_.pictures().fileName(), shows_.audio().fileName(), show};
        build = [request] { return BuildSlideShowPackage(request); };
        subject = QStringLiteral("Send Slide Show - ") + show;
    }
    // An album of thousands of photos takes a while to pack: the window stays usable meanwhile.
    packaging_ = true;
    runAside<BuiltPackage>(this, std::move(build), [this, subject](Outcome<BuiltPackage>& built) {
        packaging_ = false;
        if (!built.value) {
            prompter_->warn(QStringLiteral("The package could not be made: ") + built.error);
            return;
        }
        if (!built.value->skipped.isEmpty()) {
            prompter_->warn(QStringLiteral("%1 file(s) could not be read and are left out, the first: %2")
                                .arg(built.value->skipped.size())
                                .arg(built.value->skipped.first().path));
        }
        // Received copies unpack the attachment named "Transfer.Zip", whichever table it holds.
        mailCloudTab_->PanelEM->startPackageMail(subject, built.value->sendPath);
        setActiveTab(MainTab::CloudEMail);
    });
}

void MainWindow::importReceivedPackage(const QString& zipPath) {
    if (packaging_) {
        prompter_->warn(QStringLiteral("Another package is being added; try again when it is done."));
        return;
    }
    packaging_ = true;
    auto importer = std::make_shared<PackageImporter>(session_.paths().rootPath);
    auto staged = std::make_shared<StagedPackage>();
    runAside<bool>(
        this,
        [importer, staged, zipPath] {
            *staged = importer->stage(zipPath);
            return true;
        },
        [this, importer, staged](Outcome<bool>& unpacked) {
            packaging_ = false;
            if (!unpacked.value) {
                prompter_->warn(QStringLiteral("The package was not added: ") + unpacked.error);
                return;
            }
            try {
                if (staged->kind() == PackageKind::Album) {
                    importer->ImportAlbumPackage(std::move(*staged), albums_);
                    BuildAlbumTrees();
                    FillAlbumLists();
                    organizeTab_->ListAlbumPictures();
                } else {
                    session_.CURRENT_SLIDESHOW =
                        importer->ImportSlideShowPackage(std::move(*staged), shows_).name;
                    slideShowTab_->BuildShowTree(shows_.BuildShowTree());
                    FillShowLists();
                }
            } catch (const IoError& error) {
                prompter_->warn(QStringLiteral("The package was not added: ") + error.message());
            }
        });
}

} // namespace lumetra
