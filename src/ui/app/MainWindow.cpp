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
#include "mail/CurlMailClient.h"
#include "mail/TrustedServers.h"
#include "media/MediaTab.h"
#include "media/MediaView.h"
#include "organizer/EntryPictures.h"
#include "organizer/GroupWindow.h"
#include "organizer/OrganizeTab.h"
#include "secrets/KeychainSecretStore.h"
#include "lan/LanService.h"
#include "sharing/ReceivedPhotosWindow.h"
#include "sharing/MailCloudTab.h"
#include "sharing/MailSetupWindow.h"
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
    : QMainWindow(parent)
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
    session_.tablePrompter = prompter; // a table file that cannot be read is put to the user
    FormCreate();
    createSecondaryWindows();
    connectMailPanel();
    // The window's style is put on before the window is first shown: set later, every control would be
    // polished twice (plain, then styled) before the first paint. FormShow finds it in place.
    applyStyle();
}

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

    createToolBars();
    createTabs();
    createStatusBar();

    makeMissingTableFiles();
    if (albums_
            .OpenAlbumFile(s.paths().dataPath(QStringLiteral("Favorites")) + FILE_DELIM +
                           s.CURRENT_PHOTOALBUMFILE)
            .empty) {
        organizeTab_->setFieldsEnabled(false);
    }
    shows_.OpenShowTables(s.paths().dataPath(QStringLiteral("SlideShow")));
    mailAccounts_.OpenMailAccounts();

    helpText_ = std::make_unique<HelpText>(s.paths().macAppPath + QStringLiteral("Help"));
    editTab_->fillFilterCategories();
    slideShowTab_->fillTransitions();
    mediaTab_->fillTransitions();

    thumbnailsTab_->InitFileTypes();
    s.SetDefaultOptions();
    if (const std::optional<OptionsRecord> record = options_.OpenOptions()) {
        fillMailPanel(*record);
    }
    placeWindow();

    s.fileTypes.LoadPictureTypes();
    s.SETFOLDER = FILE_DELIM;
    if (!s.START_THUMBNAILS.trimmed().isEmpty()) {
        s.SETFOLDER = s.START_THUMBNAILS;
    }
    thumbnailsTab_->ScanThumbFolder();
    FillAlbumLists();
    s.SKIP_FLG = false;

    editTab_->TrackBar1->setValue(0);
    s.WKFILTER = PICTURE_DIALOG_FILTER;
    setActiveTab(MainTab::Edit);
    editTab_->showEditSubTab();
    editTab_->setImageHeight(s.IMAGE1_HEIGHT);
    mailCloudTab_->PanelEM->StringGrid4->setColumnWidth(0, 100);
    mailCloudTab_->PanelEM->StringGrid4->setColumnWidth(1, 200);
    mailCloudTab_->PanelEM->StringGrid4->setColumnWidth(2, 200);
    BuildAlbumTrees();
    organizeTab_->ListAlbumPictures();
    slideShowTab_->BuildShowTree(shows_.BuildShowTree());
    FillShowLists();
    s.FIRST_TIME_FLG = false;
}

void MainWindow::makeMissingTableFiles() {
    // A first start makes five empty table files, each flushed to disk before it is used. Made side by
    // side their flushes overlap rather than queue; the stores then open them as they would any. The
    // options file is left to OpenOptions, which treats a missing one in its own way.
    QList<DataFile> missing;
    for (const DataFile& file : dataFiles()) {
        if (file.liveTable && !QFileInfo::exists(file.livePath)) {
            missing.append(file);
        }
    }
    if (missing.size() < 2) {
        return;
    }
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

void MainWindow::BuildAlbumTrees() {
    const AlbumTrees trees = albums_.BuildAlbumTrees();
    organizeTab_->BuildAlbumTrees(trees);
    mediaTab_->fillPlayLists(trees.playLists, *entryPictures_);
}

void MainWindow::FillAlbumLists() {
    const QStringList names = albums_.albumNames();
    for (QComboBox* list : {thumbnailsTab_->CMBFAVORITES, mediaTab_->CMBALBUMS, mailCloudTab_->CMBALBUMS2}) {
        list->clear();
        list->addItems(names);
    }
}

void MainWindow::FillShowLists() {
    session_.SKIP_FLG = true;
    const QStringList names = shows_.showNames();
    for (QComboBox* list : {slideShowTab_->CMBSLS, mailCloudTab_->CMBSLS2, thumbnailsTab_->CMBSLSTHM}) {
        list->clear();
        list->addItems(names);
    }
    session_.SKIP_FLG = false;
}

void MainWindow::createSecondaryWindows() {
    OptionsServices services;
    services.store = &options_;
    services.styles = &styles_;
    services.dialogs = dialogs_;
    services.prompter = prompter_;
    services.dataFiles = [this] { return dataFiles(); };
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
    TCameraWin1 = new SecondaryWindow(QStringLiteral("TCameraWin1"), QStringLiteral("Camera"), this);
    MailSetupServices mail;
    mail.prompter = prompter_;
    mail.showMessage = [this](const QString& message) {
        session_.MESSAGEWIN_MSG = message;
        return TMessageWin1->ask();
    };
    mail.showHelp = [this] { THelpBtnClick(); };
    TEMailSet1 = new MailSetupWindow(session_, mailAccounts_, std::move(mail), this);
    TGetUrl1 = new SecondaryWindow(QStringLiteral("TGetUrl1"), QStringLiteral("Internet Photos"), this);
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
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    if (!painted_) {
        painted_ = true;
        // The last picture (a photo of many megapixels takes a while to decode) comes in just after the
        // window first appears, rather than holding the window back.
        QTimer::singleShot(0, this, [this] { editTab_->reopenLastPicture(); });
    }
}

void MainWindow::FormShow() {
    Session& s = session_;
    // The last picture is reopened once the window has been painted (paintEvent); nothing below uses it.
    batchTab_->RDBTCOPY->setChecked(true);
    batchTab_->Panel7->RDUSE1->setChecked(true);
    s.filterIndexes.HLDFILTER_INDEX = 9;
    s.filterIndexes.HLDFILTER_INDEX3 = 3;
    SetOptions();
    if (organizeTab_->TreeView1->topLevelItemCount() > 0) {
        organizeTab_->OrgNewBtn->setEnabled(false);
    }
    for (QPushButton* button : {organizeTab_->OrgSavBtn, organizeTab_->OrgAddBtn, organizeTab_->OrgDelBtn}) {
        button->setEnabled(false);
    }
    applyStyle();
    SetOpenDialogFilter();
    if (StyleCatalog::usesAquaCloudText(s.STYLE_NAME)) {
        // The album and photo lists of Google and flickr.
        for (QListWidget* list : mailCloudTab_->cloudLists.mid(0, 4)) {
            list->setStyleSheet(QStringLiteral("color: #00ffff;"));
        }
    }
    if (!s.QKSTRTNO_FLG) {
        TQuikStart1->move(geometry().center() - QPoint(260, 200));
        TQuikStart1->show();
    }
}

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
        if (!available.intersects(placement) || placement.width() < 200 || placement.height() < 150) {
            placement = QRect(available.topLeft() + QPoint(50, 50), QSize(969, 628));
        }
    }
    setGeometry(placement);
}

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
    editTab_->ChkSaveEdits();
    const QRect placement = geometry();
    s.WINLEFT = placement.x();
    s.WINTOP = placement.y();
    s.WINHEIGHT = placement.height();
    s.WINWIDTH = placement.width();
    s.IMAGE1_HEIGHT = editTab_->imageHeight();
    try {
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
    return static_cast<MainTab>(TabControl1->currentIndex());
}

void MainWindow::setActiveTab(MainTab tab) {
    TabControl1->setCurrentIndex(static_cast<int>(tab));
}

void MainWindow::showCaption(const QString& item) {
    Label3A->setText(item);
    setWindowTitle(HLDCAPTION + QStringLiteral(" - ") + item);
}

void MainWindow::TabControl1Change() {
    const MainTab tab = activeTab();
    Session& s = session_;
    TOpenBtn->setEnabled(true);
    SaveBtn->setEnabled(true);
    UndoBtn->setEnabled(false);
    TPrevBtn->setEnabled(false);
    TNextBtn->setEnabled(false);
    FavoriteBtn->setText(QStringLiteral("Favorite"));
    mediaTab_->MediaPlayerControl2->hide();
    for (QToolButton* button : std::as_const(uploadButtons_)) {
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
        return;
    }
    menu->popup(QPoint(100, 100));
}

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
                HelpContext context{session_.FRMCLOUD_FLG,       session_.FRMTETH_FLG,    session_.FRMCAM_FLG,
                                    session_.FRMPRINT_FLG,       session_.FRMOPTIONS_FLG, activeTab(),
                                    editTab_->editSubTabActive()};
                session_.FRMCLOUD_FLG = session_.FRMTETH_FLG = session_.FRMCAM_FLG = false;
                session_.FRMPRINT_FLG = session_.FRMOPTIONS_FLG = false;
                return context;
            },
            this);
        THelpWin1->move(pos());
    }
    THelpWin1->present();
    // The tab rules run again, as after any tab change.
    TabControl1Change();
}

void MainWindow::SetOptions() {
    const int index = styles_.indexOf(session_.STYLE_NAME);
    if (index >= 0) {
        TSetOptn1->ListBox1->setCurrentRow(index);
    }
    const int selected = TSetOptn1 ? TSetOptn1->ListBox1->currentRow() : -1;
    for (QWidget* panel :
         {slideShowTab_->Panel1, batchTab_->Panel4, organizeTab_->Panel9, mailCloudTab_->PanelEM->Panel3}) {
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

void MainWindow::createTabs() {
    TabControl1 = named<QTabWidget>("TabControl1");
    TabControl1->setTabPosition(QTabWidget::South);
    entryPictures_ =
        new EntryPictures(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                              QStringLiteral("/thumbnails"),
                          this);
    thumbnailsTab_ =
        new ThumbnailsTab(session_, albums_, shows_,
                          QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                              QStringLiteral("/thumbnails"));
    connect(thumbnailsTab_, &ThumbnailsTab::openRequested, this, &MainWindow::openFromThumbnails);
    connect(thumbnailsTab_, &ThumbnailsTab::thumbnailsShown, this, [this] { SaveBtn->setEnabled(true); });
    connect(thumbnailsTab_, &ThumbnailsTab::sourceShown, this, [this](const QString& source) {
        if (activeTab() == MainTab::ThumbNails) {
            Label3A->setText(source);
        }
    });
    editTab_ = new EditTab(session_, edit_, *prompter_, *dialogs_, [this](const QString& question) {
        session_.MESSAGEWIN_MSG = question;
        return TMessageWin1->ask();
    });
    OrganizeServices organize;
    organize.albums = &albums_;
    organize.prompter = prompter_;
    organize.dialogs = dialogs_;
    organize.pictures = entryPictures_;
    organize.rebuildTrees = [this] {
        BuildAlbumTrees();
        FillAlbumLists();
    };
    organize.editPicture = [this](const QString& path, const QString& comparison) {
        editTab_->ChkSaveEdits();
        if (editTab_->openPicture(path, comparison)) {
            setActiveTab(MainTab::Edit);
        }
    };
    organize.showUploadButtons = [this](bool shown) {
        for (QToolButton* button : std::as_const(uploadButtons_)) {
            toolActions_.value(button)->setVisible(shown);
        }
    };
    organize.countersChanged = [this] {
        TSetOptn1->ALBCOUNT->setValue(session_.WKALBCOUNT);
        TSetOptn1->VIDCOUNT->setValue(session_.WKVIDCOUNT);
        TSetOptn1->MUSCOUNT->setValue(session_.WKMUSCOUNT);
        if (QFileInfo::exists(options_.fileName())) {
            try {
                options_.SaveSessionOptions(TSetOptn1->CHKQKSTOF->isChecked());
            } catch (const TableError& error) {
                prompter_->warn(error.message());
            }
        }
    };
    organize.kindChanged = [this] { SetOpenDialogFilter(); };
    organize.playMedia = [this](const QString& path) { mediaTab_->playFile(path); };
    organize.enableOpen = [this] { TOpenBtn->setEnabled(true); };
    organizeTab_ = new OrganizeTab(session_, std::move(organize));
    connect(organizeTab_, &OrganizeTab::addMediaRequested, this, &MainWindow::TOpenBtnClick);
    SlideShowServices showServices;
    showServices.shows = &shows_;
    showServices.prompter = prompter_;
    showServices.pictures = entryPictures_;
    showServices.fillShowLists = [this] { FillShowLists(); };
    showServices.editPicture = [this](const QString& path) {
        editTab_->ChkSaveEdits();
        if (editTab_->openPicture(path)) {
            setActiveTab(MainTab::Edit);
        }
    };
    showServices.playMedia = [this](const QString& path) { mediaTab_->playFile(path); };
    showServices.stopMedia = [this] { mediaTab_->StopBtnClick(); };
    showServices.showCaption = [this](const QString& item) { showCaption(item); };
    showServices.showTitle = [this](const QString& item) {
        setWindowTitle(HLDCAPTION + QStringLiteral(" - ") + item);
    };
    showServices.enableOpen = [this] { TOpenBtn->setEnabled(true); };
    showServices.chooseColour = [this](const QColor& current) {
        return QColorDialog::getColor(current, this, QString(), QColorDialog::ShowAlphaChannel);
    };
    slideShowTab_ = new SlideShowTab(session_, std::move(showServices));
    connect(slideShowTab_, &SlideShowTab::runShowRequested, this, [this](const ShowPlaySettings& settings) {
        // One player at a time: a show already running keeps its window.
        if (settings.geomDisp == 0 && !session_.SLIDESHOW_FLG) {
            FlatShowPlayer::run(session_, settings, this);
        } else if (settings.geomDisp != 0 && !session_.SLIDESHOW2_FLG) {
            SolidShowPlayer::run(session_, settings, this, prompter_);
        }
    });
    BatchServices batch;
    batch.prompter = prompter_;
    batch.dialogs = dialogs_;
    batch.pictures = entryPictures_;
    batch.openInEditor = [this](const QString& path) { openFromThumbnails(path, QImage()); };
    batch.copyToEditor = [this](const QImage& picture) {
        // Pending edits are settled first, so a later save cannot put this picture into that file.
        editTab_->ChkSaveEdits();
        edit_.Image1 = picture;
        editTab_->showPicture();
    };
    batchTab_ = new BatchTab(session_, std::move(batch));
    connect(batchTab_, &BatchTab::statusChanged, this,
            [this](const QString& status) { Label3A->setText(status); });
    MediaServices media;
    media.albums = &albums_;
    media.prompter = prompter_;
    media.activate = [this] { setActiveTab(MainTab::MultiMedia); };
    media.showCaption = [this](const QString& item) { showCaption(item); };
    media.showTitle = [this](const QString& item) {
        setWindowTitle(HLDCAPTION + QStringLiteral(" - ") + item);
    };
    media.setTimer2Interval = [this](int milliseconds) { Timer2->setInterval(milliseconds); };
    media.addToAlbum = [this](const QString& code) { addToAlbum(code); };
    media.rebuildTrees = [this] { BuildAlbumTrees(); };
    media.copyToEditor = [this](const QImage& picture) {
        edit_.Image1 = picture;
        editTab_->showPicture();
    };
    mediaTab_ = new MediaTab(session_, std::move(media));
    MailPanelServices mail;
    mailTrust_ =
        std::make_unique<TrustedServers>(session_.paths().dataPath(QStringLiteral("TrustedServers.ini")));
    mailClient_ = std::make_unique<CurlMailClient>(*mailTrust_);
    mail.client = mailClient_.get();
    mail.prompter = prompter_;
    mail.dialogs = dialogs_;
    mail.optionRecipients = [this] { return options_.ToEMailAddresses(); };
    mailCloudTab_ = new MailCloudTab(session_, std::move(mail));
    MailPanel* mailPanel = mailCloudTab_->PanelEM;
    batchTab_->setMailComposer(mailPanel);
    connect(mailPanel, &MailPanel::showRequested, this, [this] { setActiveTab(MainTab::CloudEMail); });
    connect(mailPanel, &MailPanel::editRequested, this,
            [this](const QString& path) { openFromThumbnails(path, QImage()); });
    connect(mailPanel, &MailPanel::helpRequested, this, &MainWindow::THelpBtnClick);
    connect(editTab_->SendBtn, &QPushButton::clicked, mailPanel,
            [this, mailPanel] { mailPanel->attachForSending(session_.CURRENT_PATH); });
    TabControl1->addTab(thumbnailsTab_, QStringLiteral("ThumbNails"));
    TabControl1->addTab(editTab_, QStringLiteral("Edit"));
    TabControl1->addTab(organizeTab_, QStringLiteral("Organize"));
    TabControl1->addTab(slideShowTab_, QStringLiteral("Slide Show"));
    TabControl1->addTab(batchTab_, QStringLiteral("Batch"));
    TabControl1->addTab(mediaTab_, QStringLiteral("MultiMedia"));
    TabControl1->addTab(mailCloudTab_, QStringLiteral("Cloud / EMail"));
    setCentralWidget(TabControl1);
    connect(TabControl1, &QTabWidget::currentChanged, this, &MainWindow::TabControl1Change);
    connect(editTab_, &EditTab::pathShown, this, [this](const QString& path) { Label3A->setText(path); });
    connect(editTab_, &EditTab::subTabChanged, this, [this] {
        if (THelpWin1 && THelpWin1->isVisible()) {
            THelpWin1->ShowTopic(editTab_->editSubTabActive() ? 1 : 8);
        }
    });
}

} // namespace lumetra
