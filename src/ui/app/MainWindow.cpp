/*
 * Runs the main window's life from start to close and the rules that change with the tab. The
 * constructor calls FormCreate, which sets up the session, toolbars, Edit tab and stored
 * placement; showEvent then runs FormShow once, and the first paint queues the last picture and
 * the remaining build steps. Pages other than Edit may not exist until finishBuilding has run, so
 * code that touches them has to come after it. The stores, tabs and secondary windows share
 * session_, whose flags and current names carry state between them. On closing, FormClose writes
 * the placement and options back while the pages they are read from still exist.
 */
#include "app/MainWindow.h"

#include "app/Caption.h"
#include "app/ClickableLabel.h"
#include "app/FileDialogs.h"
#include "app/HelpWindow.h"
#include "app/Helpers.h"
#include "app/IoError.h"
#include "app/MessageBoxPrompter.h"
#include "app/MessageWindow.h"
#include "app/Named.h"
#include "app/OptionsTable.h"
#include "app/OptionsWindow.h"
#include "app/QuickStartWindow.h"
#include "app/SecondaryWindow.h"
#include "app/SelectFileWindow.h"
#include "batch/BatchTab.h"
#include "batch/WebAlbumPanel.h"
#include "browser/ThumbnailsTab.h"
#include "editor/EditTab.h"
#include "filetypes/DialogFilters.h"
#include "lan/LanService.h"
#include "mail/CurlMailClient.h"
#include "mail/TrustedServers.h"
#include "media/MediaTab.h"
#include "media/MediaView.h"
#include "organizer/EntryPictures.h"
#include "organizer/GroupWindow.h"
#include "organizer/OrganizeTab.h"
#include "secrets/KeychainSecretStore.h"
#include "sharing/MailCloudTab.h"
#include "sharing/MailSetupWindow.h"
#include "sharing/ReceivedPhotosWindow.h"
#include "slideshow/FlatShowPlayer.h"
#include "slideshow/SlideShowTab.h"
#include "slideshow/SolidShowPlayer.h"
#include "store/TableError.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentMap>

namespace lumetra {

MainWindow::MainWindow(const AppPaths& paths, FileDialogs* dialogs, Prompter* prompter, QWidget* parent)
    : MainWindow(paths, Build::Whole, dialogs, prompter, parent) {}

// The stores keep to the order in which the header declares them: session_ comes before those
// built on it, and keyring_ before mailAccounts_, which is handed its raw pointer. Moving a
// declaration changes the order of construction whatever this list says.
MainWindow::MainWindow(const AppPaths& paths, Build build, FileDialogs* dialogs, Prompter* prompter,
                       QWidget* parent)
    : QMainWindow(parent)
    , build_(build)
    , session_(paths)
    , edit_(session_)
    , albums_(session_)
    , groups_(session_)
    , shows_(session_)
    , keyring_(std::make_unique<KeychainSecretStore>())
    , mailAccounts_(session_, keyring_.get())
    , options_(session_)
    , styles_(paths.stylePath) {
    setObjectName(QStringLiteral("TLumetra1"));
    // A dialogs or prompter object passed in stays the caller's and must outlive the window,
    // because only its raw pointer is kept. Only the defaults made here are owned, through
    // ownDialogs_ and ownPrompter_.
    if (!dialogs) {
        ownDialogs_ = std::make_unique<QtFileDialogs>();
        dialogs = ownDialogs_.get();
    }
    if (!prompter) {
        ownPrompter_ = std::make_unique<MessageBoxPrompter>(this);
        prompter = ownPrompter_.get();
    }
    dialogs_ = dialogs;
    prompter_ = prompter;
    // This has to precede FormCreate, which already opens the options file.
    session_.tablePrompter = prompter; // a table file that cannot be read is put to the user
    FormCreate();
    // The other pages and the secondary windows: now, or after the first paint (MainWindowPages.cpp).
    planLaterSteps();
    // The window's style is put on before the window is first shown: set later, every control would be
    // polished twice (plain, then styled) before the first paint. FormShow finds it in place.
    applyStyle();
}

// Defaulted here rather than in the header because the unique_ptr members point to types the
// header only forward-declares, such as SecretStore and LanService; deleting them needs the
// complete types included above.
MainWindow::~MainWindow() = default;

// ---------------------------------------------------------------------------------------------
// Start

void MainWindow::FormCreate() {
    Session& s = session_;
    s.FIRST_TIME_FLG = false;
    s.MAC_FLG = true;
    s.MOUSEDOWNSPLT_FLG = false;
    setWindowTitle(HLDCAPTION);
    resize(1287, 686);

    s.SAVETOTRAN_FOLDER = s.paths().picturesFolder();
    s.paths().createDataFolders();
    s.PICTFOLDER = s.paths().pictFolder();
    s.COPYMOVETO_FOLDER = s.paths().picturesFolder();
    s.WKDWNLD_PATH = s.COPYMOVETO_FOLDER;
    s.VIEWED_LIST.clear();

    // The buttons come before the tabs because the tab rules in TabControl1Change write to them
    // without a null test.
    createToolBars();
    createTabs(); // the tab bar and the Edit tab; the other pages are made by the later steps
    createStatusBar();

    helpText_ = std::make_unique<HelpText>(s.paths().macAppPath + QStringLiteral("Help"));
    editTab_->fillFilterCategories();

    s.fileTypes.InitFileTypes();
    // Defaults go in before the stored options are opened, so that they cannot overwrite what was
    // read. placeWindow comes after both, since it takes its rectangle from the session's WINLEFT,
    // WINTOP, WINWIDTH and WINHEIGHT.
    s.SetDefaultOptions();
    startOptions_ = options_.OpenOptions();
    placeWindow();

    s.fileTypes.LoadPictureTypes();
    s.SETFOLDER = FILE_DELIM;
    // Trimming serves only the test: a START_THUMBNAILS of blanks leaves SETFOLDER at FILE_DELIM,
    // while any other value is stored as it stands, with its spaces.
    if (!s.START_THUMBNAILS.trimmed().isEmpty()) {
        s.SETFOLDER = s.START_THUMBNAILS;
    }
    s.SKIP_FLG = false;

    editTab_->TrackBar1->setValue(0);
    s.WKFILTER = PICTURE_DIALOG_FILTER;
    setActiveTab(MainTab::Edit);
    editTab_->showEditSubTab();
    editTab_->setImageHeight(s.IMAGE1_HEIGHT);
    s.FIRST_TIME_FLG = false;
}

void MainWindow::makeMissingTableFiles() {
    // A first start makes five empty table files, each flushed to disk before it is used. Made side by
    // side their flushes overlap rather than queue; the stores then open them as they would any. The
    // options file is left to OpenOptions, which treats a missing one in its own way.
    QList<DataFile> missing;
    // The options entry in dataFiles() has a null liveTable, which is what keeps it out of this
    // list.
    for (const DataFile& file : dataFiles()) {
        if (file.liveTable && !QFileInfo::exists(file.livePath)) {
            missing.append(file);
        }
    }
    // A single missing file has no other flush to overlap with, so it is left to its store.
    if (missing.size() < 2) {
        return;
    }
    // blockingMap returns only when all the files have been handled, so the stores cannot open one
    // half written. Each call works on a Table of its own and shares nothing with the other
    // threads, and the catch keeps one file's failure from leaving its worker.
    QtConcurrent::blockingMap(missing, [](const DataFile& file) {
        try {
            Table table(file.schema);
            table.setFileName(file.livePath);
            table.createEmpty();
            table.close();
        } catch (const TableError&) {
            // Opening it in the usual place tries again and reports the failure.
        }
    });
}

// Both tabs are filled from one reading of the album table, so the organizer and the play lists
// agree. It needs organizeTab_, mediaTab_ and entryPictures_, and so cannot run before those pages
// are made.
void MainWindow::BuildAlbumTrees() {
    const AlbumTrees trees = albums_.BuildAlbumTrees();
    organizeTab_->BuildAlbumTrees(trees);
    mediaTab_->fillPlayLists(trees.playLists, *entryPictures_);
}

// Each list is emptied first, so a second call does not double the names. The user's selection is
// lost with the old items; Qt makes the first new item current.
void MainWindow::FillAlbumLists() {
    const QStringList names = albums_.albumNames();
    for (QComboBox* list : {thumbnailsTab_->CMBFAVORITES, mediaTab_->CMBALBUMS, mailCloudTab_->CMBALBUMS2}) {
        list->clear();
        list->addItems(names);
    }
}

void MainWindow::FillShowLists() {
    // Clearing and refilling a combo box moves its current index and emits change signals, so
    // SKIP_FLG is up for the whole refill. It ends as false whatever it was before, so a caller
    // that raised it must raise it again.
    session_.SKIP_FLG = true;
    const QStringList names = shows_.showNames();
    for (QComboBox* list : {slideShowTab_->CMBSLS, mailCloudTab_->CMBSLS2, thumbnailsTab_->CMBSLSTHM}) {
        list->clear();
        list->addItems(names);
    }
    session_.SKIP_FLG = false;
}

// The callbacks capture this and look up their targets when called, not now. That is why the mail
// window's showMessage may name TMessageWin1, which is created further down. The windows get this
// as parent, so Qt deletes them with the main window.
void MainWindow::createSecondaryWindows() {
    OptionsServices services;
    services.store = &options_;
    services.styles = &styles_;
    services.dialogs = dialogs_;
    services.prompter = prompter_;
    services.dataFiles = [this] { return dataFiles(); };
    // Names are read from the combo box at the moment of asking, so the Options window gets what
    // the last FillShowLists put there. The album names below work the same way with
    // FillAlbumLists.
    services.slideShowNames = [this] {
        QStringList names;
        for (int i = 0; i < slideShowTab_->CMBSLS->count(); ++i) {
            names.append(slideShowTab_->CMBSLS->itemText(i));
        }
        return names;
    };
    services.albumNames = [this] {
        QStringList names;
        for (int i = 0; i < thumbnailsTab_->CMBFAVORITES->count(); ++i) {
            names.append(thumbnailsTab_->CMBFAVORITES->itemText(i));
        }
        return names;
    };
    services.setOptions = [this] { SetOptions(); };
    services.showHelp = [this] { THelpBtnClick(); };
    services.albumTable = &albums_.table();
    services.findPeers = [this] { FindList(); };
    services.choosePeer = [this](const QString& fingerprint) { choosePeer(fingerprint); };
    services.lanPassword = [this] { return lanPassword(); };
    services.setLanPassword = [this](const QString& password) { setLanPassword(password); };
    TSetOptn1 = new OptionsWindow(session_, std::move(services), this);
    createCameraWindow();
    MailSetupServices mail;
    mail.prompter = prompter_;
    mail.showMessage = [this](const QString& message) {
        // The text travels through the session, so it must be set before ask().
        session_.MESSAGEWIN_MSG = message;
        return TMessageWin1->ask();
    };
    mail.showHelp = [this] { THelpBtnClick(); };
    TEMailSet1 = new MailSetupWindow(session_, mailAccounts_, std::move(mail), this);
    createWebFetchWindow();
    TGroup1 = new GroupWindow(
        groups_, albums_, *prompter_, [this](const QStringList& names) { organizeTab_->setGroups(names); },
        this);
    TMessageWin1 = new MessageWindow(session_, this);
    TQuikStart1 = new QuickStartWindow(*helpText_, this);
    TSelectFile1 = new SelectFileWindow(session_, albums_.table(), this);
    TTetherWin1 = new ReceivedPhotosWindow(session_, *dialogs_, *prompter_, this);
    connectReceivedPhotos();
    // The tips' own check box does what the Options window's does.
    connect(TQuikStart1, &QuickStartWindow::tipsOffChanged, TSetOptn1->CHKQKSTOF, &QCheckBox::setChecked);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come again when a hidden or minimized window returns, so shown_ limits the start
    // work to the first. An empty laterSteps_ means the pages already exist and their share can
    // run at once.
    if (!shown_) {
        shown_ = true;
        FormShow();
        if (laterSteps_.empty()) {
            FormShowPages();
        }
    }
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    // Zero timers fire from the event loop, after this paint has returned. With this as their
    // context, they are dropped if the window is destroyed first.
    if (!painted_) {
        painted_ = true;
        // The last picture (a photo of many megapixels takes a while to decode) comes in just after the
        // window first appears, rather than holding the window back.
        QTimer::singleShot(0, this, [this] { editTab_->reopenLastPicture(); });
        QTimer::singleShot(0, this, &MainWindow::buildNextStep);
    }
}

void MainWindow::FormShow() {
    Session& s = session_;
    // The last picture is reopened once the window has been painted (paintEvent); nothing below uses it.
    // The other pages' share is FormShowPages, run once they are made.
    s.filterIndexes.HLDFILTER_INDEX = 9;
    s.filterIndexes.HLDFILTER_INDEX3 = 3;
    applyStyle();
    // Has to follow the two indexes set above, because filterIndexes is passed on to
    // openDialogFilterFor.
    SetOpenDialogFilter();
}

// A null field leaves the edit box alone, but an empty string that is not null does replace its
// text.
void MainWindow::fillMailPanel(const OptionsRecord& record) {
    // Only addresses that are set replace what the panel shows.
    if (!record.value(QStringLiteral("FromEMail")).isNull()) {
        mailCloudTab_->PanelEM->Edit15->setText(record.value(QStringLiteral("FromEMail")).toString());
    }
    if (!record.value(QStringLiteral("ToEMail1")).isNull()) {
        mailCloudTab_->PanelEM->Edit18->setText(record.value(QStringLiteral("ToEMail1")).toString());
    }
}

void MainWindow::placeWindow() {
    QRect placement(session_.WINLEFT, session_.WINTOP, session_.WINWIDTH, session_.WINHEIGHT);
    // A placement from a screen that is no longer there would leave the window out of reach.
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Any overlap with the primary screen's usable area is enough to keep the placement. With
        // an area of 1440 x 875 at (0, 25), a window stored at x = 1500 does not intersect it and
        // is put at (50, 75) with size 969 x 628. Without a primary screen the stored values are
        // used unchecked.
        if (!available.intersects(placement) || placement.width() < 200 || placement.height() < 150) {
            placement = QRect(available.topLeft() + QPoint(50, 50), QSize(969, 628));
        }
    }
    setGeometry(placement);
}

// The sheet is set on the application, so it reaches the secondary windows too. An empty sheet
// leaves the one in force untouched.
void MainWindow::applyStyle() {
    const QString sheet = styles_.styleSheet(session_.STYLE_NAME);
    // The same sheet again would only polish every control once more.
    if (!sheet.isEmpty() && sheet != qApp->styleSheet()) {
        qApp->setStyleSheet(sheet);
    }
}

// ---------------------------------------------------------------------------------------------
// Close

void MainWindow::closeEvent(QCloseEvent* event) {
    if (startFailure_) {
        event->accept(); // the window was never whole: there is nothing of this session to keep
        return;
    }
    // The user may close the window before a progressive start is done. The lines below use
    // mediaTab_, TQuikStart1 and, in FormClose, TSetOptn1 without a test, so the rest is made
    // first. THelpWin1 is tested because it exists only once help has been asked for.
    finishBuilding();
    mediaTab_->closePlayer();
    FormClose();
    if (THelpWin1) {
        THelpWin1->close();
    }
    TQuikStart1->close();
    event->accept();
}

void MainWindow::FormClose() {
    Session& s = session_;
    if (s.FIRST_TIME_FLG) {
        return;
    }
    // Pending edits are dealt with first, while the undo images are still there; they are cleared
    // at the very end.
    editTab_->ChkSaveEdits();
    // geometry() leaves out the window frame, as does the setGeometry() in placeWindow. Saving
    // pos() instead would shift the window by the frame's size at each start.
    const QRect placement = geometry();
    s.WINLEFT = placement.x();
    s.WINTOP = placement.y();
    s.WINHEIGHT = placement.height();
    s.WINWIDTH = placement.width();
    s.IMAGE1_HEIGHT = editTab_->imageHeight();
    try {
        // Without an options file nothing is written. A table error is shown to the user but does
        // not stop the close.
        if (QFileInfo::exists(options_.fileName())) {
            options_.SaveSessionOptions(TSetOptn1->CHKQKSTOF->isChecked());
        }
    } catch (const TableError& error) {
        prompter_->warn(error.message());
    }
    edit_.ClearUndoImages();
}

// ---------------------------------------------------------------------------------------------
// Tabs

MainTab MainWindow::activeTab() const {
    // The page index is cast straight to MainTab, and setActiveTab casts it back, so the
    // enumerators must keep the order of the pages in TabControl1.
    return static_cast<MainTab>(TabControl1->currentIndex());
}

void MainWindow::setActiveTab(MainTab tab) {
    // Edit is the one page made up front, so choosing it, as FormCreate does, must not force the
    // whole build.
    if (tab != MainTab::Edit) {
        finishBuilding();
    }
    TabControl1->setCurrentIndex(static_cast<int>(tab));
}

void MainWindow::showCaption(const QString& item) {
    Label3A->setText(item);
    setWindowTitle(HLDCAPTION + QStringLiteral(" - ") + item);
}

// A common state is set first, then each case changes only what differs, so nothing lingers from
// the tab before and the method can be run again at will. For example, Organize renames
// FavoriteBtn to "Album", and the next tab change starts by putting "Favorite" back.
void MainWindow::TabControl1Change() {
    const MainTab tab = activeTab();
    Session& s = session_;
    TOpenBtn->setEnabled(true);
    SaveBtn->setEnabled(true);
    UndoBtn->setEnabled(false);
    TPrevBtn->setEnabled(false);
    TNextBtn->setEnabled(false);
    FavoriteBtn->setText(QStringLiteral("Favorite"));
    if (mediaTab_) { // made by then, unless this is the Edit tab's first showing
        mediaTab_->MediaPlayerControl2->hide();
    }
    for (QToolButton* button : std::as_const(uploadButtons_)) {
        // A widget in a QToolBar is shown and hidden through its QAction; hiding the button itself
        // would not last. Each upload button therefore needs its entry in toolActions_.
        toolActions_.value(button)->setVisible(false);
    }
    ToolBar3->hide();
    if (tab == MainTab::ThumbNails && !thumbnailsTab_->hasThumbnails()) {
        SaveBtn->setEnabled(false);
    }
    SetOpenDialogFilter();
    switch (tab) {
    case MainTab::Edit:
        UndoBtn->setEnabled(true);
        TPrevBtn->setEnabled(true);
        TNextBtn->setEnabled(true);
        showCaption(s.CURRENT_PHOTOPATH);
        break;
    case MainTab::SlideShow:
        TOpenBtn->setEnabled(false);
        UndoBtn->setEnabled(true);
        showCaption(s.CURRENT_SLIDESHOW);
        slideShowTab_->setSettingsWidth(350);
        // Open was switched off just above and returns only when the tree has entries. Organize
        // follows the same pattern, with OrgAddBtn alongside.
        if (slideShowTab_->TreeView2->topLevelItemCount() > 0) {
            TOpenBtn->setEnabled(true);
        }
        break;
    case MainTab::Organize:
        organizeTab_->OrgAddBtn->setEnabled(false);
        TOpenBtn->setEnabled(false);
        FavoriteBtn->setText(QStringLiteral("Album"));
        showCaption(s.CURR_PHOTOALBUM);
        if (organizeTab_->TreeView1->topLevelItemCount() > 0) {
            TOpenBtn->setEnabled(true);
            organizeTab_->OrgAddBtn->setEnabled(true);
        }
        break;
    case MainTab::ThumbNails:
        showCaption(s.CURRENT_THUMBS);
        break;
    case MainTab::Batch:
        UndoBtn->setEnabled(true);
        // Only the title changes here; showCaption would also overwrite Label3A.
        setWindowTitle(HLDCAPTION + QStringLiteral(" - ") + s.CURRENT_PATH);
        break;
    case MainTab::MultiMedia:
        mediaTab_->tabShown();
        break;
    case MainTab::CloudEMail:
        break;
    }
    const bool mail = tab == MainTab::CloudEMail;
    ToolBar1->setVisible(!mail);
    ToolBar3->setVisible(mail);
}

void MainWindow::SetOpenDialogFilter() {
    session_.WKFILTER = PICTURE_DIALOG_FILTER;
    const DialogFilterChoice choice =
        openDialogFilterFor(activeTab(), session_.CURR_TYPE, session_.filterIndexes);
    // Filter and index are optional separately: whichever the choice leaves out keeps its value
    // from the previous tab.
    if (choice.filter) {
        openFilter_ = *choice.filter;
    }
    if (choice.index) {
        openFilterIndex_ = *choice.index;
    }
}

void MainWindow::MnuBtn1Click() {
    QMenu* menu = nullptr;
    switch (activeTab()) {
    case MainTab::Edit:
        menu = editTab_->PopupMenu4;
        break;
    case MainTab::Organize:
        menu = organizeTab_->PopupMenu1;
        break;
    case MainTab::Batch:
        menu = batchTab_->PopupMenu5;
        break;
    default:
        // Returning here guarantees that menu is not null below. popup() takes screen coordinates,
        // not window ones, and does not wait for the menu to close.
        return;
    }
    menu->popup(QPoint(100, 100));
}

// The options are read from the file again at each opening, before exec() blocks. If that fails
// the user is warned and the window still opens, with the contents it had.
void MainWindow::OptionsBtnClick() {
    try {
        if (const std::optional<OptionsRecord> record = options_.OpenOptions()) {
            fillMailPanel(*record);
            TSetOptn1->fillFromRecord(*record);
        }
    } catch (const TableError& error) {
        prompter_->warn(error.message());
    }
    TSetOptn1->exec();
}

void MainWindow::THelpBtnClick() {
    if (!THelpWin1) {
        session_.HELPWIN_FLG = true;
        THelpWin1 = new HelpWindow(
            *helpText_,
            [this] {
                // This runs at each request for help, so the tab is the current one. The flags are
                // copied before they are cleared and count once: after help from the print window,
                // a request from the main window finds FRMPRINT_FLG false and follows the tab.
                HelpContext context{session_.FRMCLOUD_FLG,       session_.FRMTETH_FLG,    session_.FRMCAM_FLG,
                                    session_.FRMPRINT_FLG,       session_.FRMOPTIONS_FLG, activeTab(),
                                    editTab_->editSubTabActive()};
                session_.FRMCLOUD_FLG = session_.FRMTETH_FLG = session_.FRMCAM_FLG = false;
                session_.FRMPRINT_FLG = session_.FRMOPTIONS_FLG = false;
                return context;
            },
            this);
        // Only a newly made help window is placed; later calls leave it where the user moved it.
        THelpWin1->move(pos());
    }
    THelpWin1->present();
    // The tab rules run again, as after any tab change.
    TabControl1Change();
}

void MainWindow::SetOptions() {
    const int index = styles_.indexOf(session_.STYLE_NAME);
    if (index >= 0) {
        // The catalogue index is used as a row number, so ListBox1 must list the styles in the
        // catalogue's order. An unknown style name leaves the current row alone.
        TSetOptn1->ListBox1->setCurrentRow(index);
    }
    const int selected = TSetOptn1 ? TSetOptn1->ListBox1->currentRow() : -1;
    for (QWidget* panel :
         {slideShowTab_->Panel1, batchTab_->Panel4, organizeTab_->Panel9, mailCloudTab_->PanelEM->Panel3}) {
        // The look depends on the row alone: row 16, or -1 for no selection, gives "panelstyle",
        // and row 17 gives "pushpanel".
        const QString look = selected >= 17 ? QStringLiteral("pushpanel") : QStringLiteral("panelstyle");
        if (panel->property("look").toString() != look) {
            panel->setProperty("look", look);
            // A style sheet in force reads the property only when the panel is polished.
            panel->style()->unpolish(panel);
            panel->style()->polish(panel);
        }
    }
    mailCloudTab_->setListTextColor(StyleCatalog::textColor(selected));
}

// The list is built afresh at each call, so it follows the session's current file names. The table
// pointers belong to the stores in this window and are valid only as long as it is.
QList<DataFile> MainWindow::dataFiles() {
    const AppPaths& paths = session_.paths();
    const QString shows = paths.dataPath(QStringLiteral("SlideShow")) + FILE_DELIM;
    return {
        {session_.CURRENT_PHOTOALBUMFILE,
         paths.dataPath(QStringLiteral("Favorites")) + FILE_DELIM + session_.CURRENT_PHOTOALBUMFILE,
         albumTableSchema(), &albums_.table(), false},
        {session_.CURRENT_SLIDESHOWFILE, shows + session_.CURRENT_SLIDESHOWFILE, slideShowPicturesSchema(),
         &shows_.pictures(), false},
        {session_.CURRENT_SLIDESHOWAUDFILE, shows + session_.CURRENT_SLIDESHOWAUDFILE, slideShowAudioSchema(),
         &shows_.audio(), false},
        {session_.CURRENT_SLIDESHOWHDRFILE, shows + session_.CURRENT_SLIDESHOWHDRFILE,
         slideShowHeaderSchema(), &shows_.headers(), false},
        {QStringLiteral("Options.CDS"), options_.fileName(), optionsTableSchema(), nullptr, true},
        {QStringLiteral("EMailCfg.CDS"), mailAccounts_.fileName(), mailAccountSchema(),
         &mailAccounts_.table(), true},
    };
}

} // namespace lumetra
