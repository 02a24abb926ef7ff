/*
 * Carries out toolbar clicks for the tab that is showing: the Open, Favorite, Delete, Undo and
 * Save handlers ask activeTab() and call that tab's own method. The state they share is in
 * session_: CURRENT_PATH is the current file, HLDPATH2 the path given to the file dialogs, HLDPATH
 * the comparison picture for the next thumbnail opened, and VIEWED_LIST with VIEWED_POS the
 * pictures to step through. ChkSaveEdits runs on the editor before the dialog or the thumbnails
 * load another picture into it.
 */
#include "app/Caption.h"
#include "app/FileDialogs.h"
#include "app/Helpers.h"
#include "app/MainWindow.h"
#include "app/OptionsWindow.h"
#include "app/Prompter.h"
#include "app/SelectFileWindow.h"
#include "batch/BatchTab.h"
#include "browser/ThumbnailsTab.h"
#include "editor/EditTab.h"
#include "filetypes/DialogFilters.h"
#include "media/MediaTab.h"
#include "organizer/OrganizeTab.h"
#include "slideshow/SlideShowTab.h"
#include "store/TableError.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>

// The main window's toolbar buttons, handed to the tab that is active.

namespace lumetra {

// Several chosen files go whole to the organizer, slide show, batch and media tabs; the editor and
// the thumbnails use only the first.
void MainWindow::TOpenBtnClick() {
    const QStringList filters = toQtNameFilters(openFilter_);
    const FileDialogAnswer answer =
        dialogs_->openFiles(this, {QStringLiteral("Open Pictures To View or Add To Favorites or Slide Show"),
                                   filters, qtFilterIndex(openFilterIndex_, static_cast<int>(filters.size())),
                                   session_.HLDPATH2, QString()});
    if (answer.cancelled()) {
        return;
    }
    const QString chosen = answer.files.first();
    // slash counts from 1, and 0 means no delimiter. For /pics/a.jpg it is 6, so left(slash) gives
    // the editor /pics/ and left(slash - 1) gives the thumbnails /pics.
    const int slash = InStrRev(chosen, FILE_DELIM2);
    switch (activeTab()) {
    case MainTab::Edit:
        editTab_->ChkSaveEdits();
        session_.SETFOLDER = slash > 0 ? chosen.left(slash) : QString();
        editTab_->openPicture(chosen);
        break;
    case MainTab::Organize:
        organizeTab_->addFiles(answer.files);
        break;
    case MainTab::SlideShow:
        slideShowTab_->addFiles(answer.files);
        break;
    case MainTab::ThumbNails:
        session_.SETFOLDER = slash > 0 ? chosen.left(slash - 1) : chosen;
        setWindowTitle(HLDCAPTION + QStringLiteral(" - ") + session_.SETFOLDER);
        thumbnailsTab_->ScanThumbFolder();
        break;
    case MainTab::Batch:
        batchTab_->addFiles(answer.files);
        // The index is stored counted from 1, so an answer of 2 is kept as 3. While the list is
        // empty the earlier value stays.
        if (batchTab_->ListBox11->count() > 0) {
            session_.filterIndexes.HLDFILTER_INDEX = answer.filterIndex + 1;
        }
        break;
    case MainTab::MultiMedia:
        mediaTab_->openFiles(answer.files);
        break;
    default:
        break;
    }
    // With the organizer showing, CURRENT_PATH is not replaced by the chosen file, so HLDPATH2
    // below takes whatever CURRENT_PATH already holds.
    if (activeTab() != MainTab::Organize) {
        session_.CURRENT_PATH = chosen;
    }
    session_.HLDPATH2 = session_.CURRENT_PATH;
}

// The file on disk comes first; receivedPicture is used only when path does not exist, and is then
// named by joining path to SAVETOTRAN_FOLDER. If nothing opens, HLDPATH and the active tab stay as
// they were.
void MainWindow::openFromThumbnails(const QString& path, const QImage& receivedPicture) {
    editTab_->ChkSaveEdits();
    const QString comparison =
        !session_.HLDPATH.isEmpty() && QFileInfo::exists(session_.HLDPATH) ? session_.HLDPATH : QString();
    bool opened = false;
    if (QFileInfo::exists(path)) {
        opened = editTab_->openPicture(path, comparison);
    } else if (!receivedPicture.isNull()) {
        editTab_->openImage(receivedPicture, session_.SAVETOTRAN_FOLDER + path);
        opened = true;
    }
    if (opened) {
        // Has to follow the opening, which still needed the old HLDPATH for its comparison; from
        // here this picture is the one the next thumbnail is compared with.
        session_.HLDPATH = session_.CURRENT_PATH;
        setActiveTab(MainTab::Edit);
    }
}

void MainWindow::stepViewed(int step) {
    // An empty list would give the clamp below an upper bound of -1, under its lower bound of 0,
    // which std::clamp does not allow.
    if (session_.VIEWED_LIST.isEmpty()) {
        return;
    }
    // Stepping stops at the ends instead of wrapping: with 5 pictures and position 4, a step of 1
    // gives 5, is held at 4, and the last picture is shown again.
    session_.VIEWED_POS =
        std::clamp(session_.VIEWED_POS + step, 0, static_cast<int>(session_.VIEWED_LIST.size()) - 1);
    editTab_->showViewed(session_.VIEWED_LIST[session_.VIEWED_POS]);
}

// Reads the organizer's boxes even when another tab is showing, so organizeTab_ must exist. A
// TableError is left to the caller, and the trees are then not rebuilt.
void MainWindow::addToAlbum(const QString& code) {
    albums_.AddToAlbum(code, QString(), organizeTab_->CMBPRIORITY->currentText(),
                       organizeTab_->CMBGROUP->currentText());
    BuildAlbumTrees();
}

void MainWindow::FavoriteBtnClick() {
    try {
        // With an empty CURRENT_PATH the Edit tab matches no branch, and the click does nothing.
        if (activeTab() == MainTab::Edit && !session_.CURRENT_PATH.isEmpty()) {
            addToAlbum(QStringLiteral("DA"));
        } else if (activeTab() == MainTab::MultiMedia) {
            mediaTab_->FavoriteBtnClick();
        } else if (activeTab() == MainTab::Organize) {
            // The flag is set before exec(), which blocks until the window closes; only then is
            // CANCEL_FLG read to decide whether to refresh the list and the caption.
            session_.FRMSAVE_FLG = QStringLiteral("OO");
            TSelectFile1->exec();
            if (!session_.CANCEL_FLG) {
                organizeTab_->ListAlbumPictures();
                Label3A->setText(session_.CURR_PHOTOALBUM);
            }
        }
    } catch (const TableError& error) {
        prompter_->warn(error.message());
    }
}

void MainWindow::DeleteBtnClick() {
    if (activeTab() == MainTab::Organize) {
        organizeTab_->OrgDelBtnClick();
    } else if (activeTab() == MainTab::MultiMedia) {
        mediaTab_->DeleteBtnClick();
    } else if (activeTab() == MainTab::SlideShow) {
        slideShowTab_->DeleteBtnClick();
    } else if (activeTab() == MainTab::Batch || activeTab() == MainTab::ThumbNails) {
        batchTab_->MenuItem21Click();
    }
}

void MainWindow::UndoBtnClick() {
    if (activeTab() == MainTab::Edit) {
        editTab_->UndoBtnClick();
    }
}

void MainWindow::SaveBtnClick() {
    switch (activeTab()) {
    case MainTab::Edit:
        editTab_->SaveBtnClick();
        break;
    case MainTab::SlideShow:
        slideShowTab_->SaveBtnClick();
        break;
    case MainTab::Organize:
        // A name of spaces alone counts as empty. The return keeps OrgSavBtnClick from running,
        // and the focus goes to the box to fill in.
        if (organizeTab_->Edit8->text().trimmed().isEmpty()) {
            prompter_->warn(
                QStringLiteral("You must Enter a Photo Album Name and Description before saving."));
            organizeTab_->Edit8->setFocus();
            return;
        }
        organizeTab_->OrgSavBtnClick();
        break;
    case MainTab::Batch:
        // The dialog with the settings it last had; nothing is written.
        dialogs_->saveFile(this,
                           {QString(), toQtNameFilters(session_.WKFILTER), 0, session_.HLDPATH2, QString()});
        break;
    case MainTab::MultiMedia:
        mediaTab_->SaveBtnClick();
        break;
    default:
        break;
    }
}

} // namespace lumetra
