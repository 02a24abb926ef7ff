// Google Photos, flickr and Facebook on the cloud panel: album and photo lists, the preview of the
// photo chosen, and downloads of one photo or a whole album.
#include "sharing/CloudPanel.h"

#include "app/Prompter.h"
#include "app/Session.h"
#include "cloud/CloudAlbumDownload.h"
#include "cloud/FacebookClient.h"
#include "cloud/FlickrClient.h"
#include "cloud/GoogleClient.h"
#include "sharing/CloudClients.h"
#include "sharing/CloudPages.h"
#include "sharing/FittedPicture.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace lumetra {

using cloud::Service;

namespace {

// Turns the album, photo and feed lists the service clients send back into rows on the panel, and
// turns the row the user chooses into the next request. Each request gets a fresh number, kept by
// service in albumsRequest_ or photosRequest_ (feedRequest_ for the feed), and an answer bearing
// another number is dropped. A row carries its index into a member list such as googleAlbums_ or
// googlePhotos_, and that index is checked against the list before use. Choosing an album asks for
// its photos, choosing a photo starts a preview, and an album download works from the photos
// already listed.
const QString kPickRow = QStringLiteral("Pick from Google Photos…");
// Negative so that it cannot collide with an index into googleAlbums_. The Google handlers test
// for it before they use the index.
constexpr int kPickIndex = -1;
constexpr int kFeedPage = 10;

// The list index a row stands for (rows carry it, so a sorted or filtered list still finds it).
int rowIndex(QTreeWidget* list) {
    const QList<QTreeWidgetItem*> chosen = list->selectedItems();
    if (chosen.isEmpty()) {
        // Below kPickIndex, so "nothing chosen" stays distinct from the pick row: ListVewAlbsClick
        // returns on -2 but goes on with -1. The other lists reject both as negative.
        return -2;
    }
    return chosen.first()->data(0, Qt::UserRole).toInt();
}

// The item is made with the list as its parent, which appends it and gives the list ownership, so
// a later clear() of the list deletes it. The index goes into column 0 under Qt::UserRole, the
// place rowIndex reads.
QTreeWidgetItem* addRow(QTreeWidget* list, const QStringList& texts, int index) {
    auto* item = new QTreeWidgetItem(list, texts);
    item->setData(0, Qt::UserRole, index);
    return item;
}

QString shortDate(const QDateTime& time) {
    return time.isValid() ? QLocale().toString(time.date(), QLocale::ShortFormat) : QString();
}

} // namespace

// The number is stored before the call is handed over, so the answer can be matched however soon
// it comes. The lambda takes the client pointer and the number by value and touches nothing of the
// panel, because it is run for the client on its own thread.
void CloudPanel::ListGoogleAlbums() {
    const cloud::Request request = nextRequest();
    albumsRequest_.insert(static_cast<int>(Service::Google), request);
    cloud::GoogleClient* client = clients().google;
    CloudClients::call(client, [client, request] { client->listAlbums(request); });
}

void CloudPanel::ListFlickrSets() {
    const cloud::Request request = nextRequest();
    albumsRequest_.insert(static_cast<int>(Service::Flickr), request);
    cloud::FlickrClient* client = clients().flickr;
    CloudClients::call(client, [client, request] { client->listAlbums(request); });
}

void CloudPanel::ListFacebookAlbums() {
    const cloud::Request request = nextRequest();
    albumsRequest_.insert(static_cast<int>(Service::Facebook), request);
    cloud::FacebookClient* client = clients().facebook;
    CloudClients::call(client, [client, request] { client->listAlbums(request); });
}

// The offset must be zero before ListFacebookFeed runs: that is what makes it empty the feed list
// and ask from the first entry. Otherwise a second sign-in would add its entries below those of
// the first.
void CloudPanel::ShowFacebookAccount() {
    cloud::FacebookClient* client = clients().facebook;
    const cloud::Request request = nextRequest();
    CloudClients::call(client, [client, request] { client->showAccount(request); });
    ListFacebookAlbums();
    session_.FEEDOFFSET = 0;
    ListFacebookFeed();
}

// Asks for the next kFeedPage entries after those already shown. With FEEDOFFSET at 0 the list is
// emptied first; with any other value the answer is added below the rows there.
void CloudPanel::ListFacebookFeed() {
    if (session_.FEEDOFFSET == 0) {
        facebook->CloudListView1->clear();
    }
    feedRequest_ = nextRequest();
    cloud::FacebookClient* client = clients().facebook;
    // The offset is copied into the lambda now, since feedListed changes FEEDOFFSET on the panel's
    // side while the call may still be waiting.
    CloudClients::call(client, [client, request = feedRequest_, offset = session_.FEEDOFFSET] {
        client->listFeed(request, offset, kFeedPage);
    });
}

void CloudPanel::feedListed(cloud::Request request, const QList<cloud::FeedItem>& items) {
    if (request != feedRequest_) {
        return;
    }
    for (const cloud::FeedItem& item : items) {
        new QTreeWidgetItem(
            facebook->CloudListView1,
            {QString::number(item.likes), item.user, item.text,
             item.time.isValid() ? item.time.toString(QStringLiteral("dd/MM/yyyy hh:mm")) : QString()});
    }
    // Moves on by the entries received, not by the page size: a first answer of 10 makes the next
    // request start at 10, and a following answer of 4 makes it 14. An empty answer leaves the
    // offset where it was.
    session_.FEEDOFFSET += static_cast<int>(items.size());
}

void CloudPanel::albumsListed(Service service, cloud::Request request, const QList<cloud::Album>& albums) {
    // A toolbar album upload asks for album lists too. Its run sees the answer first, and when it
    // claims it the panel's own lists and rows stay as they are.
    if (albumUpload_ && albumUploadListed(request, albums)) {
        return;
    }
    // If requests 4 and 7 were both made for this service, 7 is the number kept and the answer to
    // 4 is dropped, even when it arrives last.
    if (albumsRequest_.value(static_cast<int>(service)) != request) {
        return; // a list asked for before the last one
    }
    switch (service) {
    case Service::Google: {
        googleAlbums_ = albums;
        QTreeWidget* list = google->ListVewAlbs;
        list->clear();
        // The photo rows belong to an album of the old list, so they go along with it. Clearing
        // can fire the selection handlers, which find no row chosen, get -2 and return.
        google->ListVewPhots->clear();
        for (int i = 0; i < albums.size(); ++i) {
            addRow(list, {albums[i].title, albums[i].coverUrl}, i);
        }
        // The Library lists only what this program made; any other photo is picked in the browser.
        addRow(list, {kPickRow, QStringLiteral("Choose photos in Google Photos")}, kPickIndex);
        break;
    }
    case Service::Flickr: {
        flickrSets_ = albums;
        QTreeWidget* list = flickr->ListVewSets;
        list->clear();
        flickr->ListVewPhots2->clear();
        for (int i = 0; i < albums.size(); ++i) {
            addRow(list, {albums[i].title, albums[i].description}, i);
        }
        break;
    }
    case Service::Facebook: {
        facebookAlbums_ = albums;
        QTreeWidget* list = facebook->CloudListView3;
        // Emptying and refilling the lists can change the selection. While the flag is up,
        // CloudListView3Click and CloudListView4Click return at once, so half-filled rows start no
        // request.
        FBSKIP_FLG = true;
        list->clear();
        facebook->CloudListView4->clear();
        for (int i = 0; i < albums.size(); ++i) {
            addRow(list, {albums[i].title, shortDate(albums[i].updated)}, i);
        }
        // Must be lowered before the first row is selected below: that selection runs
        // CloudListView3Click, which would otherwise return without asking for the album's
        // pictures.
        FBSKIP_FLG = false;
        if (list->topLevelItemCount() > 0) {
            list->setCurrentItem(list->topLevelItem(0)); // its pictures follow
        }
        break;
    }
    case Service::Dropbox:
        break;
    }
}

// Runs on any change of selection, including the one caused by clearing the list. Valid values run
// from kPickIndex (-1) to the last album: with three albums, -1 to 2 pass, and -2 or 3 return.
void CloudPanel::ListVewAlbsClick() {
    const int index = rowIndex(google->ListVewAlbs);
    if (index < kPickIndex || index >= googleAlbums_.size()) {
        return;
    }
    google->ListVewPhots->clear();
    // Emptied together with the rows, so that a download started before the answer comes finds no
    // photos rather than those of the album chosen before.
    googlePhotos_.clear();
    const cloud::Request request = nextRequest();
    photosRequest_.insert(static_cast<int>(Service::Google), request);
    cloud::GoogleClient* client = clients().google;
    if (index == kPickIndex) {
        // The pick is registered as a photo request as well, so photosListed accepts its answer
        // like that of an album. Keeping the number apart lets downloadAlbum tell that the photos
        // held came from the pick.
        pickRequest_ = request;
        CloudClients::call(client, [client, request] { client->pickPhotos(request); });
        return;
    }
    // The album is copied into the lambda, because googleAlbums_ may be replaced by a new list
    // before the client gets to the call.
    CloudClients::call(
        client, [client, request, album = googleAlbums_[index]] { client->listPhotos(request, album); });
}

void CloudPanel::ListVewSetsClick() {
    const int index = rowIndex(flickr->ListVewSets);
    if (index < 0 || index >= flickrSets_.size()) {
        return;
    }
    flickr->ListVewPhots2->clear();
    flickrPhotos_.clear();
    const cloud::Request request = nextRequest();
    photosRequest_.insert(static_cast<int>(Service::Flickr), request);
    cloud::FlickrClient* client = clients().flickr;
    CloudClients::call(client,
                       [client, request, set = flickrSets_[index]] { client->listPhotos(request, set); });
}

void CloudPanel::CloudListView3Click() {
    if (FBSKIP_FLG) {
        return;
    }
    ListFacebookPictures();
}

void CloudPanel::ListFacebookPictures() {
    const int index = rowIndex(facebook->CloudListView3);
    if (index < 0 || index >= facebookAlbums_.size()) {
        return;
    }
    // The flag covers just the clearing, so that CloudListView4Click does not react to it. It is
    // lowered again before the request is made.
    FBSKIP_FLG = true;
    facebook->CloudListView4->clear();
    FBSKIP_FLG = false;
    facebookPhotos_.clear();
    const cloud::Request request = nextRequest();
    photosRequest_.insert(static_cast<int>(Service::Facebook), request);
    cloud::FacebookClient* client = clients().facebook;
    CloudClients::call(
        client, [client, request, album = facebookAlbums_[index]] { client->listPhotos(request, album); });
}

// Adds rows without clearing first: the handler that made the request has already emptied the
// list. The number check lets through just the photos of the album chosen last, so those of two
// albums do not mix.
void CloudPanel::photosListed(Service service, cloud::Request request, const QList<cloud::Photo>& photos) {
    if (photosRequest_.value(static_cast<int>(service)) != request) {
        return;
    }
    switch (service) {
    case Service::Google:
        googlePhotos_ = photos;
        for (int i = 0; i < photos.size(); ++i) {
            addRow(google->ListVewPhots, {photos[i].name, photos[i].description}, i);
        }
        break;
    case Service::Flickr:
        flickrPhotos_ = photos;
        for (int i = 0; i < photos.size(); ++i) {
            addRow(flickr->ListVewPhots2, {photos[i].name, photos[i].description}, i);
        }
        break;
    case Service::Facebook:
        facebookPhotos_ = photos;
        FBSKIP_FLG = true;
        for (int i = 0; i < photos.size(); ++i) {
            // The placeholder goes into the row alone. The stored name stays empty, so the preview
            // and the description field do not show it as if it were the photo's own text.
            const QString caption =
                photos[i].name.isEmpty() ? QStringLiteral("No Description") : photos[i].name;
            addRow(facebook->CloudListView4, {caption, shortDate(photos[i].created)}, i);
        }
        FBSKIP_FLG = false;
        break;
    case Service::Dropbox:
        break;
    }
}

void CloudPanel::ListVewPhotsClick() {
    const int index = rowIndex(google->ListVewPhots);
    if (index < 0 || index >= googlePhotos_.size()) {
        return;
    }
    const cloud::Photo& photo = googlePhotos_[index];
    startPreview(Service::Google, photo, photo.name, photo.description);
}

void CloudPanel::ListVewPhots2Click() {
    const int index = rowIndex(flickr->ListVewPhots2);
    if (index < 0 || index >= flickrPhotos_.size()) {
        return;
    }
    const cloud::Photo& photo = flickrPhotos_[index];
    Label44->setText(photo.name);
    startPreview(Service::Flickr, photo, photo.name, photo.description);
}

void CloudPanel::CloudListView4Click() {
    if (FBSKIP_FLG) {
        return;
    }
    const int index = rowIndex(facebook->CloudListView4);
    if (index < 0 || index >= facebookPhotos_.size()) {
        return;
    }
    const cloud::Photo& photo = facebookPhotos_[index];
    // The name is passed twice because it serves as the Facebook photo's caption: it is used both
    // as the name and as the description of the preview.
    startPreview(Service::Facebook, photo, photo.name, photo.name);
}

void CloudPanel::GDownloadBtnClick() {
    // The radio button decides what the download means: the received photo already on the panel,
    // or the whole album chosen in the list. The flickr and Facebook buttons work the same way.
    if (RDPHOTOCLD->isChecked()) {
        SavePhotoAs(QStringLiteral("Save Photo from Google Photos"));
    } else {
        downloadAlbum(Service::Google);
    }
}

void CloudPanel::flDownloadBtnClick() {
    if (RDPHOTOCLD->isChecked()) {
        SavePhotoAs(QStringLiteral("Save Photo from Social Network"));
    } else {
        downloadAlbum(Service::Flickr);
    }
}

void CloudPanel::FBDownloadBtnClick() {
    if (RDPHOTOCLD->isChecked()) {
        SavePhotoAs(QStringLiteral("Save Photo from Social Network"));
    } else {
        downloadAlbum(Service::Facebook);
    }
}

// Downloads the photos already listed for the chosen album and does not ask the service for the
// list again. It returns quietly when no album is chosen or when its photo list is empty or still
// awaited.
void CloudPanel::downloadAlbum(Service service) {
    // download_ is shared by the services, so a second download waits until the first has
    // finished, whichever service it came from.
    if (download_ || !services_.albums) {
        return;
    }
    cloud::AlbumDownloadSetup setup;
    setup.folder = session_.WKDWNLD_PATH;
    QList<cloud::Photo> photos;
    switch (service) {
    case Service::Google: {
        const int index = rowIndex(google->ListVewAlbs);
        // The pick row counts only while the latest Google photo request is the pick itself. If an
        // album was asked for since, the numbers differ, and as -1 fails the next test too,
        // nothing is downloaded.
        if (index == kPickIndex && pickRequest_ == photosRequest_.value(static_cast<int>(Service::Google))) {
            setup.albumTitle = QStringLiteral("Google Photos");
        } else if (index >= 0 && index < googleAlbums_.size()) {
            setup.albumTitle = googleAlbums_[index].title;
            setup.headerText = googleAlbums_[index].coverUrl;
        } else {
            return;
        }
        photos = googlePhotos_;
        break;
    }
    case Service::Flickr: {
        const int index = rowIndex(flickr->ListVewSets);
        if (index < 0 || index >= flickrSets_.size()) {
            return;
        }
        setup.albumTitle = flickrSets_[index].title;
        setup.headerText = flickrSets_[index].description;
        photos = flickrPhotos_;
        break;
    }
    case Service::Facebook: {
        const int index = rowIndex(facebook->CloudListView3);
        if (index < 0 || index >= facebookAlbums_.size()) {
            return;
        }
        setup.albumTitle = facebookAlbums_[index].title;
        setup.headerText = facebookAlbums_[index].title + QStringLiteral(" Description");
        photos = facebookPhotos_;
        break;
    }
    case Service::Dropbox:
        return;
    }
    if (photos.isEmpty()) {
        return;
    }
    if (services_.albumHeaderChoices) {
        const QStringList choices = services_.albumHeaderChoices();
        // value() gives an empty string where the list is too short, so an empty answer leaves
        // both fields empty instead of failing.
        setup.priority = choices.value(0);
        setup.group = choices.value(1);
    }
    auto* download = new cloud::CloudAlbumDownload(clients().client(service), *services_.albums, session_);
    // The panel owns the download from here on, and download_ being set marks it as running. The
    // raw pointer is kept for the connections and the start below.
    download_.reset(download);
    auto* progress = new QProgressDialog(QStringLiteral("Downloading %1").arg(setup.albumTitle),
                                         QStringLiteral("Cancel"), 0, static_cast<int>(photos.size()), this);
    progress->setWindowTitle(cloud::CloudAlbumDownload::serviceTitle(service));
    progress->setMinimumDuration(0);
    connect(progress, &QProgressDialog::canceled, download, &cloud::CloudAlbumDownload::cancel);
    connect(download, &cloud::CloudAlbumDownload::photoSaved, this,
            [this, progress](int index, int, const QString&, const QString& name, const QString& description,
                             const QImage& preview) {
                // The index counts from 0 and the bar from 1: the first of 5 photos sets 1, the
                // last sets 5. Skipped photos move the bar as well, so it still reaches its end.
                progress->setValue(index + 1);
                Edit14->setText(description);
                if (services_.showStatus) {
                    services_.showStatus(name);
                }
                previewRequest_ = 0; // a preview still on its way is older than this photo
                // The bytes kept belong to an earlier preview, not to the picture shown next, so
                // saving must not find them.
                receivedBytes_.clear();
                Image14->setPicture(preview);
            });
    connect(download, &cloud::CloudAlbumDownload::photoSkipped, this,
            [progress](int index, int) { progress->setValue(index + 1); });
    connect(download, &cloud::CloudAlbumDownload::finished, this,
            [this, progress, title = setup.albumTitle](const cloud::AlbumDownloadResult& result) {
                progress->deleteLater();
                // The download is the sender of this signal and may still be running its own code,
                // so it must not be deleted here directly. release() empties download_, which
                // allows the next download, and deleteLater() removes the object once control is
                // back in the event loop.
                download_.release()->deleteLater();
                if (services_.albumDownloaded) {
                    services_.albumDownloaded();
                }
                QString text =
                    QStringLiteral("%1 photo(s) of %2 are in the album.").arg(result.saved).arg(title);
                if (result.skippedVideos > 0) {
                    text += QStringLiteral(" %1 video(s) were not downloaded.").arg(result.skippedVideos);
                }
                for (const cloud::SkippedPhoto& skipped : result.skipped) {
                    text += QStringLiteral("\n") + skipped.reason;
                }
                // A cancelled run still reports how many photos were saved, but without the
                // cancellation as an error. Any other failure puts its message above the count.
                if (result.failure && !result.failure->cancelled) {
                    text = result.failure->message + QStringLiteral("\n") + text;
                }
                warn(text);
                Q_EMIT albumDownloadFinished(result.saved);
            });
    // Started last, after the connections are made, so that no photo or early end goes unnoticed.
    download->start(photos, setup);
}

} // namespace lumetra
