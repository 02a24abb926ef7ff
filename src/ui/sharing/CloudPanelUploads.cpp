// Uploads from the cloud panel: the photo to send, Dropbox's files and folders, and the toolbar's
// album uploads to Google Photos and flickr.
#include "sharing/CloudPanel.h"

#include "app/FileDialogs.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "cloud/DropboxClient.h"
#include "cloud/FacebookClient.h"
#include "cloud/FlickrClient.h"
#include "cloud/GoogleClient.h"
#include "filetypes/DialogFilters.h"
#include "sharing/CloudClients.h"
#include "sharing/CloudPages.h"
#include "sharing/FittedPicture.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace lumetra {

using cloud::Service;

namespace {

// Title matched exactly against googleAlbums_ and used again when the album has to be created, so
// both places must go on using the same text.
const QString kLumetraAlbum = QStringLiteral("Lumetra Album");
const QString kAllFilesFilter = QStringLiteral(
    "Bitmap | *.bmp;|Icon | *.ico;|Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|Gif | *.gif;|Tif | *.tif;|Wmf | "
    "*.wmf;|Txt | *.txt;|Htm | *.htm;*html;|All Files | *.*");

// Each row keeps, under Qt::UserRole, its index in the list that backs the widget. With nothing
// selected the result is -2, so callers have to test the lower bound as well as the upper one. A
// row without that role would read as 0, the first entry, because an empty QVariant converts to 0.
int chosenIndex(QTreeWidget* list) {
    const QList<QTreeWidgetItem*> chosen = list->selectedItems();
    return chosen.isEmpty() ? -2 : chosen.first()->data(0, Qt::UserRole).toInt();
}

} // namespace

// The toolbar's album upload while it runs.
struct CloudPanel::AlbumUploadRun {
    Service service = Service::Google;
    QString album;
    QList<AlbumUploadItem> items;
    // Index of the next item to take. It moves on when a photo is handed over, while sent grows
    // only when the service confirms one.
    int next = 0;
    int sent = 0;
    // Number of the album listing this run waits for; it goes back to 0 once answered, so a later
    // listing is not taken for this run's.
    cloud::Request listRequest = 0;
    // The request under way, whether photo, album or set; it is replaced at each stage because the
    // Cancel button cancels whatever number stands here.
    cloud::Request current = 0;
    QString albumId;        // the service's album or set, once known
    bool createSet = false; // flickr: no set of that title yet; the first photo makes it
    // The panel is the dialog's parent, so the QPointer is tested before use and turns null if the
    // dialog is destroyed.
    QPointer<QProgressDialog> progress;
    bool cancelled = false;
};

// Sends one photo in up to two stages. If the Lumetra album is already among googleAlbums_ the
// photo goes there at once; otherwise the album is created first and the upload starts from its
// answer. The row selected in the list only decides whether the button acts, not where the photo
// goes.
void CloudPanel::GUploadBtnClick() {
    if (!RDPHOTOCLD->isChecked() || google->ListVewAlbs->selectedItems().isEmpty()) {
        return;
    }
    const QString file = fileToSend(QStringLiteral("SndtoGooglePls"));
    if (file.isEmpty()) {
        return;
    }
    cloud::GoogleClient* client = clients().google;
    const QString description = Edit13C->text();
    // Everything except the panel pointer is captured by value, because this may run long after
    // the click has returned, when the new album's id arrives. await stores the handlers and gives
    // the request number before the client is asked, so the answer has something to meet.
    const auto upload = [this, client, file, description](const QString& albumId) {
        cloud::Upload upload{file, QFileInfo(file).fileName(), description, albumId, {}};
        const cloud::Request request = await(
            {[this](const cloud::Photo&) {
                 warn(Label43->text() + QStringLiteral(" successfully uploaded to Google Plus Photos."));
             },
             {},
             {},
             {}});
        CloudClients::call(client, [client, request, upload] { client->uploadPhoto(request, upload); });
    };
    for (const cloud::Album& album : std::as_const(googleAlbums_)) {
        if (album.title == kLumetraAlbum) {
            upload(album.id);
            return;
        }
    }
    const cloud::Request request = await({{},
                                          [this, upload](const cloud::Album& album) {
                                              // Remembering the new album lets the next upload
                                              // find it in the loop above instead of creating a
                                              // second one with the same title.
                                              googleAlbums_.append(album);
                                              upload(album.id);
                                          },
                                          {},
                                          {}});
    CloudClients::call(client, [client, request] { client->createAlbum(request, kLumetraAlbum, QString()); });
}

void CloudPanel::flUploadBtnClick() {
    const int index = chosenIndex(flickr->ListVewSets);
    // Covers both the -2 for no selection and an index beyond the current sets, since flickrSets_
    // is indexed further down.
    if (index < 0 || index >= flickrSets_.size()) {
        return;
    }
    const QString file = fileToSend(QStringLiteral("Sndtoflickr"));
    if (file.isEmpty()) {
        return;
    }
    cloud::FlickrClient* client = clients().flickr;
    // The client puts the photo into the set before it says it is uploaded.
    const cloud::Upload upload{file, Label43->text(), Edit13C->text(), flickrSets_[index].id, {}};
    const cloud::Request request =
        await({[this](const cloud::Photo& photo) {
                   warn(Label43->text() + QStringLiteral(" successfully uploaded to flickr."));
                   auto* item = new QTreeWidgetItem(flickr->ListVewPhots2, {photo.name, photo.description});
                   // The row must take the size before the append: with 5 photos known it stores
                   // 5, which is exactly where the append then puts the new photo.
                   item->setData(0, Qt::UserRole, static_cast<int>(flickrPhotos_.size()));
                   flickrPhotos_.append(photo);
               },
               {},
               {},
               {}});
    CloudClients::call(client, [client, request, upload] { client->uploadPhoto(request, upload); });
}

// Nothing is sent from here or from the toolbar's Facebook button; both only show the client's
// fixed text.
void CloudPanel::FBUploadBtnClick() {
    warn(QString::fromLatin1(cloud::kFacebookNoPosting));
}

void CloudPanel::TUpldFBBtnClick() {
    warn(QString::fromLatin1(cloud::kFacebookNoPosting));
}

// Dropbox.

void CloudPanel::fillDropboxTree() {
    // Overwriting the number makes any earlier listing stale: treeListed drops an answer whose
    // number is not the latest, so a slow old listing cannot replace a newer one.
    treeRequest_ = nextRequest();
    cloud::DropboxClient* client = clients().dropbox;
    CloudClients::call(client, [client, request = treeRequest_] { client->listTree(request); });
}

void CloudPanel::treeListed(cloud::Request request, const QList<cloud::DriveEntry>& entries) {
    if (request != treeRequest_) {
        return;
    }
    driveEntries_ = entries;
    QTreeWidget* tree = dropbox->TreeView4;
    const QString chosen = dropboxEntryChosen() ? dropboxEntryChosen()->path : QString();
    tree->clear();
    QHash<QString, QTreeWidgetItem*> folders; // by lower-case path: Dropbox paths ignore case
    // Parents before children: a folder's path is shorter than everything in it.
    QList<int> order;
    for (int i = 0; i < entries.size(); ++i) {
        order.append(i);
    }
    // Positions are sorted rather than the entries themselves, so each i still points at the right
    // element of driveEntries_ when it is stored in a row.
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return entries[a].path.size() < entries[b].path.size(); });
    for (int i : order) {
        const cloud::DriveEntry& entry = entries[i];
        // The parent is what stands before the last slash: "/Trips/Rome/a.jpg" gives
        // "/trips/rome", and "/a.jpg" gives an empty string. The max turns the -1 of a path
        // without a slash into 0, because left(-1) would return the whole path.
        const QString parent =
            entry.path.left(std::max<qsizetype>(0, entry.path.lastIndexOf(u'/'))).toLower();
        // A parent that was not listed as a folder yields a null pointer, and the entry then goes
        // to the top level instead of being lost.
        QTreeWidgetItem* under = folders.value(parent);
        auto* item =
            under ? new QTreeWidgetItem(under, {entry.name}) : new QTreeWidgetItem(tree, {entry.name});
        item->setData(0, Qt::UserRole, i);
        if (entry.folder) {
            folders.insert(entry.path.toLower(), item);
        }
        if (entry.path == chosen) {
            tree->setCurrentItem(item);
        }
    }
    // Sorting moves the rows only; each one carries its index with it, so the link to
    // driveEntries_ holds.
    tree->sortItems(0, Qt::AscendingOrder);
}

// The pointer leads into driveEntries_ and is good only until that list is next replaced. It is
// null when nothing is selected or the index is out of range.
const cloud::DriveEntry* CloudPanel::dropboxEntryChosen() const {
    const int index = chosenIndex(dropbox->TreeView4);
    return index >= 0 && index < driveEntries_.size() ? &driveEntries_[index] : nullptr;
}

// For a file this is the folder around it: "/Trips/a.jpg" gives "/Trips". A file at the top, such
// as "/a.jpg", gives an empty string, the same as no selection, and that stands for the top level.
QString CloudPanel::dropboxFolderChosen() const {
    const cloud::DriveEntry* entry = dropboxEntryChosen();
    if (!entry) {
        return {};
    }
    return entry->folder ? entry->path : entry->path.left(entry->path.lastIndexOf(u'/'));
}

void CloudPanel::TreeView4Click() {
    ShowDropBoxItem();
}

void CloudPanel::ShowDropBoxItem() {
    const cloud::DriveEntry* entry = dropboxEntryChosen();
    if (!entry) {
        return;
    }
    const QLocale locale;
    // The creation time is preferred and the modification time stands in for it; with neither
    // valid, the label is emptied rather than left showing the previous entry's date.
    const QDateTime when = entry->created.isValid() ? entry->created : entry->modified;
    dropbox->FileName->setText(entry->name);
    dropbox->Created->setText(when.isValid() ? locale.toString(when.date(), QLocale::ShortFormat) + u' ' +
                                                   locale.toString(when.time(), QLocale::LongFormat)
                                             : QString());
    dropbox->Size->setText(entry->folder ? QString() : QString::number(entry->size));
    const QString suffix = QFileInfo(entry->name).suffix().toUpper();
    // The suffix was put in upper case, so "a.Jpg" passes too. Folders and other file types get
    // their details shown but ask for no thumbnail.
    if (entry->folder || (suffix != QLatin1String("PNG") && suffix != QLatin1String("JPG") &&
                          suffix != QLatin1String("JPEG"))) {
        return;
    }
    // A thumbnail made by the service, in memory: no shared link, no file of ours overwritten.
    previewRequest_ = nextRequest();
    previewName_ = entry->name;
    previewDescription_ = QFileInfo(entry->name).completeBaseName();
    cloud::DropboxClient* client = clients().dropbox;
    // Each side is raised separately to at least 320 by 240: an image area of 200 by 500 asks for
    // 320 by 500.
    const QSize box = Image14->size().expandedTo(QSize(320, 240));
    CloudClients::call(client, [client, request = previewRequest_, path = entry->path, box] {
        client->thumbnail(request, path, box.width(), box.height());
    });
}

void CloudPanel::DBUploadBtnClick() {
    FileDialogRequest request;
    request.nameFilters =
        toQtNameFilters(PICTURE_DIALOG_FILTER) + QStringList{QStringLiteral("All Files (*)")};
    // Points at the All Files entry just appended, so the dialog does not hide files that are not
    // pictures.
    request.filterIndex = static_cast<int>(request.nameFilters.size()) - 1;
    request.initialPath = session_.WKDWNLD_PATH;
    const FileDialogAnswer answer = services_.dialogs->openFiles(this, request);
    if (answer.cancelled()) {
        return;
    }
    // Every file goes into the folder chosen before the first one.
    uploadNextToDropbox(answer.files, dropboxFolderChosen());
}

// Sends the files strictly one after another: each success calls this again with the rest. For a,
// b and c, sending a captures the list b, c; the last call gets an empty list, hides the bar and
// refreshes the tree once for the whole batch. A failure or a cancel breaks the chain, so the
// remaining files are not sent. The parameters are by value because takeFirst changes the list
// that the handler then captures.
void CloudPanel::uploadNextToDropbox(QStringList files, QString folder) {
    if (files.isEmpty()) {
        dropbox->ProgressBar1->hide();
        fillDropboxTree();
        return;
    }
    const QString file = files.takeFirst();
    QString name = QFileInfo(file).fileName();
    // Only the name in Dropbox changes: "IMG0042" arrives as "IMG0042.jpg" while the local file
    // keeps its name.
    if (!name.contains(u'.')) {
        name += QStringLiteral(".jpg");
    }
    dropbox->ProgressBar1->setValue(0);
    dropbox->ProgressBar1->show();
    dropbox->ProgressLabel->setText(QStringLiteral("Uploading File - ") + name);
    cloud::DropboxClient* client = clients().dropbox;
    transferRequest_ = await({[this, file, files, folder](const cloud::Photo&) {
                                  // Cleared before the recursive call, which stores the next
                                  // file's number here; clearing it afterwards would wipe out that
                                  // number.
                                  transferRequest_ = 0;
                                  loadPhotoToSend(file);
                                  uploadNextToDropbox(files, folder);
                              },
                              {},
                              {},
                              [this](const cloud::Failure& failure) {
                                  transferRequest_ = 0;
                                  dropbox->ProgressBar1->hide();
                                  dropbox->ProgressLabel->clear();
                                  // A cancelled transfer still resets the bar and label above but
                                  // raises no message, as the user asked for it.
                                  if (!failure.cancelled) {
                                      warn(failure.message);
                                      Q_EMIT failureShown(failure.message);
                                  }
                              }});
    const cloud::Upload upload{file, name, QString(), folder, {}};
    CloudClients::call(
        client, [client, request = transferRequest_, upload] { client->uploadPhoto(request, upload); });
}

void CloudPanel::DBDownloadBtnClick() {
    const cloud::DriveEntry* entry = dropboxEntryChosen();
    // Only files can be downloaded; a chosen folder is ignored without a message.
    if (!entry || entry->folder) {
        return;
    }
    session_.WKFILTER = kAllFilesFilter;
    FileDialogRequest request;
    request.nameFilters = toQtNameFilters(session_.WKFILTER);
    request.filterIndex = qtFilterIndex(2, static_cast<int>(request.nameFilters.size()));
    request.initialPath = session_.WKDWNLD_PATH + entry->name;
    request.defaultSuffix = QStringLiteral("jpg");
    const FileDialogAnswer answer = services_.dialogs->saveFile(this, request);
    if (answer.cancelled()) {
        return;
    }
    const QString target = answer.files.first();
    dropbox->ProgressBar1->setValue(0);
    dropbox->ProgressBar1->show();
    cloud::DropboxClient* client = clients().dropbox;
    // Copied now because the tree may be listed again before the download ends, and entry would
    // then no longer point at this file.
    const QString name = entry->name;
    // Shared by the success and failure handlers so that both leave the panel in the same idle
    // state; it runs before any message is shown.
    const auto ended = [this] {
        transferRequest_ = 0;
        dropbox->ProgressBar1->hide();
        dropbox->ProgressLabel->clear();
    };
    transferRequest_ = await({{},
                              {},
                              [this, ended, name] {
                                  ended();
                                  warn(QStringLiteral("File ") + name + QStringLiteral(" downloaded"));
                              },
                              [this, ended](const cloud::Failure& failure) {
                                  ended();
                                  if (!failure.cancelled) {
                                      warn(failure.message);
                                      Q_EMIT failureShown(failure.message);
                                  }
                              }});
    CloudClients::call(client, [client, request = transferRequest_, path = entry->path, target] {
        client->download(request, path, target);
    });
}

void CloudPanel::DBCrtFolderBtnClick() {
    const std::optional<QString> answer = services_.prompter->askText(
        QStringLiteral("Name"), QStringLiteral("Name for new folder"), Edit14->text());
    // Cancelling the prompt and entering only blanks are treated alike: no folder is made and
    // nothing is reported.
    if (!answer || answer->trimmed().isEmpty()) {
        return;
    }
    const QString name = answer->trimmed();
    // The slash separates the levels of a Dropbox path, so a name holding one would mean a nested
    // path rather than a single folder.
    if (name.contains(u'/')) {
        warn(QStringLiteral("A folder name cannot hold \"/\"."));
        return;
    }
    const cloud::DriveEntry* entry = dropboxEntryChosen();
    // Only a selected folder becomes the parent. With a file selected, or nothing, the parent is
    // empty and the new folder goes to the top level.
    const QString parent = entry && entry->folder ? entry->path : QString();
    cloud::DropboxClient* client = clients().dropbox;
    // The tree is listed afresh instead of getting one more row, which keeps the rows' indexes in
    // step with driveEntries_.
    const cloud::Request request = await({{}, [this](const cloud::Album&) { fillDropboxTree(); }, {}, {}});
    CloudClients::call(client,
                       [client, request, parent, name] { client->createFolder(request, parent, name); });
}

// The toolbar's album uploads.

void CloudPanel::TUpldGoogBtnClick() {
    whenConnected(Service::Google, [this] { uploadAlbumToGoogle(); });
}

void CloudPanel::TUpldflckrBtnClick() {
    whenConnected(Service::Flickr, [this] { uploadAlbumToFlickr(); });
}

void CloudPanel::uploadAlbumToGoogle() {
    // One run at a time, for both services: albumUpload_ stays set from the user's yes until
    // endAlbumUpload, and a second press in between is ignored before any question is asked.
    if (albumUpload_) {
        return;
    }
    const QString album = session_.CURR_PHOTOALBUM;
    if (!services_.prompter->askYesNo(QStringLiteral("Do you want to Upload this Photo Album - ") + album +
                                      QStringLiteral(" to Google Photos ?"))) {
        return;
    }
    albumUpload_ = std::make_shared<AlbumUploadRun>();
    albumUpload_->service = Service::Google;
    albumUpload_->album = album;
    // The items are taken once, at the start. Without an albumItems callback the list is empty,
    // and the run then ends by itself with a count of 0.
    albumUpload_->items = services_.albumItems ? services_.albumItems() : QList<AlbumUploadItem>{};
    // Uses nextRequest and not await, since the answer comes back through albumUploadListed or
    // albumUploadListFailed, which recognise it by this number.
    albumUpload_->listRequest = nextRequest();
    cloud::GoogleClient* client = clients().google;
    CloudClients::call(client,
                       [client, request = albumUpload_->listRequest] { client->listAlbums(request); });
}

void CloudPanel::uploadAlbumToFlickr() {
    if (albumUpload_) {
        return;
    }
    const QString album = session_.CURR_PHOTOALBUM;
    if (!services_.prompter->askYesNo(QStringLiteral("Do you want to Upload this Photo Album - ") + album +
                                      QStringLiteral(" to flickr Photos ?"))) {
        return;
    }
    albumUpload_ = std::make_shared<AlbumUploadRun>();
    albumUpload_->service = Service::Flickr;
    albumUpload_->album = album;
    albumUpload_->items = services_.albumItems ? services_.albumItems() : QList<AlbumUploadItem>{};
    // From here the steps are shared with Google; run.service decides where they differ.
    albumUpload_->listRequest = nextRequest();
    cloud::FlickrClient* client = clients().flickr;
    CloudClients::call(client,
                       [client, request = albumUpload_->listRequest] { client->listAlbums(request); });
}

// Needs a run in albumUpload_, which is dereferenced at once. Returns true only if the listing
// belonged to that run. It then drops missing files, opens the progress dialog, looks for an album
// with the run's title and starts the first upload, or first creates the album for Google.
bool CloudPanel::albumUploadListed(cloud::Request request, const QList<cloud::Album>& albums) {
    AlbumUploadRun& run = *albumUpload_;
    if (request != run.listRequest) {
        return false;
    }
    run.listRequest = 0;
    // Items whose file is gone are left out.
    QList<AlbumUploadItem> present;
    // Done before the dialog is built, so its maximum counts only files that can be sent: 10 items
    // with 2 missing give a range of 0 to 8.
    for (const AlbumUploadItem& item : std::as_const(run.items)) {
        if (QFileInfo(item.path).isFile()) {
            present.append(item);
        }
    }
    run.items = present;
    run.progress = new QProgressDialog(QStringLiteral("Uploading %1").arg(run.album),
                                       QStringLiteral("Cancel"), 0, static_cast<int>(run.items.size()), this);
    // Makes the dialog appear without the delay Qt otherwise applies, so Cancel can be reached
    // from the start.
    run.progress->setMinimumDuration(0);
    connect(run.progress, &QProgressDialog::canceled, this, [this] {
        if (!albumUpload_) {
            return;
        }
        // The flag is needed besides the request's own cancel: if the current photo succeeds all
        // the same, the next albumUploadStep sees the flag and stops before taking another item.
        albumUpload_->cancelled = true;
        cloud::CloudClient* client = clients().client(albumUpload_->service);
        CloudClients::call(client, [client, request = albumUpload_->current] { client->cancel(request); });
    });
    // The first album with exactly this title wins. If none matches, albumId stays empty, and the
    // code below reads that as not found.
    for (const cloud::Album& album : albums) {
        if (album.title == run.album) {
            run.albumId = album.id;
            break;
        }
    }
    cloud::CloudClient* client = clients().client(run.service);
    // Google's photos are uploaded with the album's id, so the album has to exist before the first
    // step, which therefore starts from the creation's answer.
    if (run.albumId.isEmpty() && run.service == Service::Google) {
        run.current = await({{},
                             [this](const cloud::Album& album) {
                                 albumUpload_->albumId = album.id;
                                 albumUploadStep();
                             },
                             {},
                             [this](const cloud::Failure& failure) { endAlbumUpload(failure.message); }});
        CloudClients::call(client, [client, request = run.current, title = run.album] {
            client->createAlbum(request, title, QString());
        });
        return true;
    }
    // Can be true only for flickr, as Google has already returned. The set waits until a photo's
    // id is available to create it with.
    run.createSet = run.albumId.isEmpty();
    albumUploadStep();
    return true;
}

// Without the list the run cannot find its album: it ends with the service's text.
bool CloudPanel::albumUploadListFailed(cloud::Request request, const cloud::Failure& failure) {
    if (!albumUpload_ || request != albumUpload_->listRequest) {
        return false;
    }
    // An empty message lets endAlbumUpload close the run silently after a cancel.
    endAlbumUpload(failure.cancelled ? QString() : failure.message);
    return true;
}

// Takes one item, starts its upload and returns; the answer's handler calls this again, so the run
// advances one photo at a time. It ends when the flag is set or the items run out. After
// endAlbumUpload the reference run is dangling, hence the immediate returns.
void CloudPanel::albumUploadStep() {
    AlbumUploadRun& run = *albumUpload_;
    if (run.cancelled) {
        endAlbumUpload({});
        return;
    }
    if (run.next >= run.items.size()) {
        const QString where =
            run.service == Service::Google ? QStringLiteral("Google Photos") : QStringLiteral("flickr");
        // Passing the album and the service in one arg call fills both places in a single pass, so
        // an album title that itself contains "%3" is left as it is.
        endAlbumUpload(
            QStringLiteral("%1 photo(s) of %2 uploaded to %3.").arg(run.sent).arg(run.album, where));
        return;
    }
    const AlbumUploadItem item = run.items[run.next++];
    if (run.progress) {
        // Shows the photos finished so far: with 3 items the values are 0, 1 and 2. The maximum is
        // never set here, so the dialog does not reset and hide itself while the last photo is
        // still on its way.
        run.progress->setValue(run.next - 1);
    }
    cloud::Upload upload;
    upload.file = item.path;
    upload.description = item.description;
    if (run.service == Service::Google) {
        upload.name = QFileInfo(item.path).fileName();
        upload.albumId = run.albumId;
    } else {
        // On flickr the search word becomes both title and tag; without one, the title is the file
        // name less its last suffix, so "rome.day1.jpg" becomes "rome.day1" and no tag is set.
        const QString word = item.searchWord.trimmed();
        upload.name = word.isEmpty() ? QFileInfo(item.path).completeBaseName() : word;
        if (!word.isEmpty()) {
            upload.tags = {word}; // one tag, however many words it has
        }
    }
    cloud::CloudClient* client = clients().client(run.service);
    const auto failed = [this](const cloud::Failure& failure) {
        endAlbumUpload(failure.cancelled ? QString() : failure.message);
    };
    run.current = await(
        {[this, failed](const cloud::Photo& photo) {
             // Fetched again through albumUpload_, because the outer run is a local reference of a
             // call that has long returned.
             AlbumUploadRun& run = *albumUpload_;
             ++run.sent;
             // Google's photo is already in its album through upload.albumId, so the next item can
             // follow at once. A flickr photo needs one more request to get into the set, and the
             // next step waits for that answer.
             if (run.service == Service::Google) {
                 albumUploadStep();
                 return;
             }
             cloud::FlickrClient* flickrClient = clients().flickr;
             if (run.createSet) {
                 // The set is made around its first photo, which is then in it.
                 run.createSet = false;
                 run.current = await({{},
                                      [this](const cloud::Album& set) {
                                          // From the second photo on, this id is what addToSet
                                          // uses; the first photo went in with the creation and
                                          // must not be added again.
                                          albumUpload_->albumId = set.id;
                                          albumUploadStep();
                                      },
                                      {},
                                      failed});
                 CloudClients::call(flickrClient, [flickrClient, request = run.current, title = run.album,
                                                   id = photo.id] {
                     flickrClient->createAlbum(request, title, title + QStringLiteral(" Description"), id);
                 });
                 return;
             }
             // Reached for each photo once the set exists, whether it was found in the listing or
             // made by this run.
             run.current = await({{}, {}, [this] { albumUploadStep(); }, failed});
             CloudClients::call(flickrClient, [flickrClient, request = run.current, set = run.albumId,
                                               id = photo.id] { flickrClient->addToSet(request, set, id); });
         },
         {},
         {},
         failed});
    CloudClients::call(client,
                       [client, request = run.current, upload] { client->uploadPhoto(request, upload); });
}

// The single way out of a run, whether finished, failed or cancelled. The signal is sent in each
// case, with an empty message after a cancel, so listeners learn of the end even when nothing is
// shown.
void CloudPanel::endAlbumUpload(const QString& message) {
    if (albumUpload_ && albumUpload_->progress) {
        // Deferred deletion keeps the dialog alive until control is back in the event loop, in
        // case this call was reached from one of its own signals.
        albumUpload_->progress->deleteLater();
    }
    // Dropped before the message and the signal, so a listener that starts another album upload is
    // not turned away by the check for a running one.
    albumUpload_.reset();
    if (!message.isEmpty()) {
        warn(message);
    }
    Q_EMIT albumUploadFinished(message);
}

} // namespace lumetra
