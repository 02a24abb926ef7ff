// The main window's share of the cloud services: what the cloud panel may ask of the other tabs, and
// the toolbar's album uploads handed to it.
#include "app/MainWindow.h"

#include "app/Prompter.h"
#include "organizer/OrganizeTab.h"
#include "sharing/CloudPanel.h"
#include "sharing/MailCloudTab.h"
#include "slideshow/SlideShowTab.h"
#include "store/TableError.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QToolButton>

namespace lumetra {

// Fills the struct through which the cloud panel reaches the rest of the window. The callbacks
// look up organizeTab_ and slideShowTab_ when they run, not here, so those pages must exist before
// the panel calls one. The keyring pointer and the root path are read once, now.
CloudPanelServices MainWindow::cloudPanelServices() {
    CloudPanelServices cloud;
    cloud.prompter = prompter_;
    cloud.dialogs = dialogs_;
    cloud.openFilterIndex = [this] { return openFilterIndex_; };
    cloud.addToAlbum = [this] {
        try {
            addToAlbum(QStringLiteral("DA"));
        } catch (const TableError& error) {
            // A table failure ends the callback here: the lists, the active tab and the shown
            // pictures stay as they were.
            prompter_->warn(error.message());
            return;
        }
        FillAlbumLists();
        setActiveTab(MainTab::Organize);
        organizeTab_->ListAlbumPictures();
    };
    cloud.addToShow = [this](const QString& path) {
        setActiveTab(MainTab::SlideShow);
        slideShowTab_->addFiles({path});
    };
    cloud.showHelp = [this] { THelpBtnClick(); };
    cloud.setSendEnabled = [this](bool enabled) { SendPictBtn->setEnabled(enabled); };
    cloud.albumItems = [this] {
        QList<AlbumUploadItem> items;
        for (const AlbumRecord& record : albums_.ListAlbumPictures()) {
            items.append({record.path, record.description, record.searchWord});
        }
        return items;
    };
    cloud.albumDownloaded = [this] {
        BuildAlbumTrees();
        FillAlbumLists();
        organizeTab_->ListAlbumPictures();
    };
    cloud.albums = &albums_;
    cloud.albumHeaderChoices = [this] {
        // A downloaded album's header takes the organizer's choices, the sixth when none is made.
        for (QComboBox* choice : {organizeTab_->CMBPRIORITY, organizeTab_->CMBGROUP}) {
            // The count is checked because index 5 needs six entries. With six and no choice, -1
            // becomes 5, and the organizer's own box changes too; with five, the box stays without
            // a choice.
            if (choice->currentIndex() < 0 && choice->count() > 5) {
                choice->setCurrentIndex(5);
            }
        }
        return QStringList{organizeTab_->CMBPRIORITY->currentText(), organizeTab_->CMBGROUP->currentText()};
    };
    cloud.openBrowser = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    cloud.secrets = keyring_.get();
    cloud.dataFolder = session_.paths().rootPath;
    return cloud;
}

// A button's place in uploadButtons_ decides its service, so the order 0, 1, 2 must match the
// order the toolbar adds them in. mailCloudTab_ must already be made.
void MainWindow::connectCloudPanel() {
    CloudPanel* panel = mailCloudTab_->Panel14;
    connect(uploadButtons_.at(0), &QToolButton::clicked, panel, &CloudPanel::TUpldGoogBtnClick);
    connect(uploadButtons_.at(1), &QToolButton::clicked, panel, &CloudPanel::TUpldflckrBtnClick);
    connect(uploadButtons_.at(2), &QToolButton::clicked, panel, &CloudPanel::TUpldFBBtnClick);
}

} // namespace lumetra
