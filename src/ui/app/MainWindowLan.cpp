// The main window's share of the LAN: the user list of the Options window, the toolbar's "Send" by tab,
// and what arrives from other copies: photos into the received-photos window, packages merged once the
// user agreed. The network itself runs in the LAN service, off this thread.
#include "app/MainWindow.h"

#include "app/OptionsWindow.h"
#include "app/Prompter.h"
#include "app/RunAside.h"
#include "browser/ThumbnailsTab.h"
#include "editor/EditTab.h"
#include "files/SafeFile.h"
#include "lan/LanPassword.h"
#include "lan/LanService.h"
#include "sharing/LanNames.h"
#include "sharing/ReceivedPackage.h"
#include "sharing/ReceivedPhotosWindow.h"
#include "sharing/SecretStore.h"
#include "sharing/TransferPackage.h"

#include <QComboBox>
#include <QFile>
#include <QProgressDialog>
#include <QStatusBar>
#include <QToolButton>

namespace lumetra {

// Takes ownership of the service and starts it last: the signals are connected and the password
// and receive folder are set first, so nothing it reports from its start on is missed.
void MainWindow::startLan(std::unique_ptr<LanService> service) {
    lan_ = std::move(service);
    LanService* lan = lan_.get();
    connect(lan, &LanService::peersChanged, this, &MainWindow::RefreshPeerList);
    connect(lan, &LanService::pairingRequested, this, &MainWindow::askPairing);
    connect(lan, &LanService::peerChecked, this, [this](const QString&, bool ok, const QString& message) {
        Connected = ok;
        if (!ok) {
            prompter_->warn(message);
        }
    });
    connect(lan, &LanService::sendProgress, this, &MainWindow::showSendProgress);
    connect(lan, &LanService::sendFinished, this, &MainWindow::finishSend);
    connect(lan, &LanService::photoReceived, this, &MainWindow::receivePhoto);
    connect(lan, &LanService::packageReceived, this, &MainWindow::receivePackage);
    connect(lan, &LanService::failed, this,
            [this](const QString& message) { statusBar()->showMessage(message, 10000); });
    // Accepting the Options window hands the folder to the service again, since the session's
    // value may have changed there.
    connect(TSetOptn1, &QDialog::accepted, this,
            [this] { lan_->setReceiveFolder(session_.SAVETOTRAN_FOLDER); });
    // Read once here: the Options window shows it without asking the keyring again.
    const SecretStore::Result stored = keyring_->read(lan::kPasswordKey);
    // A failed read or an empty entry leaves lanPassword_ as it was, and that value goes to the
    // service below.
    if (stored.ok() && !stored.value.isEmpty()) {
        lanPassword_ = stored.value;
    }
    lan->setPassword(lanPassword_);
    lan->setReceiveFolder(session_.SAVETOTRAN_FOLDER);
    // The profile text is fixed for the run: peers list this copy under it.
    lan->start(lanProfileText(session_.LOCAL_USER));
    FindList();
}

QString MainWindow::lanPassword() const {
    return lanPassword_;
}

// The new password takes effect in memory before the keyring is tried, so a failed write costs
// only its survival past this run: the user is warned and the service still gets it. An empty one
// changes nothing.
void MainWindow::setLanPassword(const QString& password) {
    if (password.isEmpty()) {
        prompter_->warn(QStringLiteral("The LAN password cannot be empty; the one in use is kept."));
        return;
    }
    lanPassword_ = password;
    const SecretStore::Result kept = keyring_->write(lan::kPasswordKey, password);
    if (!kept.ok()) {
        prompter_->warn(QStringLiteral("The LAN password could not be kept in the keyring (%1); it holds "
                                       "until the program closes.")
                            .arg(kept.error));
    }
    // Before startLan there is no service to tell; startLan passes the password on when it runs.
    if (lan_) {
        lan_->setPassword(password);
    }
}

// Empties the user list and blocks sending until RefreshPeerList, run by peersChanged, finds
// somebody. As the list is cleared here, the earlier choice is forgotten and the first peer listed
// becomes the chosen one.
void MainWindow::FindList() {
    TSetOptn1->CMBUSERS->clear();
    SendPictBtn->setEnabled(false);
    if (lan_) {
        lan_->findPeers();
    }
}

// Rebuilds the user list from the service's peers, so lan_ must be set. The chosen fingerprint is
// read before clear(), which would lose it. Sending stays disabled when no listed peer is left.
void MainWindow::RefreshPeerList() {
    QComboBox* users = TSetOptn1->CMBUSERS;
    // The user's choice stays chosen while that peer is still there: a list rebuilt because a third
    // copy came or went must not turn a send to Carl into a send to Ann.
    const QString chosen = users->currentData().toString();
    users->clear();
    SendPictBtn->setEnabled(false);
    for (const LanPeer& peer : lan_->peers()) {
        if (isListedProfile(peer.profile)) {
            // The fingerprint travels as the entry's data, so the choice and the sends go by it
            // and not by the profile text, which two peers could share.
            users->addItem(peer.profile, peer.fingerprint);
        }
    }
    if (users->count() > 0) {
        // If Carl was chosen and now stands third, findData gives 2 and he stays chosen. If he has
        // gone it gives -1, and the first entry is taken.
        const int kept = users->findData(chosen);
        users->setCurrentIndex(kept >= 0 ? kept : 0);
        SendPictBtn->setEnabled(true);
    }
}

// An empty fingerprint, which is what a user list without a current entry yields, is ignored.
void MainWindow::choosePeer(const QString& fingerprint) {
    if (lan_ && !fingerprint.isEmpty()) {
        lan_->connectPeer(fingerprint);
    }
}

void MainWindow::askPairing(const QString& fingerprint, const QString& profile, const QString& code) {
    // The answer may come after the service is gone. The QPointer then reads null and the answer
    // is dropped.
    QPointer<LanService> lan = lan_.get();
    prompter_->askPairing(fingerprint, profile, code, [lan, fingerprint](bool accepted) {
        if (lan) {
            lan->answerPairing(fingerprint, accepted);
        }
    });
}

// Edit sends the picture being edited, Organize and Slide Show send a package; on the other tabs
// the button does nothing.
void MainWindow::SendPictBtnClick() {
    switch (activeTab()) {
    case MainTab::Edit:
        SendPhotoToPeer();
        break;
    case MainTab::Organize:
    case MainTab::SlideShow:
        SendPackageToPeer(activeTab());
        break;
    default:
        break;
    }
}

void MainWindow::SendPhotoToPeer() {
    // This copy shares its pixels with the editor until one side changes them, so edits made
    // during the encoding do not reach the picture being sent.
    const QImage picture = edit_.Image1;
    QComboBox* users = TSetOptn1->CMBUSERS;
    if (!lan_ || users->count() == 0) {
        return;
    }
    if (picture.isNull()) {
        prompter_->warn(QStringLiteral("Please, Select a Photo before Sending"));
        return;
    }
    // The peer is fixed before the encoding starts, because the list may be rebuilt before the
    // handler runs.
    const QString fingerprint = users->currentData().toString();
    const QString entry = users->currentText();
    const QString description = photoDescription(entry, edit_.PICTFILENAME);
    // A 12 MP picture takes a second to encode: the window stays usable meanwhile.
    runAside<QByteArray>(
        this, [picture] { return encodeImage(picture, "PNG"); },
        [this, fingerprint, entry, description](Outcome<QByteArray>& png) {
            if (!png.value) {
                prompter_->warn(QStringLiteral("The photo could not be prepared: ") + png.error);
                return;
            }
            // A photo is sent from memory, so the send is recorded with an empty package.
            watchSend(lan_->sendPhoto(fingerprint, description, *png.value), entry, {});
        });
}

void MainWindow::SendPackageToPeer(MainTab tab) {
    QComboBox* users = TSetOptn1->CMBUSERS;
    if (!lan_ || users->count() == 0) {
        prompter_->warn(QStringLiteral("No other computer or device was found on the LAN. Press Connect in "
                                       "the Options window to look again."));
        return;
    }
    // One package at a time: the flag is shared with the toolbar's mail and with the import of
    // received packages, and a click meanwhile is ignored.
    if (packaging_) {
        return;
    }
    // The peer is taken now: the list may be rebuilt while the package is being made.
    const QString fingerprint = users->currentData().toString();
    const QString entry = users->currentText();
    std::optional<PackageJob> job = askForPackage(tab, isMobilePeer(entry));
    if (!job) {
        return;
    }
    const QString description = packageDescription(job->name, entry);
    packaging_ = true;
    runAside<BuiltPackage>(
        this, std::move(job->build), [this, fingerprint, entry, description](Outcome<BuiltPackage>& built) {
            // Cleared before anything else in the handler, so a failed build does not block later
            // packages.
            packaging_ = false;
            if (!built.value) {
                prompter_->warn(QStringLiteral("The package could not be made: ") + built.error);
                return;
            }
            // Files that could not be read do not stop the send: the user is told and the rest
            // goes out.
            warnSkippedFiles(*built.value);
            watchSend(lan_->sendPackage(fingerprint, description, built.value->sendPath), entry,
                      *built.value);
        });
}

// Records a send under its id, with its dialog, the peer's name and the package. showSendProgress
// and finishSend find it by that id; the entry stays until finishSend takes it out.
void MainWindow::watchSend(quint64 id, const QString& peer, const BuiltPackage& package) {
    auto* progress = new QProgressDialog(QStringLiteral("Sending to %1").arg(peer), QStringLiteral("Cancel"),
                                         0, 100, this);
    progress->setWindowTitle(QStringLiteral("Send"));
    progress->setMinimumDuration(500);
    // With auto close and auto reset on, the dialog would reset and hide itself at 100, although
    // the send is over only when sendFinished arrives.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // Cancel only asks the service to stop. The entry is kept, so that finishSend can still clear
    // up.
    connect(progress, &QProgressDialog::canceled, this, [this, id] { lan_->cancelSend(id); });
    sends_.insert(id, Send{progress, peer, package});
}

void MainWindow::showSendProgress(quint64 id, qint64 done, qint64 total) {
    const auto send = sends_.constFind(id);
    // Progress for an id not in sends_ is ignored, and a total of 0 would divide by zero.
    if (send != sends_.constEnd() && send->progress && total > 0) {
        // The product is taken in 64 bits, so gigabytes do not overflow: 3,000,000 of 12,000,000
        // bytes gives 25.
        send->progress->setValue(static_cast<int>(done * 100 / total));
    }
}

// Ends a send of either kind. The entry is taken out of sends_ first, and the package goes to
// removeSendCopy whether the send succeeded, failed or was cancelled.
void MainWindow::finishSend(quint64 id, bool ok, const QString& message) {
    const Send send = sends_.take(id);
    const bool cancelled = send.progress && send.progress->wasCanceled();
    if (send.progress) {
        send.progress->deleteLater();
    }
    removeSendCopy(send.package);
    if (ok) {
        statusBar()->showMessage(QStringLiteral("Sent to %1.").arg(send.peer), 10000);
    } else if (!cancelled) {
        prompter_->warn(QStringLiteral("Nothing was sent to %1: %2").arg(send.peer, message));
    }
}

void MainWindow::receivePhoto(const QString& description, const QImage& picture) {
    // What a resource is follows from its description, as between all copies of the family.
    if (classifyDescription(description) != ReceivedKind::Photo) {
        return;
    }
    // Pending edits are settled before the received photo is shown.
    editTab_->ChkSaveEdits();
    TTetherWin1->showReceivedPhoto(picture);
}

// The file at path is this method's to dispose of: it is deleted when the description is not that
// of a package, and otherwise handed to keepReceivedPackage.
void MainWindow::receivePackage(const QString& description, const QString& path) {
    if (classifyDescription(description) != ReceivedKind::Package) {
        QFile::remove(path);
        return;
    }
    // The name, root and folder are copied here, so the work off this thread does not touch the
    // session.
    const QString name = packageNameOf(description);
    const QString root = session_.paths().rootPath;
    const QString folder = session_.SAVETOTRAN_FOLDER;
    // Moving a package of gigabytes onto the disk for good takes a moment: aside from the window.
    runAside<QString>(
        this, [path, root, folder] { return keepReceivedPackage(path, root, folder); },
        [this, name](Outcome<QString>& kept) {
            if (!kept.value) {
                prompter_->warn(QStringLiteral("A package arrived but could not be kept: ") + kept.error);
                return;
            }
            // The question is answered later, when kept no longer exists, so the callback holds
            // its own copy of the path. The guard covers a window closed by then. A no merges
            // nothing and leaves the kept file alone.
            prompter_->askLater(addReceivedPackageQuestion(name),
                                [this, zip = *kept.value, guard = QPointer<MainWindow>(this)](bool yes) {
                                    if (guard && yes) {
                                        importReceivedPackage(zip);
                                    }
                                });
        });
}

// Connects the received-photos window to the thumbnails, the editor and the help. TTetherWin1 and
// thumbnailsTab_ must exist when it runs.
void MainWindow::connectReceivedPhotos() {
    connect(TTetherWin1, &ReceivedPhotosWindow::thumbnailAdded, thumbnailsTab_,
            &ThumbnailsTab::AddThumbNailBitmap);
    connect(TTetherWin1, &ReceivedPhotosWindow::editRequested, this,
            [this](const QImage& picture, const QString& name) {
                // Settled before openImage replaces the picture those edits belong to.
                editTab_->ChkSaveEdits();
                editTab_->openImage(picture, name);
                setActiveTab(MainTab::Edit);
            });
    connect(TTetherWin1, &ReceivedPhotosWindow::helpRequested, this, [this] {
        session_.FRMTETH_FLG = true;
        THelpBtnClick();
    });
}

} // namespace lumetra
