/*
 * Connects the slide-show panel with the store in services_.shows: handlers write to the store,
 * then rebuild or relabel the tree from what it holds. CURRENT_SLIDESHOW and CURRENT_SSPICTURE in
 * the session carry the selection from one handler to the next, and SAVESSPICT_FLG tells whether
 * that picture's record is open to changes of time and transition. Writes to the store run inside
 * guarded, which turns the known errors into a warning and a false result, so that callers can
 * leave out the refresh. SKIP_FLG keeps the panel's own changes to the show list from acting as
 * the user's choice.
 */
#include "slideshow/SlideShowTab.h"

#include "app/IoError.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "slideshow/ShowPreview.h"
#include "slideshow/SlideShowTree.h"
#include "store/TableError.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <array>

namespace lumetra {

namespace {

const QString kNameMissing =
    QStringLiteral("You must Enter a Slide Show Name and Description before saving.");

// A number of seconds as the time list writes it: " 5 Seconds", "45 Seconds".
QString timeItemFor(int seconds) {
    return QStringLiteral("%1 Seconds").arg(seconds, 2);
}

// The position of the checked button, or -1 when none is checked. Array order gives the stored
// number, so the lists in currentHeader, showHeader and playSettings must keep the same order.
template <size_t N>
int checkedIndex(const std::array<QRadioButton*, N>& buttons) {
    for (size_t i = 0; i < N; ++i) {
        if (buttons[i]->isChecked()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

// Runs work and reports whether it came to its end. Nothing is undone after an error: steps of
// work finished before the throw stay done. Exceptions of other types pass through to the caller.
template <typename Work>
bool SlideShowTab::guarded(Work&& work) {
    try {
        work();
        return true;
    } catch (const TableError& error) {
        services_.prompter->warn(error.message());
    } catch (const IoError& error) {
        services_.prompter->warn(error.message());
    } catch (const ShowFileRefused& error) {
        services_.prompter->warn(error.message());
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Settings

ShowHeader SlideShowTab::currentHeader() const {
    ShowHeader header;
    header.description = Edit12->text();
    // With no button checked, the -1 becomes 0, so a header is stored with the first choice.
    header.pcntScreen = std::max(0, checkedIndex(std::array{RDSSSIZE0, RDSSSIZE1, RDSSSIZE2, RDSSSIZE3}));
    header.geomDisp = std::max(0, checkedIndex(std::array{RD2D, RDCUBE, RDSPHERE, RDTRIANGLE, RDCYLNDR}));
    header.backColor = BACKGRND_CLR;
    header.innerFrameColor = INNERFRAM_CLR;
    header.outerFrameColor = OUTERFRAM_CLR;
    header.innerFrameSize = SSINNSPINF->value();
    header.outerFrameSize = SSOUTSPINF->value();
    header.stretchPhoto = CHKSTRETCH->isChecked();
    return header;
}

void SlideShowTab::showHeader(const ShowHeader& header) {
    Edit12->setText(header.description);
    const std::array sizes{RDSSSIZE0, RDSSSIZE1, RDSSSIZE2, RDSSSIZE3};
    // A stored number outside the buttons' range leaves the present choice as it is.
    if (header.pcntScreen >= 0 && header.pcntScreen < static_cast<int>(sizes.size())) {
        sizes[static_cast<size_t>(header.pcntScreen)]->setChecked(true);
    }
    const std::array displays{RD2D, RDCUBE, RDSPHERE, RDTRIANGLE, RDCYLNDR};
    if (header.geomDisp >= 0 && header.geomDisp < static_cast<int>(displays.size())) {
        displays[static_cast<size_t>(header.geomDisp)]->setChecked(true);
    }
    BACKGRND_CLR = header.backColor;
    INNERFRAM_CLR = header.innerFrameColor;
    OUTERFRAM_CLR = header.outerFrameColor;
    SSINNSPINF->setValue(header.innerFrameSize);
    SSOUTSPINF->setValue(header.outerFrameSize);
    CHKSTRETCH->setChecked(header.stretchPhoto);
    showFrameColours();
}

// Takes the values now in the panel, saved or not, so a show can be tried out before its header is
// stored.
ShowPlaySettings SlideShowTab::playSettings() const {
    ShowPlaySettings settings;
    settings.show = session_.CURRENT_SLIDESHOW;
    settings.picturesFile = services_.shows->pictures().fileName();
    settings.audioFile = services_.shows->audio().fileName();
    // Unlike in currentHeader, -1 is passed on here, as the player tells no size choice from the
    // first one.
    settings.sizeChoice = checkedIndex(std::array{RDSSSIZE0, RDSSSIZE1, RDSSSIZE2, RDSSSIZE3});
    settings.geomDisp = std::max(0, checkedIndex(std::array{RD2D, RDCUBE, RDSPHERE, RDTRIANGLE, RDCYLNDR}));
    settings.stretch = CHKSTRETCH->isChecked();
    settings.backColor = BACKGRND_CLR;
    settings.innerFrameColor = INNERFRAM_CLR;
    settings.outerFrameColor = OUTERFRAM_CLR;
    settings.innerFrameSize = SSINNSPINF->value();
    settings.outerFrameSize = SSOUTSPINF->value();
    settings.pickerColor = pickerColour_;
    return settings;
}

// Turns the text of the time box into the form of a list item. A listed text is returned
// unchanged, a blank one becomes a single space, and a typed text from which 7 seconds can be read
// becomes " 7 Seconds". Anything else falls back to the last accepted time, so callers do not get
// unreadable text.
QString SlideShowTab::timeItem() const {
    QString text = CMBTIME->currentText();
    if (CMBTIME->findText(text, Qt::MatchExactly) >= 0) {
        return text;
    }
    if (text.trimmed().isEmpty()) {
        return QStringLiteral(" ");
    }
    if (const std::optional<int> seconds = SlideShowStore::leadingSeconds(text)) {
        return timeItemFor(*seconds);
    }
    return lastTimeItem_;
}

QString SlideShowTab::transition() const {
    const QListWidgetItem* item = ListBox4->currentItem();
    return item ? item->text() : QString();
}

void SlideShowTab::ShowFrameOptions() {
    // Frames and stretching belong to the flat display only.
    const bool flat = RD2D->isChecked();
    for (QWidget* control :
         std::initializer_list<QWidget*>{RDFRAME2, RDFRAME3, SSINNSPINF, SSOUTSPINF, Label40, CHKSTRETCH}) {
        // Hiding a control does not clear it: currentHeader and playSettings still read the frame
        // sizes and stretching while another display is chosen.
        control->setVisible(flat);
    }
    if (!flat && !RDFRAME1->isChecked()) {
        RDFRAME1->setChecked(true); // the picker must not go on setting a frame that is out of sight
    }
}

void SlideShowTab::ColorPicker1Click() {
    const quint32 argb = pickerColour_.rgba();
    if (RDFRAME1->isChecked()) {
        BACKGRND_CLR = argb;
    } else if (RDFRAME2->isChecked()) {
        INNERFRAM_CLR = argb;
    } else if (RDFRAME3->isChecked()) {
        OUTERFRAM_CLR = argb;
    }
    showFrameColours();
}

// ---------------------------------------------------------------------------------------------
// Shows

void SlideShowTab::setCurrentShow(const QString& name) {
    session_.CURRENT_SLIDESHOW = name;
    if (isVisible() && services_.showCaption) {
        services_.showCaption(name);
    }
}

void SlideShowTab::chooseInShowList(const QString& name) {
    // CMBSLSChange returns at once while this flag is set. Without it, selecting the name here
    // could narrow the tree to that show and rebuild it.
    session_.SKIP_FLG = true;
    const int index = CMBSLS->findText(name, Qt::MatchExactly);
    if (index >= 0) {
        CMBSLS->setCurrentIndex(index);
    }
    session_.SKIP_FLG = false;
}

void SlideShowTab::refreshShowLists() {
    // The lists are filled afresh; the tree keeps to the show it kept to.
    const std::optional<QString> chosen = services_.shows->chosenShow();
    if (services_.fillShowLists) {
        services_.fillShowLists();
    }
    // After a deletion the remembered show may be gone; it is then not set as the filter again.
    if (chosen && services_.shows->hasShow(*chosen)) {
        services_.shows->showOnly(*chosen);
    }
    chooseInShowList(session_.CURRENT_SLIDESHOW);
}

void SlideShowTab::BuildShowTree() {
    QList<ShowNode> shows;
    // The shows are read before the tree is touched, so a failed read leaves the old tree
    // standing.
    if (guarded([&] { shows = services_.shows->BuildShowTree(); })) {
        BuildShowTree(shows);
    }
}

void SlideShowTab::BuildShowTree(const QList<ShowNode>& shows) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    fillShowTree(*TreeView2, shows, *services_.pictures, types_);
    QApplication::restoreOverrideCursor();
}

void SlideShowTab::CMBSLSChange() {
    if (session_.SKIP_FLG || CMBSLS->count() == 0 || CMBSLS->currentIndex() < 0) {
        return;
    }
    const QString name = CMBSLS->itemText(CMBSLS->currentIndex());
    std::optional<ShowHeader> header;
    // Both store calls come before the panel and session are changed, so an error in either leaves
    // the fields on the show they had.
    const bool read = guarded([&] {
        services_.shows->showOnly(name);
        header = services_.shows->headerOf(name);
    });
    if (!read) {
        return;
    }
    Edit11->setText(name); // the show being edited
    setCurrentShow(name);
    BuildShowTree();
    if (header) {
        showHeader(*header);
    }
}

void SlideShowTab::SSNewBtnClick() {
    // A picture selected in the old show must not be added to the new one by the next Save.
    SAVESSPICT_FLG = false;
    // The list's hidden state is what records the mode: list shown for an old show, name field for
    // a new one. isHidden is asked because isVisible is also false whenever a parent is not on
    // screen.
    if (!CMBSLS->isHidden()) {
        CMBSLS->hide();
        Label37->hide();
        Edit11->show();
        Label38->show();
        SSNewBtn->setText(QStringLiteral("Old Show"));
        Edit11->setText(QStringLiteral("New Slide Show"));
        setCurrentShow(Edit11->text());
        if (Edit12->text().trimmed().isEmpty()) {
            Edit12->setText(QStringLiteral("New Slide Show Description"));
        }
        Edit11->setFocus();
        Edit11->selectAll();
    } else {
        CMBSLS->show();
        Label37->show();
        Edit11->hide();
        Label38->hide();
        SSNewBtn->setText(QStringLiteral("New Show"));
    }
}

void SlideShowTab::SSStopBtnClick() {
    // The button's text is its state. TreeView2DblClick sets "Stop" when it handles a video or
    // music item; a click then stops the media and puts "All" back. With either text, the click
    // also lifts the filter and shows every show.
    if (SSStopBtn->text() == QLatin1String("Stop")) {
        // Music started from the tree stops with it.
        if (services_.stopMedia) {
            services_.stopMedia();
        }
        SSStopBtn->setText(QStringLiteral("All"));
    }
    services_.shows->showAll();
    BuildShowTree();
}

void SlideShowTab::SSRunBtnClick() {
    // The selection only permits the run. The show played is the session's current one, put into
    // the settings by playSettings.
    if (selectedItem()) {
        Q_EMIT runShowRequested(playSettings());
    }
}

// ---------------------------------------------------------------------------------------------
// The tree

ShowTreeItem* SlideShowTab::selectedItem() const {
    if (TreeView2->topLevelItemCount() == 0) {
        return nullptr;
    }
    QTreeWidgetItem* item = TreeView2->currentItem();
    // A tree can keep a current item that is no longer selected, so both are asked. The cast
    // relies on the tree holding nothing but ShowTreeItem rows.
    return item && item->isSelected() ? static_cast<ShowTreeItem*>(item) : nullptr;
}

// Sets the time box from a stored time in three steps: an item with the same stored form, then an
// item with the same number of seconds, then free text. If 90 seconds is not listed, the box gets
// "90 Seconds" as typed text. A time that fits none of these leaves the box alone. Each success
// also updates lastTimeItem_, so CMBTIMEEdited does not take the new text for a user's edit.
void SlideShowTab::chooseTime(const QString& tranTime) {
    int index = -1;
    for (int i = 0; i < CMBTIME->count() && index < 0; ++i) {
        if (SlideShowStore::timeText(CMBTIME->itemText(i)) == tranTime) {
            index = i;
        }
    }
    const std::optional<int> seconds = SlideShowStore::leadingSeconds(tranTime);
    if (index < 0 && seconds) {
        // A time typed earlier, or written without its leading blank.
        index = CMBTIME->findText(timeItemFor(*seconds), Qt::MatchExactly);
        if (index < 0) {
            CMBTIME->setEditText(timeItemFor(*seconds));
            lastTimeItem_ = CMBTIME->currentText();
            return;
        }
    }
    if (index >= 0) {
        CMBTIME->setCurrentIndex(index);
        CMBTIME->setEditText(CMBTIME->itemText(index));
        lastTimeItem_ = CMBTIME->itemText(index);
    }
}

void SlideShowTab::TreeView2Click() {
    ShowTreeItem* item = selectedItem();
    if (!item) {
        return;
    }
    const QString show = item->show();
    std::optional<ShowHeader> header;
    std::optional<ShowFile> picture;
    // The records are read first; on an error the click changes neither the session nor the panel.
    const bool read = guarded([&] {
        header = services_.shows->headerOf(show);
        if (item->kind() == ShowItemKind::Picture) {
            picture = services_.shows->pictureOf(show, item->path());
        }
    });
    if (!read) {
        return;
    }
    setCurrentShow(show);
    Edit11->setText(show);
    Edit12->setText(header ? header->description : QString());
    if (item->kind() == ShowItemKind::Show) {
        SAVESSPICT_FLG = false;
    } else {
        session_.CURRENT_SSPICTURE = item->path();
        if (types_.isPictureFile(item->path())) {
            Image4->showPicture(item->path());
        }
        // Time and transition come from the record: a file name may hold " - " itself.
        if (picture) {
            const QList<QListWidgetItem*> found = ListBox4->findItems(picture->tranEffect, Qt::MatchExactly);
            // An effect that is not in the list leaves the earlier list choice in place.
            if (!found.isEmpty()) {
                ListBox4->setCurrentItem(found.first());
            }
            chooseTime(picture->tranTime);
        }
        // From here on, CMBTIMEClick and ListBox4DblClick write to this item's record, and Save
        // passes its path to the store with the panel's time and transition.
        SAVESSPICT_FLG = true;
    }
    // Only the list follows the click; the tree keeps its rows, so the clicked item stays valid.
    chooseInShowList(show);
}

void SlideShowTab::TreeView2DblClick() {
    ShowTreeItem* item = selectedItem();
    if (!item || item->kind() == ShowItemKind::Show) {
        return;
    }
    const QString path = item->path();
    // Every video and music type plays, wherever it is filed.
    const bool media = item->kind() == ShowItemKind::Music || types_.isMediaType(GetUpperExt(path)) ||
                       SlideShowStore::isAudioType(GetUpperExt(path).toLower());
    if (!media) {
        // The session is brought up to date before editPicture runs, so the callback finds the
        // show and picture it was called for.
        setCurrentShow(item->show());
        session_.CURRENT_SSPICTURE = path;
        if (services_.editPicture) {
            services_.editPicture(path);
        }
        return;
    }
    if (services_.playMedia) {
        services_.playMedia(path.trimmed());
    }
    if (services_.showTitle) {
        services_.showTitle(path);
    }
    // The next click on this button now stops the media.
    SSStopBtn->setText(QStringLiteral("Stop"));
}

// Reads the record back instead of using the panel's values, so the label shows what was really
// stored. Changing the text in place leaves the rows themselves, and with them the selection,
// alone.
void SlideShowTab::refreshPictureLabels(const QString& show, const QString& path) {
    std::optional<ShowFile> record;
    if (!guarded([&] { record = services_.shows->pictureOf(show, path); }) || !record) {
        return;
    }
    for (int i = 0; i < TreeView2->topLevelItemCount(); ++i) {
        auto* top = static_cast<ShowTreeItem*>(TreeView2->topLevelItem(i));
        if (top->show() != show) {
            continue;
        }
        for (int j = 0; j < top->childCount(); ++j) {
            auto* child = static_cast<ShowTreeItem*>(top->child(j));
            // The search goes on after a match, so if a show holds the same file twice, both rows
            // get the new label.
            if (child->kind() == ShowItemKind::Picture && child->path() == path) {
                child->setText(0, pictureLabel(*record));
            }
        }
    }
}

void SlideShowTab::removeItem(ShowTreeItem* item) {
    // Both path and show must match, as the same file can be in several shows and removing it from
    // another must not end the editing here.
    if (item->path() == session_.CURRENT_SSPICTURE && item->show() == session_.CURRENT_SLIDESHOW) {
        SAVESSPICT_FLG = false; // Save must not bring it back
    }
    // Deleting the item also takes it out of its tree; callers must not use the pointer
    // afterwards.
    delete item;
}

// Writes into the selected picture's record, then shows the record as it now stands.
void SlideShowTab::ListBox4DblClick() {
    // Without a selected record there is nothing to write to, and without a current list item
    // transition() would give an empty effect.
    if (!SAVESSPICT_FLG || !ListBox4->currentItem()) {
        return;
    }
    const QString show = session_.CURRENT_SLIDESHOW;
    const QString path = session_.CURRENT_SSPICTURE;
    bool written = false;
    guarded([&] { written = services_.shows->setPictureEffect(show, path, transition()); });
    if (written) {
        refreshPictureLabels(show, path);
    }
}

void SlideShowTab::CMBTIMEClick() {
    // The time is remembered even when no picture is being edited: it is the fallback for
    // unreadable text and the value files added later will get.
    lastTimeItem_ = timeItem();
    if (!SAVESSPICT_FLG) {
        return;
    }
    const QString show = session_.CURRENT_SLIDESHOW;
    const QString path = session_.CURRENT_SSPICTURE;
    bool written = false;
    guarded([&] {
        written = services_.shows->setPictureTime(show, path, SlideShowStore::timeText(lastTimeItem_));
    });
    if (written) {
        refreshPictureLabels(show, path);
    }
}

void SlideShowTab::CMBTIMEEdited() {
    const QString text = CMBTIME->currentText();
    // Text that has already been accepted is not written a second time.
    if (text == lastTimeItem_) {
        return;
    }
    QString item;
    if (CMBTIME->findText(text, Qt::MatchExactly) >= 0) {
        item = text;
    } else if (text.trimmed().isEmpty()) {
        item = QStringLiteral(" ");
    } else if (const std::optional<int> seconds = SlideShowStore::leadingSeconds(text)) {
        item = timeItemFor(*seconds);
    } else {
        // The old text goes back before the warning, so if this is called again while the message
        // is open, it finds nothing changed and returns.
        CMBTIME->setEditText(lastTimeItem_);
        services_.prompter->warn(
            QStringLiteral("\"%1\" is not a number of seconds. Enter a number from 0 to %2.")
                .arg(text)
                .arg(SlideShowStore::kMaxSeconds));
        return;
    }
    const int index = CMBTIME->findText(item, Qt::MatchExactly);
    if (index >= 0) {
        CMBTIME->setCurrentIndex(index);
    }
    // The text must be in place before CMBTIMEClick, which reads the box again through timeItem()
    // and writes to the record.
    CMBTIME->setEditText(item);
    CMBTIMEClick();
}

// ---------------------------------------------------------------------------------------------
// Adding, saving, deleting, sorting

void SlideShowTab::addFiles(const QStringList& files) {
    if (files.isEmpty()) {
        return;
    }
    // The files go to the session's current show, which need not be the tree's filter. AddToShow
    // is given no show name, so this must be settled before the loop.
    const QString show = session_.CURRENT_SLIDESHOW;
    if (show.trimmed().isEmpty()) {
        services_.prompter->warn(kNameMissing);
        Edit11->setFocus();
        return;
    }
    QStringList refused;
    bool newShow = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool stored = guarded([&] {
        // A show without a header would not be listed: its header comes first, from the panel.
        if (!services_.shows->hasShow(show)) {
            services_.shows->SaveShowHeader(currentHeader());
            newShow = true;
        }
        // Read once, so all files of one call get the same time and transition.
        const QString time = timeItem();
        const QString effect = transition();
        for (const QString& file : files) {
            // A refusal is caught inside the loop, so the remaining files still get their turn. A
            // table or file error leaves the loop and ends the whole call through guarded.
            try {
                services_.shows->AddToShow(file, time, effect);
            } catch (const ShowFileRefused& error) {
                refused.append(error.message());
            }
        }
    });
    QApplication::restoreOverrideCursor();
    // The files just added are not the selected picture, so the next Save must write only the
    // header, not add the earlier picture again.
    SAVESSPICT_FLG = false;
    if (stored) {
        if (newShow) {
            refreshShowLists();
        }
        // No chosen show means the tree lists them all and needs no change; only a filter on
        // another show is moved.
        if (const std::optional<QString> chosen = services_.shows->chosenShow(); chosen && *chosen != show) {
            services_.shows->showOnly(show); // the files just added are in sight
        }
        BuildShowTree();
    }
    if (!refused.isEmpty()) {
        if (refused.size() < files.size()) {
            refused.append(QStringLiteral("The other files were added."));
        }
        services_.prompter->warn(refused.join(u'\n'));
    }
}

void SlideShowTab::SaveBtnClick() {
    const QString name = Edit11->text().trimmed();
    if (name.isEmpty()) {
        services_.prompter->warn(kNameMissing);
        Edit11->setFocus();
        return;
    }
    // This comes before the store calls because neither currentHeader nor AddToShow is given the
    // name: the session holds it. It stays changed even if saving fails.
    setCurrentShow(name);
    const bool saved = guarded([&] {
        services_.shows->SaveShowHeader(currentHeader());
        if (!SAVESSPICT_FLG) {
            refreshShowLists();
        } else {
            services_.shows->AddToShow(session_.CURRENT_SSPICTURE, timeItem(), transition());
            // Cleared once the picture is stored, so a second click on Save writes the header
            // alone.
            SAVESSPICT_FLG = false;
        }
        // This must follow refreshShowLists, which puts the earlier filter back.
        services_.shows->showOnly(name);
    });
    if (!saved) {
        return;
    }
    BuildShowTree();
    if (services_.enableOpen) {
        services_.enableOpen();
    }
}

void SlideShowTab::DeleteBtnClick() {
    ShowTreeItem* item = selectedItem();
    if (!item) {
        return;
    }
    if (item->kind() == ShowItemKind::Show) {
        const QString show = item->show();
        if (!services_.prompter->askYesNo(QStringLiteral("Do you want to Delete this Slide Show - ") +
                                          show.trimmed() + QStringLiteral(" ?"))) {
            return;
        }
        if (guarded([&] { services_.shows->DeleteShow(show); })) {
            // The lists come first, since they can set the filter that decides which shows the
            // rebuilt tree gets.
            refreshShowLists();
            BuildShowTree();
        }
        return;
    }
    const QString path = item->path();
    const QString fileName = path.mid(path.lastIndexOf(u'/') + 1);
    if (!services_.prompter->askYesNo(QStringLiteral("Do you want to Delete this Photo or Music - ") +
                                      fileName + QStringLiteral(" from Slide Show ") + item->show() +
                                      QStringLiteral(" ?"))) {
        return;
    }
    // The table the record is in decides, not the file's type: a video lives with the pictures.
    if (guarded([&] { services_.shows->DeleteShowFile(item->id(), item->kind() == ShowItemKind::Music); })) {
        // The row goes only after its record has been deleted, so on an error the tree still shows
        // what the store holds.
        removeItem(item);
    }
}

// Takes a picture out of its show without asking first, unlike DeleteBtnClick. Show and music rows
// are ignored.
void SlideShowTab::MenuItem1Click() {
    ShowTreeItem* item = selectedItem();
    if (!item || item->kind() != ShowItemKind::Picture) {
        return;
    }
    if (guarded([&] { services_.shows->DeleteShowFile(item->id(), false); })) {
        removeItem(item);
    }
}

void SlideShowTab::MenuItem2Click() {
    // The filter is read once and used for both question and deletion, so what is deleted is what
    // the user agreed to: the one show in the tree, or all shows when there is no filter.
    const std::optional<QString> chosen = services_.shows->chosenShow();
    const QString question =
        chosen ? QStringLiteral("Do you want to Delete this Slide Show - ") + *chosen + QStringLiteral(" ?")
               : QStringLiteral("Do you want to Delete all Slide Shows ?");
    if (!services_.prompter->askYesNo(question)) {
        return;
    }
    const bool deleted = guarded([&] {
        if (chosen) {
            services_.shows->DeleteShow(*chosen);
        } else {
            services_.shows->DeleteAllShowRecords();
        }
    });
    if (deleted) {
        // The picture being edited may have gone with its show, and Save must not add it again.
        SAVESSPICT_FLG = false;
        refreshShowLists();
        BuildShowTree();
    }
}

void SlideShowTab::SortShowPictures(const QString& field) {
    // The sorting is done by the store, and the tree gets the order by being rebuilt. After an
    // error the tree is left as it was.
    if (guarded([&] { services_.shows->SortShowPictures(field); })) {
        BuildShowTree();
    }
}

} // namespace lumetra
