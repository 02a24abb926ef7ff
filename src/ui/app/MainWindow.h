#pragma once

#include "app/AppPaths.h"
#include "app/BackupRestore.h"
#include "app/HelpText.h"
#include "app/MainTab.h"
#include "app/OptionsStore.h"
#include "app/Session.h"
#include "app/StyleCatalog.h"
#include "editor/EditSession.h"
#include "lan/LanPassword.h"
#include "organizer/AlbumStore.h"
#include "organizer/GroupStore.h"
#include "sharing/MailAccountStore.h"
#include "sharing/TransferPackage.h"
#include "slideshow/SlideShowStore.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QProgressDialog;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace lumetra {

class BatchTab;
class CameraWindow;
struct CloudPanelServices;
class CurlMailClient;
class EditTab;
class EntryPictures;
class FileDialogs;
class GetUrlWindow;
class HelpWindow;
class LanService;
class MailCloudTab;
class MailSetupWindow;
class MediaTab;
class MessageWindow;
class OptionsWindow;
class OrganizeTab;
class PrintWindow;
class Prompter;
class QuickStartWindow;
class ReceivedPhotosWindow;
class SecretStore;
class SelectFileWindow;
class SlideShowTab;
class ThumbnailsTab;
class TrustedServers;

// TLumetra1: the toolbar, the seven tabs and the status bar. It starts the session, creates the
// secondary windows, applies the tab rules and hands each toolbar button to the tab that owns it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // dialogs and prompter answer file dialogs and questions; by default the toolkit's.
    explicit MainWindow(const AppPaths& paths, FileDialogs* dialogs = nullptr, Prompter* prompter = nullptr,
                        QWidget* parent = nullptr);
    // How much is made before the window is first shown. Whole (the constructor above): everything.
    // Progressive (the program's start): the toolbar, the tab bar, the Edit tab and the status bar;
    // the other tabs, their tables and lists and the secondary windows follow just after the first
    // paint, one step per turn of the event loop, or all at once when the user presses a key or a
    // mouse button anywhere, or when code asks for another tab.
    enum class Build { Whole, Progressive };
    MainWindow(const AppPaths& paths, Build build, FileDialogs* dialogs = nullptr,
               Prompter* prompter = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Makes at once whatever a progressive start has not made yet.
    void finishBuilding();
    // Runs work once the window is whole: at once, or when a progressive start has made the rest.
    void whenBuilt(std::function<void()> work);
    // What stopped a progressive start after the window appeared (the event loop was ended); null if
    // nothing did.
    std::exception_ptr startFailure() const { return startFailure_; }

    Session& session() { return session_; }
    AlbumStore& albums() { return albums_; }
    MainTab activeTab() const;
    void setActiveTab(MainTab tab);

    // The Open dialog's filter list and 1-based index for the active tab (SetOpenDialogFilter).
    const QString& openDialogFilter() const { return openFilter_; }
    int openDialogFilterIndex() const { return openFilterIndex_; }

    // THelpBtnClick: shows the help window, creating it on first use.
    void THelpBtnClick();
    // SetOptions: the style's list text colour and panel look.
    void SetOptions();
    // BuildAlbumTrees: the organizer and play-list trees from the album table.
    void BuildAlbumTrees();

    OptionsWindow* optionsWindow() const { return TSetOptn1; }
    HelpWindow* helpWindow() const { return THelpWin1; }
    QuickStartWindow* quickStartWindow() const { return TQuikStart1; }
    MessageWindow* messageWindow() const { return TMessageWin1; }
    SelectFileWindow* selectFileWindow() const { return TSelectFile1; }
    MailSetupWindow* mailSetupWindow() const { return TEMailSet1; }
    MailAccountStore& mailAccounts() { return mailAccounts_; }
    EditTab* editTab() const { return editTab_; }
    const EditSession& editSession() const { return edit_; }
    ReceivedPhotosWindow* receivedPhotosWindow() const { return TTetherWin1; }
    GetUrlWindow* getUrlWindow() const { return TGetUrl1; }
    MediaTab* mediaTab() const { return mediaTab_; }

    // ShareBtnClick (the toolbar's "Internet"): a picture from a web address into the editor, or a
    // media address into the player (MainWindowWeb.cpp).
    void ShareBtnClick();
    PrintWindow* printWindow() const { return TPrntPrmpt1; }
    // PrintBtnClick: the print window, made on first use, on the tab that fits the main tab
    // (MainWindowPrint.cpp).
    void PrintBtnClick();
    CameraWindow* cameraWindow() const { return TCameraWin1; }

    // Joins the LAN under this copy's profile text and looks for peers (FindList). The program passes
    // its TLS service; without one (tests that have no use for it) nothing goes on the network.
    void startLan(std::unique_ptr<LanService> service);
    LanService* lan() const { return lan_.get(); }
    // FindList: the user list emptied and "Send" disabled until peers answer.
    void FindList();
    // SendPictBtnClick: the photo in the editor, the album or the slide show, by the tab showing.
    void SendPictBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The order of the start (MainWindowPages.cpp).
    class FinishOnInput;
    class TableQuestions;
    void planLaterSteps();
    void buildNextStep();
    void runLaterStep();
    void createPage(MainTab tab);
    void putPage(MainTab tab, QWidget* page);
    void createThumbnailsPage();
    void createOrganizePage();
    void createSlideShowPage();
    void createBatchPage();
    void createMediaPage();
    void createMailCloudPage();
    // The cloud panel's view of the window, and the toolbar's album uploads (MainWindowCloud.cpp).
    CloudPanelServices cloudPanelServices();
    void connectCloudPanel();
    // The arrangement that follows the window's size (MainWindowLayout.cpp). FormResize runs on every
    // resize and for each page as it is made; pages not made yet are skipped.
    void FormResize();
    // THelpBtn 25 in from the window's right edge.
    void keepHelpAtTheRight();
    // A page in the frame it is shown in: it scrolls when the window is smaller than it can be.
    static QWidget* pageFrame(QWidget* page);
    // FormCreate's and FormShow's share that needs the other pages.
    void FormCreatePages();
    void FormShowPages();
    Build build_;
    std::deque<std::function<void()>> laterSteps_;
    std::vector<std::function<void()>> whenBuilt_;
    bool building_ = false;
    FinishOnInput* finishOnInput_ = nullptr;
    std::exception_ptr startFailure_;
    std::shared_ptr<TableQuestions> tableQuestions_; // shared: its type is complete in one file only
    std::optional<OptionsRecord> startOptions_;      // as read at the start, for the mail panel made later

    void FormCreate();
    void FormShow();
    void FormClose();
    void TabControl1Change();
    void MnuBtn1Click();
    void SetOpenDialogFilter();
    void OptionsBtnClick();
    // OrgEMBtnClick (the toolbar's "EMail"): the album or slide show being shown, packed and mailed.
    void OrgEMBtnClick();
    void TOpenBtnClick();
    void UndoBtnClick();
    void FavoriteBtnClick();
    // AddToAlbum with the organizer's priority and group, then BuildAlbumTrees.
    void addToAlbum(const QString& code);
    void openFromThumbnails(const QString& path, const QImage& receivedPicture);
    // TPrevBtnClick and TNextBtnClick: a step through the pictures viewed.
    void stepViewed(int step);
    void DeleteBtnClick();
    void SaveBtnClick();
    void createToolBars();
    void createTabs();
    void createStatusBar();
    void createSecondaryWindows();
    void placeWindow();
    void makeMissingTableFiles();
    void FillAlbumLists();
    void FillShowLists();
    void fillMailPanel(const OptionsRecord& record);
    // The mail client, the account list and the setup window joined to the mail panel.
    void connectMailPanel();
    void refreshMailAccounts();
    // A received "Transfer.Zip" the user wants: unpacked off the UI thread, then merged.
    void importReceivedPackage(const QString& zipPath);
    // The question before a package is built, and the build to run aside when the user agreed.
    struct PackageJob {
        QString name; // the album or the show
        std::function<BuiltPackage()> build;
    };
    std::optional<PackageJob> askForPackage(MainTab tab, bool mobilePeer);
    void warnSkippedFiles(const BuiltPackage& built);
    // The LAN (MainWindowLan.cpp).
    QString lanPassword() const;
    void setLanPassword(const QString& password);
    void RefreshPeerList();
    void choosePeer(const QString& fingerprint);
    void askPairing(const QString& fingerprint, const QString& profile, const QString& code);
    void SendPhotoToPeer();
    void SendPackageToPeer(MainTab tab);
    void watchSend(quint64 id, const QString& peer, const BuiltPackage& package);
    void showSendProgress(quint64 id, qint64 done, qint64 total);
    void finishSend(quint64 id, bool ok, const QString& message);
    void receivePhoto(const QString& description, const QImage& picture);
    void receivePackage(const QString& description, const QString& path);
    void connectReceivedPhotos();
    void createWebFetchWindow();
    // The camera window (MainWindowCamera.cpp).
    void createCameraWindow();
    void CameraBtnClick();
    void applyStyle();
    void showCaption(const QString& item);
    QList<DataFile> dataFiles();
    QToolButton* toolButton(const char* name, const QString& caption, const QString& hint);

    Session session_;
    EditSession edit_;
    AlbumStore albums_;
    GroupStore groups_;
    SlideShowStore shows_;
    std::unique_ptr<SecretStore> keyring_; // the account passwords
    MailAccountStore mailAccounts_;
    std::unique_ptr<TrustedServers> mailTrust_; // servers whose certificate the user accepted
    std::unique_ptr<CurlMailClient> mailClient_;
    bool packaging_ = false; // a package is being built or unpacked
    std::unique_ptr<LanService> lan_;
    bool Connected = false;                       // the last check of a peer succeeded
    QString lanPassword_ = lan::kDefaultPassword; // the LAN password in use (kept in the keyring)
    struct Send {
        QPointer<QProgressDialog> progress;
        QString peer;         // its user-list entry
        BuiltPackage package; // the send copy to remove when done (none for a photo)
    };
    QHash<quint64, Send> sends_;
    OptionsStore options_;
    StyleCatalog styles_;
    std::unique_ptr<HelpText> helpText_;
    std::unique_ptr<FileDialogs> ownDialogs_;
    std::unique_ptr<Prompter> ownPrompter_;
    FileDialogs* dialogs_ = nullptr;
    Prompter* prompter_ = nullptr;
    bool shown_ = false;
    bool painted_ = false;
    QString openFilter_;
    int openFilterIndex_ = 1;

    QToolBar* ToolBar1 = nullptr;
    QToolBar* ToolBar3 = nullptr;
    QTabWidget* TabControl1 = nullptr;
    QToolButton* MnuBtn1 = nullptr;
    QLabel* Label3A = nullptr;
    QLabel* Label35 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QToolButton* TOpenBtn = nullptr;
    QToolButton* TPrevBtn = nullptr;
    QToolButton* TNextBtn = nullptr;
    QToolButton* UndoBtn = nullptr;
    QToolButton* FavoriteBtn = nullptr;
    QToolButton* SaveBtn = nullptr;
    QToolButton* SendPictBtn = nullptr;
    QList<QToolButton*> uploadButtons_; // TUpldGoogBtn, TUpldflckrBtn, TUpldFBBtn
    QHash<QToolButton*, QAction*> toolActions_;

    EntryPictures* entryPictures_ = nullptr;
    ThumbnailsTab* thumbnailsTab_ = nullptr;

public:
    ThumbnailsTab* thumbnailsTab() const { return thumbnailsTab_; }

private:
    EditTab* editTab_ = nullptr;
    OrganizeTab* organizeTab_ = nullptr;
    SlideShowTab* slideShowTab_ = nullptr;
    BatchTab* batchTab_ = nullptr;
    MediaTab* mediaTab_ = nullptr;
    MailCloudTab* mailCloudTab_ = nullptr;

    OptionsWindow* TSetOptn1 = nullptr;
    CameraWindow* TCameraWin1 = nullptr;
    MailSetupWindow* TEMailSet1 = nullptr;
    GetUrlWindow* TGetUrl1 = nullptr;
    QDialog* TGroup1 = nullptr;
    MessageWindow* TMessageWin1 = nullptr;
    QuickStartWindow* TQuikStart1 = nullptr;
    SelectFileWindow* TSelectFile1 = nullptr;
    ReceivedPhotosWindow* TTetherWin1 = nullptr;
    HelpWindow* THelpWin1 = nullptr;
    PrintWindow* TPrntPrmpt1 = nullptr;
};

} // namespace lumetra
