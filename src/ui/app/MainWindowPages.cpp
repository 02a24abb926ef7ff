// The main window's pages and the order they are made in. The tab bar and the Edit tab come first; the
// other six tabs, their tables and lists, and the secondary windows are made step by step, either at
// once (Build::Whole) or one step per turn of the event loop just after the window's first paint
// (Build::Progressive), so that the window appears without waiting for pages nobody sees yet.
#include "app/MainWindow.h"

#include "app/Caption.h"
#include "app/HelpWindow.h"
#include "app/IoError.h"
#include "app/MessageWindow.h"
#include "app/Named.h"
#include "app/OptionsWindow.h"
#include "app/QuickStartWindow.h"
#include "app/TableRecovery.h"
#include "batch/BatchTab.h"
#include "batch/WebAlbumPanel.h"
#include "browser/ThumbnailsTab.h"
#include "editor/EditTab.h"
#include "mail/CurlMailClient.h"
#include "mail/TrustedServers.h"
#include "media/MediaTab.h"
#include "media/MediaView.h"
#include "organizer/EntryPictures.h"
#include "organizer/OrganizeTab.h"
#include "sharing/MailCloudTab.h"
#include "sharing/MailPanel.h"
#include "slideshow/FlatShowPlayer.h"
#include "slideshow/SlideShowTab.h"
#include "slideshow/SolidShowPlayer.h"
#include "store/TableError.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace lumetra {

namespace {

QString tabCaption(MainTab tab) {
    switch (tab) {
    case MainTab::ThumbNails:
        return QStringLiteral("ThumbNails");
    case MainTab::Edit:
        return QStringLiteral("Edit");
    case MainTab::Organize:
        return QStringLiteral("Organize");
    case MainTab::SlideShow:
        return QStringLiteral("Slide Show");
    case MainTab::Batch:
        return QStringLiteral("Batch");
    case MainTab::MultiMedia:
        return QStringLiteral("MultiMedia");
    case MainTab::CloudEMail:
        return QStringLiteral("Cloud / EMail");
    }
    return {};
}

constexpr MainTab kLaterPages[] = {MainTab::ThumbNails, MainTab::Organize,   MainTab::SlideShow,
                                   MainTab::Batch,      MainTab::MultiMedia, MainTab::CloudEMail};

} // namespace

// While a progressive start is under way, any press of a key or a mouse button anywhere in the program
// first makes the rest of the window: a click on a tab, a toolbar button or a menu in the first instant
// finds every page and window it leads to.
class MainWindow::FinishOnInput : public QObject {
public:
    explicit FinishOnInput(MainWindow* window)
        : QObject(window)
        , window_(window) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            if (window_->startFailure_) {
                return true; // the program is ending: nothing reaches a window that was never whole
            }
            window_->finishBuilding();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MainWindow* window_;
};

// The table questions of a progressive start: asked from the event loop, a "quit" ends the handler with
// the table's error; this remembers that it was the user's choice, so the program ends as quietly as
// when the same question comes before the window appears.
class MainWindow::TableQuestions : public Prompter {
public:
    explicit TableQuestions(Prompter& prompter)
        : prompter_(prompter) {}
    bool askYesNo(const QString& text) override { return prompter_.askYesNo(text); }
    void warn(const QString& text) override { prompter_.warn(text); }
    int askChoice(const QString& text, const QStringList& answers) override {
        return prompter_.askChoice(text, answers);
    }
    bool keepDamagedFileAside(const QString& question) override {
        const bool keep = prompter_.keepDamagedFileAside(question);
        quitChosen = quitChosen || !keep;
        return keep;
    }
    bool quitChosen = false;

private:
    Prompter& prompter_;
};

void MainWindow::planLaterSteps() {
    for (const MainTab tab : kLaterPages) {
        laterSteps_.push_back([this, tab] { createPage(tab); });
    }
    laterSteps_.push_back([this] { FormCreatePages(); });
    laterSteps_.push_back([this] {
        createSecondaryWindows();
        connectMailPanel();
    });
    if (build_ == Build::Whole) {
        finishBuilding();
    } else {
        finishOnInput_ = new FinishOnInput(this);
        tableQuestions_ = std::make_shared<TableQuestions>(*prompter_);
        session_.tablePrompter = tableQuestions_.get();
    }
}

void MainWindow::buildNextStep() {
    if (building_ || laterSteps_.empty() || startFailure_) {
        return;
    }
    runLaterStep();
    if (!laterSteps_.empty()) {
        QTimer::singleShot(0, this, &MainWindow::buildNextStep);
    }
}

void MainWindow::finishBuilding() {
    // A step under way (one asking about a damaged table runs the event loop) finishes the rest itself.
    if (building_) {
        return;
    }
    while (!laterSteps_.empty() && !startFailure_) {
        runLaterStep();
    }
}

void MainWindow::whenBuilt(std::function<void()> work) {
    if (laterSteps_.empty()) {
        work();
    } else {
        whenBuilt_.push_back(std::move(work));
    }
}

void MainWindow::runLaterStep() {
    building_ = true;
    try {
        laterSteps_.front()();
    } catch (...) {
        building_ = false;
        if (build_ == Build::Whole) {
            throw; // the constructor fails as a whole
        }
        // After the window appeared, a failure (a damaged table the user chose to quit over, a data file
        // that cannot be made) ends the event loop; the program reports it from there.
        startFailure_ = tableQuestions_ && tableQuestions_->quitChosen
                            ? std::make_exception_ptr(QuitRequested())
                            : std::current_exception();
        hide();
        QCoreApplication::exit(1);
        return;
    }
    laterSteps_.pop_front();
    building_ = false;
    if (!laterSteps_.empty()) {
        return;
    }
    if (finishOnInput_) {
        qApp->removeEventFilter(finishOnInput_);
        finishOnInput_->deleteLater();
        finishOnInput_ = nullptr;
    }
    if (shown_) {
        FormShowPages();
    }
    for (const std::function<void()>& work : std::exchange(whenBuilt_, {})) {
        work();
    }
}

void MainWindow::createTabs() {
    TabControl1 = named<QTabWidget>("TabControl1");
    TabControl1->setTabPosition(QTabWidget::South);
    entryPictures_ =
        new EntryPictures(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                              QStringLiteral("/thumbnails"),
                          this);
    editTab_ = new EditTab(session_, edit_, *prompter_, *dialogs_, [this](const QString& question) {
        finishBuilding(); // the question window is one of the later ones
        session_.MESSAGEWIN_MSG = question;
        return TMessageWin1->ask();
    });
    // Every tab shows in the bar from the start; a page made later takes its stand-in's place.
    for (int i = 0; i <= static_cast<int>(MainTab::CloudEMail); ++i) {
        const auto tab = static_cast<MainTab>(i);
        TabControl1->addTab(tab == MainTab::Edit ? pageFrame(editTab_) : new QWidget, tabCaption(tab));
    }
    setCentralWidget(TabControl1);
    connect(TabControl1, &QTabWidget::currentChanged, this, &MainWindow::TabControl1Change);
    connect(editTab_, &EditTab::pathShown, this, [this](const QString& path) { Label3A->setText(path); });
    connect(editTab_, &EditTab::subTabChanged, this, [this] {
        if (THelpWin1 && THelpWin1->isVisible()) {
            THelpWin1->ShowTopic(editTab_->editSubTabActive() ? 1 : 8);
        }
    });
}

void MainWindow::putPage(MainTab tab, QWidget* page) {
    const int index = static_cast<int>(tab);
    QWidget* standIn = TabControl1->widget(index);
    {
        // The page shown stays shown: the swap is no change of tab.
        const QSignalBlocker quiet(TabControl1);
        const int current = TabControl1->currentIndex();
        TabControl1->removeTab(index);
        TabControl1->insertTab(index, pageFrame(page), tabCaption(tab));
        TabControl1->setCurrentIndex(current);
    }
    delete standIn;
    FormResize(); // the new page takes the window's arrangement
}

void MainWindow::createPage(MainTab tab) {
    switch (tab) {
    case MainTab::ThumbNails:
        createThumbnailsPage();
        putPage(tab, thumbnailsTab_);
        break;
    case MainTab::Organize:
        createOrganizePage();
        putPage(tab, organizeTab_);
        break;
    case MainTab::SlideShow:
        createSlideShowPage();
        putPage(tab, slideShowTab_);
        break;
    case MainTab::Batch:
        createBatchPage();
        putPage(tab, batchTab_);
        break;
    case MainTab::MultiMedia:
        createMediaPage();
        putPage(tab, mediaTab_);
        // As the tab rules leave it on every tab but its own.
        mediaTab_->MediaPlayerControl2->hide();
        break;
    case MainTab::CloudEMail:
        createMailCloudPage();
        putPage(tab, mailCloudTab_);
        break;
    case MainTab::Edit:
        break; // made with the tab bar
    }
}

void MainWindow::createThumbnailsPage() {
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
}

void MainWindow::createOrganizePage() {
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
}

void MainWindow::createSlideShowPage() {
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
}

void MainWindow::createBatchPage() {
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
}

void MainWindow::createMediaPage() {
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
}

void MainWindow::createMailCloudPage() {
    MailPanelServices mail;
    mailTrust_ =
        std::make_unique<TrustedServers>(session_.paths().dataPath(QStringLiteral("TrustedServers.ini")));
    mailClient_ = std::make_unique<CurlMailClient>(*mailTrust_);
    mail.client = mailClient_.get();
    mail.prompter = prompter_;
    mail.dialogs = dialogs_;
    mail.optionRecipients = [this] { return options_.ToEMailAddresses(); };
    mailCloudTab_ = new MailCloudTab(session_, std::move(mail), cloudPanelServices());
    connectCloudPanel();
    MailPanel* mailPanel = mailCloudTab_->PanelEM;
    batchTab_->setMailComposer(mailPanel);
    connect(mailPanel, &MailPanel::showRequested, this, [this] { setActiveTab(MainTab::CloudEMail); });
    connect(mailPanel, &MailPanel::editRequested, this,
            [this](const QString& path) { openFromThumbnails(path, QImage()); });
    connect(mailPanel, &MailPanel::helpRequested, this, &MainWindow::THelpBtnClick);
    connect(editTab_->SendBtn, &QPushButton::clicked, mailPanel,
            [this, mailPanel] { mailPanel->attachForSending(session_.CURRENT_PATH); });
}

void MainWindow::FormCreatePages() {
    Session& s = session_;
    // As while the window is set up: the lists' change handlers stay quiet while they are filled.
    s.SKIP_FLG = true;
    makeMissingTableFiles();
    if (albums_
            .OpenAlbumFile(s.paths().dataPath(QStringLiteral("Favorites")) + FILE_DELIM +
                           s.CURRENT_PHOTOALBUMFILE)
            .empty) {
        organizeTab_->setFieldsEnabled(false);
    }
    shows_.OpenShowTables(s.paths().dataPath(QStringLiteral("SlideShow")));
    mailAccounts_.OpenMailAccounts();
    slideShowTab_->fillTransitions();
    mediaTab_->fillTransitions();
    thumbnailsTab_->InitFileTypes();
    if (startOptions_) {
        fillMailPanel(*startOptions_);
    }
    thumbnailsTab_->ScanThumbFolder();
    FillAlbumLists();
    s.SKIP_FLG = false;
    mailCloudTab_->PanelEM->StringGrid4->setColumnWidth(0, 100);
    mailCloudTab_->PanelEM->StringGrid4->setColumnWidth(1, 200);
    mailCloudTab_->PanelEM->StringGrid4->setColumnWidth(2, 200);
    BuildAlbumTrees();
    organizeTab_->ListAlbumPictures();
    slideShowTab_->BuildShowTree(shows_.BuildShowTree());
    FillShowLists();
}

void MainWindow::FormShowPages() {
    Session& s = session_;
    batchTab_->RDBTCOPY->setChecked(true);
    batchTab_->Panel7->RDUSE1->setChecked(true);
    SetOptions();
    if (organizeTab_->TreeView1->topLevelItemCount() > 0) {
        organizeTab_->OrgNewBtn->setEnabled(false);
    }
    for (QPushButton* button : {organizeTab_->OrgSavBtn, organizeTab_->OrgAddBtn, organizeTab_->OrgDelBtn}) {
        button->setEnabled(false);
    }
    if (StyleCatalog::usesAquaCloudText(s.STYLE_NAME)) {
        // The album and photo lists of Google and flickr.
        for (QTreeWidget* list : mailCloudTab_->cloudLists.mid(0, 4)) {
            list->setStyleSheet(QStringLiteral("color: #00ffff;"));
        }
    }
    if (!s.QKSTRTNO_FLG) {
        TQuikStart1->move(geometry().center() - QPoint(260, 200));
        TQuikStart1->show();
    }
}

} // namespace lumetra
