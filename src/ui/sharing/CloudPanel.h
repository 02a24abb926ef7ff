#pragma once

#include "cloud/CloudTypes.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QRadioButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace lumetra {

class AlbumStore;
class CloudClients;
class DropboxPage;
class FacebookPage;
class FileDialogs;
class FittedPicture;
class FlickrPage;
class GooglePage;
class Prompter;
class SecretStore;
class Session;

namespace cloud {
struct ClientSetup;
class CloudClient;
} // namespace cloud

// A picture of the current local album, as the toolbar's album uploads send it.
struct AlbumUploadItem {
    QString path;
    QString description;
    QString searchWord;
};

// What the cloud panel needs from the rest of the window.
struct CloudPanelServices {
    Prompter* prompter = nullptr;
    FileDialogs* dialogs = nullptr;
    std::function<int()> openFilterIndex;                // the window's Open filter (1-based)
    std::function<void(const QString& text)> showStatus; // the tab's status label (Label24)
    std::function<void()> addToAlbum;                    // AddToAlbum("DA") of CURRENT_PATH, Organize tab
    std::function<void(const QString& path)> addToShow;  // into CURRENT_SLIDESHOW, Slide Show tab
    std::function<void()> showHelp;                      // the help window on its cloud topic
    std::function<void(bool)> setSendEnabled;            // the toolbar's SendPictBtn
    std::function<QList<AlbumUploadItem>()> albumItems;  // the pictures of CURR_PHOTOALBUM
    std::function<void()> albumDownloaded;               // the album table changed: trees and lists again
    // The system browser for a sign-in; tests play the browser instead.
    std::function<void(const QUrl&)> openBrowser;
    // Where the clients keep their sign-in, and how each is made (key, secret, port).
    AlbumStore* albums = nullptr;                    // where an album download goes
    std::function<QStringList()> albumHeaderChoices; // {priority, group} for a downloaded album
    SecretStore* secrets = nullptr;
    QString dataFolder;
    std::function<cloud::ClientSetup(cloud::Service)> setupFor;
};

// Panel14: the cloud half of the Cloud / EMail tab. The four services' pages, the photo to send and
// the photo received, the album and slide-show choosers and the download choice. The clients are
// made on the first connect and live on their own thread; their answers come back queued.
class CloudPanel : public QWidget {
    Q_OBJECT
public:
    CloudPanel(Session& session, CloudPanelServices services, QWidget* parent = nullptr);
    ~CloudPanel() override;

    // The seven service lists, for the look's text colour.
    QList<QTreeWidget*> lists() const;

    void TabControl3Change();
    void FBFeedBtnClick();
    void CldOpenBtnClick();
    void CAddAlbBtnClick();
    void CAddSlsBtnClick();
    void CldHelpBtnClick();
    // The received photo into a file the user names; false when nothing was saved.
    bool SavePhotoAs(const QString& title);
    // Shows a received picture: the bytes are kept for saving, the preview decoded aside.
    void showReceived(cloud::Request request, const QByteArray& bytes, const QString& name,
                      const QString& description);
    // A picture received outside a preview (an album download's photo): shown as the current one.
    cloud::Request showPicture(const QByteArray& bytes, const QString& name, const QString& description);
    // The picture to send: loaded into Image13 and named in Edit13C.
    bool loadPhotoToSend(const QString& path);

    // The toolbar's album uploads.
    void TUpldGoogBtnClick();
    void TUpldflckrBtnClick();
    void TUpldFBBtnClick();

    // Service handlers.
    void GConnectBtnClick();
    void ListVewAlbsClick();
    void ListVewPhotsClick();
    void GUploadBtnClick();
    void GDownloadBtnClick();
    void flickrConnectBtnClick();
    void ListVewSetsClick();
    void ListVewPhots2Click();
    void flUploadBtnClick();
    void flDownloadBtnClick();
    void FBConnectBtnClick();
    void CloudListView3Click();
    void CloudListView4Click();
    void FBUploadBtnClick();
    void FBDownloadBtnClick();
    void DBConnectBtnClick();
    void TreeView4Click();
    void DBUploadBtnClick();
    void DBDownloadBtnClick();
    void DBCrtFolderBtnClick();

    // The clients, made on first use (tests reach them to check what was sent).
    CloudClients& clients();
    bool hasClients() const { return clients_ != nullptr; }
    // The preview request whose answer is awaited (0: none).
    cloud::Request previewRequest() const { return previewRequest_; }
    // The received photo's bytes as the service sent them.
    const QByteArray& receivedBytes() const { return receivedBytes_; }

    QTabWidget* TabControl3 = nullptr;
    GooglePage* google = nullptr;
    FlickrPage* flickr = nullptr;
    FacebookPage* facebook = nullptr;
    DropboxPage* dropbox = nullptr;

    QLabel* Label43 = nullptr;
    FittedPicture* Image13 = nullptr;
    QLineEdit* Edit13C = nullptr;
    QLabel* Label44 = nullptr;
    FittedPicture* Image14 = nullptr;
    QLineEdit* Edit14 = nullptr;

    QToolBar* ToolBar7 = nullptr;
    QToolButton* CldOpenBtn = nullptr;
    QComboBox* CMBALBUMS2 = nullptr;
    QToolButton* CAddAlbBtn = nullptr;
    QComboBox* CMBSLS2 = nullptr;
    QToolButton* CAddSlsBtn = nullptr;

    QGroupBox* GrpCld = nullptr;
    QRadioButton* RDPHOTOCLD = nullptr;
    QRadioButton* RDALBUMCLD = nullptr;

    bool GCONNECTED_FLG = false;
    bool YCONNECTED_FLG = false;
    bool FCONNECTED_FLG = false;
    bool DCONNECTED_FLG = false;
    bool FBSKIP_FLG = false;

Q_SIGNALS:
    // A received picture was decoded and shown (tests wait for it).
    void previewShown(lumetra::cloud::Request request);
    // The toolbar's album upload ended with this message (empty: cancelled).
    void albumUploadFinished(const QString& message);
    // An album download ended (its message was shown).
    void albumDownloadFinished(int saved);
    // A service answered with a failure that was shown (tests wait for it).
    void failureShown(const QString& message);

private:
    void buildControls();
    void layOut();
    void connectControls();
    void connectServices();
    cloud::Request nextRequest() { return ++lastRequest_; }
    void warn(const QString& text);
    // The received picture goes to path: the service's bytes when they are of the path's kind, else
    // the picture encoded for it.
    void writeReceived(const QString& path);
    // The file a received photo is kept in: path itself when it is free or holds the same bytes, else
    // the first free "name (n).ext" beside it.
    QString fileForReceived(const QString& path) const;
    // A sign-in the user must make in the browser, and its outcome.
    void signedIn(cloud::Service service, bool fromStoredTokens, bool remembered);
    void signInFailed(cloud::Service service, const QString& message);
    void serviceFailed(cloud::Service service, cloud::Request request, const cloud::Failure& failure);
    void setConnected(cloud::Service service, bool connected);
    void startPreview(cloud::Service service, const cloud::Photo& photo, const QString& name,
                      const QString& description);
    // The file to upload: the one shown in Image13, or a copy of its picture in the temp folder.
    QString fileToSend(const QString& prefix);
    // The toolbar's album upload: after a sign-in when not connected.
    void whenConnected(cloud::Service service, std::function<void()> work);
    void uploadAlbumToGoogle();
    void uploadAlbumToFlickr();
    void ListGoogleAlbums();
    void ListFlickrSets();
    void ShowFacebookAccount();
    void ListFacebookAlbums();
    void ListFacebookPictures();
    void ListFacebookFeed();
    void ShowDropBoxItem();
    void fillDropboxTree();
    void downloadAlbum(cloud::Service service);

    Session& session_;
    CloudPanelServices services_;
    std::shared_ptr<CloudClients> clients_; // shared: made where the clients' classes are known
    cloud::Request lastRequest_ = 0;
    cloud::Request previewRequest_ = 0;
    QByteArray receivedBytes_;
    QString photoToSend_; // the file shown in Image13; empty when the picture came from elsewhere
    QString tempCopy_;    // a temporary upload copy to remove
    // What to do when a request of the panel is answered, by its number.
    struct Awaited {
        std::function<void(const cloud::Photo&)> uploaded;
        std::function<void(const cloud::Album&)> created;
        std::function<void()> done; // addedToSet, downloaded
        std::function<void(const cloud::Failure&)> failed;
    };
    QHash<cloud::Request, Awaited> awaited_;
    cloud::Request await(Awaited awaited) {
        const cloud::Request request = nextRequest();
        awaited_.insert(request, std::move(awaited));
        return request;
    }
    void connectClient(cloud::CloudClient* client);
    void treeListed(cloud::Request request, const QList<cloud::DriveEntry>& entries);
    void feedListed(cloud::Request request, const QList<cloud::FeedItem>& items);
    void uploadNextToDropbox(QStringList files, QString folder);
    void albumUploadStep();
    bool albumUploadListed(cloud::Request request, const QList<cloud::Album>& albums);
    bool albumUploadListFailed(cloud::Request request, const cloud::Failure& failure);
    void endAlbumUpload(const QString& message);
    QString dropboxFolderChosen() const;
    const cloud::DriveEntry* dropboxEntryChosen() const;
    QHash<int, cloud::Request> albumsRequest_; // by service: the album list awaited
    QHash<int, cloud::Request> photosRequest_; // by service: the photo list awaited
    cloud::Request treeRequest_ = 0;
    cloud::Request feedRequest_ = 0;
    QString previewName_;
    QString previewDescription_;
    QList<cloud::Photo> googlePhotos_;
    QList<cloud::Photo> flickrPhotos_;
    QList<cloud::Photo> facebookPhotos_;
    QList<cloud::FeedItem> feed_;
    std::unique_ptr<QObject> download_; // the album download running, if any
    void albumsListed(cloud::Service service, cloud::Request request, const QList<cloud::Album>& albums);
    void photosListed(cloud::Service service, cloud::Request request, const QList<cloud::Photo>& photos);
    std::function<void(cloud::Service)> connectToggle_;
    QHash<int, std::function<void()>> afterSignIn_; // by service
    QList<cloud::Album> googleAlbums_;
    cloud::Request pickRequest_ = 0;
    QList<cloud::Album> flickrSets_;
    QList<cloud::Album> facebookAlbums_;
    QList<cloud::DriveEntry> driveEntries_;
    cloud::Request googlePhotosRequest_ = 0;
    cloud::Request flickrPhotosRequest_ = 0;
    cloud::Request facebookPhotosRequest_ = 0;
    QPointer<QProgressDialog> transfer_;
    cloud::Request transferRequest_ = 0;
    struct AlbumUploadRun;
    std::shared_ptr<AlbumUploadRun> albumUpload_;
};

} // namespace lumetra
