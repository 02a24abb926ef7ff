// The main window's share of mail: the client and the accounts behind the mail panel, the toolbar's
// "EMail" that packs an album or a slide show, and a received package merged after the user agreed
// (the LAN's packages are built and merged by the same steps).
#include "app/MainWindow.h"

#include "app/Prompter.h"
#include "app/RunAside.h"
#include "mail/CurlMailClient.h"
#include "mail/TrustedServers.h"
#include "organizer/OrganizeTab.h"
#include "sharing/MailCloudTab.h"
#include "sharing/MailPanel.h"
#include "sharing/MailSetupWindow.h"
#include "sharing/PackageImporter.h"
#include "sharing/TransferPackage.h"
#include "slideshow/SlideShowTab.h"

#include <QRadioButton>
#include <QTabWidget>

namespace lumetra {

namespace {

// Video is tested first, then music; with neither button checked the album counts as photos.
AlbumKind albumKindOf(const OrganizeTab& tab) {
    if (tab.RDVIDEO->isChecked()) {
        return AlbumKind::Video;
    }
    return tab.RDMUSIC->isChecked() ? AlbumKind::Music : AlbumKind::Photo;
}

} // namespace

// Needs both the mail page and the setup window, so it runs right after createSecondaryWindows.
void MainWindow::connectMailPanel() {
    MailPanel* panel = mailCloudTab_->PanelEM;
    connect(panel, &MailPanel::accountChosen, this,
            [this](const QString& name) { mailAccounts_.LoadActiveAccount(name); });
    connect(panel, &MailPanel::setupRequested, this, [this] { TEMailSet1->present(); });
    connect(&mailAccounts_, &MailAccountStore::accountsChanged, this, &MainWindow::refreshMailAccounts);
    connect(TEMailSet1, &MailSetupWindow::activeAccountSet, this, &MainWindow::refreshMailAccounts);
    connect(panel, &MailPanel::packageReceived, this, &MainWindow::importReceivedPackage);
    // The accounts were opened in an earlier building step, before accountsChanged was connected,
    // so the panel's list is filled once by hand.
    refreshMailAccounts();
}

void MainWindow::refreshMailAccounts() {
    mailCloudTab_->PanelEM->setAccountNames(mailAccounts_.accountNames(),
                                            session_.activeMailAccount.AccountName);
}

// Asks the user and returns the name with a build step ready to run off this thread, or nullopt on
// a no. Any tab but Organize is taken as the slide show, so callers must check the tab first.
std::optional<MainWindow::PackageJob> MainWindow::askForPackage(MainTab tab, bool mobilePeer) {
    const QString root = session_.paths().rootPath;
    if (tab == MainTab::Organize) {
        const QString album = session_.CURR_PHOTOALBUM;
        if (!prompter_->askYesNo(sendAlbumQuestion(album))) {
            return std::nullopt;
        }
        // The request holds the table's file name, not the table, and the lambda below copies it,
        // so the build does not use the window's open tables.
        const AlbumPackageRequest request{root, albums_.table().fileName(), album, albumKindOf(*organizeTab_),
                                          mobilePeer};
        return PackageJob{album, [request] { return BuildAlbumPackage(request); }};
    }
    const QString show = session_.CURRENT_SLIDESHOW;
    if (!prompter_->askYesNo(sendSlideShowQuestion(show))) {
        return std::nullopt;
    }
    const ShowPackageRequest request{root, shows_.pictures().fileName(), shows_.audio().fileName(), show,
                                     mobilePeer};
    return PackageJob{show, [request] { return BuildSlideShowPackage(request); }};
}

// Gives one warning for the whole package, with the number of files left out and the first path,
// instead of one for each file.
void MainWindow::warnSkippedFiles(const BuiltPackage& built) {
    if (!built.skipped.isEmpty()) {
        // The path is put in last, so a file name containing something like %1 is not mistaken for
        // a place to fill.
        prompter_->warn(QStringLiteral("%1 file(s) could not be read and are left out, the first: %2")
                            .arg(built.skipped.size())
                            .arg(built.skipped.first().path));
    }
}

// Packs the current album or slide show and opens a mail with it. It shares askForPackage and the
// packaging_ flag with the LAN send, and does nothing on other tabs or while a package is under
// way.
void MainWindow::OrgEMBtnClick() {
    const MainTab tab = activeTab();
    if ((tab != MainTab::Organize && tab != MainTab::SlideShow) || packaging_) {
        return;
    }
    // No LAN peer is involved in a mail, so the mobile flag is false.
    std::optional<PackageJob> job = askForPackage(tab, false);
    if (!job) {
        return;
    }
    const QString subject = (tab == MainTab::Organize ? QStringLiteral("Send Photo Album - ")
                                                      : QStringLiteral("Send Slide Show - ")) +
                            job->name;
    std::function<BuiltPackage()> build = std::move(job->build);
    // An album of thousands of photos takes a while to pack: the window stays usable meanwhile.
    packaging_ = true;
    // The subject was made from the tab at the click, so changing tabs during the packing does not
    // alter it.
    runAside<BuiltPackage>(this, std::move(build), [this, subject](Outcome<BuiltPackage>& built) {
        packaging_ = false;
        if (!built.value) {
            prompter_->warn(QStringLiteral("The package could not be made: ") + built.error);
            return;
        }
        warnSkippedFiles(*built.value);
        // Received copies unpack the attachment named "Transfer.Zip", whichever table it holds.
        mailCloudTab_->PanelEM->startPackageMail(subject, built.value->sendPath);
        setActiveTab(MainTab::CloudEMail);
    });
}

// Merges a package from the LAN or the mail panel in two steps: it is unpacked off this thread,
// then added to the open tables on the window's thread, where the trees and lists can be refreshed
// too.
void MainWindow::importReceivedPackage(const QString& zipPath) {
    if (packaging_) {
        prompter_->warn(QStringLiteral("Another package is being added; try again when it is done."));
        return;
    }
    packaging_ = true;
    // Both steps hold the importer and the staged package through shared pointers, so they live
    // until the handler is done.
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
                // The kind is read before the package is moved into the import, after which staged
                // must not be used.
                if (staged->kind() == PackageKind::Album) {
                    importer->ImportAlbumPackage(std::move(*staged), albums_);
                    BuildAlbumTrees();
                    FillAlbumLists();
                    organizeTab_->ListAlbumPictures();
                } else {
                    // The imported show becomes the current one before the tree and lists are
                    // rebuilt.
                    session_.CURRENT_SLIDESHOW =
                        importer->ImportSlideShowPackage(std::move(*staged), shows_).name;
                    slideShowTab_->BuildShowTree(shows_.BuildShowTree());
                    FillShowLists();
                }
            } catch (const IoError& error) {
                // An import that throws skips the rebuilding that follows it, so the trees and
                // lists are left as they were.
                prompter_->warn(QStringLiteral("The package was not added: ") + error.message());
            }
        });
}

} // namespace lumetra
