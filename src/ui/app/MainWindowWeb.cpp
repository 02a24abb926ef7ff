// The main window's share of pictures and media from web addresses: the window that fetches them,
// and what the toolbar's "Internet" does with the address chosen there.
#include "app/MainWindow.h"

#include "editor/EditTab.h"
#include "media/MediaTab.h"
#include "sharing/GetUrlWindow.h"
#include "sharing/WebAddresses.h"

namespace lumetra {

void MainWindow::createWebFetchWindow() {
    TGetUrl1 = new GetUrlWindow(
        session_.paths(), session_, *prompter_, [this] { THelpBtnClick(); }, this);
}

void MainWindow::ShareBtnClick() {
    finishBuilding();
    TGetUrl1->exec();
    if (!session_.CANCEL_FLG) {
        const QString address = TGetUrl1->chosenAddress();
        session_.CURRENT_PATH = address;
        if (isPictureAddress(address)) {
            // The window hands over only the picture fetched from this address.
            if (TGetUrl1->shownAddress() == address) {
                editTab_->ChkSaveEdits();
                // A picture from the web has no file to compare with: all three copies are the one received.
                editTab_->openImage(TGetUrl1->picture(), addressFileName(address), EditTab::Comparison::Same);
                setActiveTab(MainTab::Edit);
            }
        } else if (isMediaAddress(address)) {
            mediaTab_->playAddress(address);
        }
    }
    session_.CANCEL_FLG = false;
}

} // namespace lumetra
