// The cloud panel's link to the clients: connecting, signing in, lists and previews as they come
// back, and failures shown as messages.
#include "sharing/CloudPanel.h"

#include "app/IoError.h"
#include "app/Prompter.h"
#include "cloud/CloudAlbumDownload.h"
#include "cloud/DropboxClient.h"
#include "cloud/FacebookClient.h"
#include "cloud/FlickrClient.h"
#include "cloud/GoogleClient.h"
#include "files/SafeFile.h"
#include "sharing/CloudClients.h"
#include "sharing/CloudPages.h"
#include "sharing/FittedPicture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace lumetra {

using cloud::Service;

namespace {

// Makes the service clients on first use, wires their answers to the panel and keeps the buttons
// in step with each sign-in. A connect button or whenConnected starts a sign-in; signedIn then
// marks the service connected, asks for its lists and runs any work that was waiting, while
// signInFailed drops that work. Answers are matched by request number, either to the callbacks in
// awaited_ or to previewRequest_ and transferRequest_. Failures pass through serviceFailed, which
// gives a request's own callback precedence over the general message. The label below also serves
// as state: a connect button that shows any other text counts as connected.
const QString kConnect = QStringLiteral("Connect");

QString missingKeyText(Service service) {
    return service == Service::Dropbox
               ? QStringLiteral("Please provide a valid application ID for the Storage component")
               : QStringLiteral("Please provide a valid application ID for the client component");
}

} // namespace

// Builds the clients once and connects their signals at that moment, so each answer is handled a
// single time. Later calls return the same object.
CloudClients& CloudPanel::clients() {
    if (!clients_) {
        clients_ =
            std::make_shared<CloudClients>(services_.secrets, services_.dataFolder, services_.setupFor);
        for (Service service : {Service::Google, Service::Flickr, Service::Facebook, Service::Dropbox}) {
            connectClient(clients_->client(service));
        }
        const auto done = [this](cloud::Request request) {
            // take() removes the entry before its callback runs, so a callback runs at most once
            // and may itself register the next request in awaited_. An unknown number yields an
            // empty entry, and nothing happens.
            const Awaited awaited = awaited_.take(request);
            if (awaited.done) {
                awaited.done();
            }
        };
        connect(clients_->flickr, &cloud::FlickrClient::addedToSet, this, done);
        connect(clients_->dropbox, &cloud::DropboxClient::downloaded, this,
                [done](cloud::Request request, const QString&) { done(request); });
        connect(clients_->dropbox, &cloud::DropboxClient::treeListed, this, &CloudPanel::treeListed);
        connect(clients_->facebook, &cloud::FacebookClient::feedListed, this, &CloudPanel::feedListed);
        connect(clients_->dropbox, &cloud::CloudClient::progress, this,
                [this](cloud::Request request, qint64 done, qint64 total) {
                    // Progress of other Dropbox requests is ignored. The test for 0 covers the
                    // time when no transfer is being followed.
                    if (request != transferRequest_ || transferRequest_ == 0) {
                        return;
                    }
                    // Kept within an int: the bar counts KiB.
                    dropbox->ProgressBar1->setMaximum(
                        static_cast<int>(std::max<qint64>(total, 1) / 1024 + 1));
                    // For a total of 2048000 bytes the maximum is 2001 and the last value 2000.
                    // The added 1 keeps the maximum above zero even for an empty or tiny file; a
                    // range of 0 to 0 would turn the bar into a busy indicator.
                    dropbox->ProgressBar1->setValue(static_cast<int>(done / 1024));
                    dropbox->ProgressLabel->setText(QStringLiteral("%1 of %2 uploaded").arg(done).arg(total));
                });
    }
    return *clients_;
}

// Wires the signals the services have in common. The service is captured by value, so one set of
// handlers serves the four clients. With the panel as the receiver, the connections end when the
// panel is destroyed.
void CloudPanel::connectClient(cloud::CloudClient* client) {
    const Service service = client->service();
    connect(client, &cloud::CloudClient::browserNeeded, this, [this](const QUrl& address) {
        if (services_.openBrowser) {
            services_.openBrowser(address);
        }
    });
    connect(client, &cloud::CloudClient::signedIn, this,
            [this, service](bool stored, bool remembered) { signedIn(service, stored, remembered); });
    connect(client, &cloud::CloudClient::signInFailed, this,
            [this, service](const QString& message) { signInFailed(service, message); });
    connect(client, &cloud::CloudClient::albumsListed, this,
            [this, service](cloud::Request request, const QList<cloud::Album>& albums) {
                albumsListed(service, request, albums);
            });
    connect(client, &cloud::CloudClient::photosListed, this,
            [this, service](cloud::Request request, const QList<cloud::Photo>& photos) {
                photosListed(service, request, photos);
            });
    connect(client, &cloud::CloudClient::pictureFetched, this,
            [this](cloud::Request request, const QByteArray& bytes, const QString&) {
                // Just the preview asked for last is shown; the picture of a row left behind is
                // dropped. Numbers start at 1, so a previewRequest_ of 0 matches no answer.
                if (request == previewRequest_) {
                    showReceived(request, bytes, previewName_, previewDescription_);
                }
            });
    connect(client, &cloud::CloudClient::photoUploaded, this,
            [this](cloud::Request request, const cloud::Photo& photo) {
                const Awaited awaited = awaited_.take(request);
                if (awaited.uploaded) {
                    awaited.uploaded(photo);
                }
            });
    connect(client, &cloud::CloudClient::albumCreated, this,
            [this](cloud::Request request, const cloud::Album& album) {
                const Awaited awaited = awaited_.take(request);
                if (awaited.created) {
                    awaited.created(album);
                }
            });
    connect(client, &cloud::CloudClient::failed, this,
            [this, service](cloud::Request request, const cloud::Failure& failure) {
                serviceFailed(service, request, failure);
            });
}

// Handles a failure in order of who asked: first the request's own callback, then a running album
// upload, then the general message. The entry is taken out of awaited_ in any case, so a later
// answer with the same number finds no callback.
void CloudPanel::serviceFailed(Service service, cloud::Request request, const cloud::Failure& failure) {
    const Awaited awaited = awaited_.take(request);
    if (request == previewRequest_) {
        previewRequest_ = 0;
    }
    // A request with its own failure callback is left to it entirely: neither the message nor the
    // new sign-in below happens for it.
    if (awaited.failed) {
        awaited.failed(failure);
        return;
    }
    // Called before the test for cancellation, so an album upload waiting for its list hears of a
    // cancelled request too. The result says whether the message has been shown already, which
    // avoids showing it twice.
    const bool shown = albumUploadListFailed(request, failure);
    if (failure.cancelled) {
        return;
    }
    // The service no longer accepts the sign-in. The panel first goes to its disconnected state,
    // then a new sign-in is started; when it succeeds, signedIn enables the buttons and fills the
    // lists again. The failed request itself is not repeated here.
    if (failure.signInNeeded) {
        setConnected(service, false);
        if (!shown) {
            warn(failure.message);
        }
        Q_EMIT failureShown(failure.message);
        CloudClients::call(clients().client(service),
                           [client = clients().client(service)] { client->signIn(); });
        return;
    }
    if (!shown) {
        warn(failure.message);
    }
    Q_EMIT failureShown(failure.message);
}

// A free function that gets by with the panel's public page pointers, so that both setConnected
// and toggleConnection can use it.
static QPushButton* connectButtonOf(CloudPanel& panel, Service service) {
    switch (service) {
    case Service::Google:
        return panel.google->GConnectBtn;
    case Service::Flickr:
        return panel.flickr->flickrConnectBtn;
    case Service::Facebook:
        return panel.facebook->FBConnectBtn;
    case Service::Dropbox:
        return panel.dropbox->DBConnectBtn;
    }
    return nullptr;
}

// Sets the service's flag, its buttons and the connect button's text together. These must agree:
// whenConnected goes by the flag, toggleConnection by the text.
void CloudPanel::setConnected(Service service, bool connected) {
    QList<QPushButton*> buttons;
    switch (service) {
    case Service::Google:
        GCONNECTED_FLG = connected;
        buttons = {google->GUploadBtn, google->GDownloadBtn};
        break;
    case Service::Flickr:
        YCONNECTED_FLG = connected;
        buttons = {flickr->flUploadBtn, flickr->flDownloadBtn};
        break;
    case Service::Facebook:
        FCONNECTED_FLG = connected;
        buttons = {facebook->FBUploadBtn, facebook->FBDownloadBtn, facebook->FBFeedBtn};
        break;
    case Service::Dropbox:
        DCONNECTED_FLG = connected;
        buttons = {dropbox->DBUploadBtn, dropbox->DBDownloadBtn, dropbox->DBCrtFolderBtn};
        break;
    }
    for (QPushButton* button : buttons) {
        button->setEnabled(connected);
    }
    QPushButton* connectButton = connectButtonOf(*this, service);
    // Dropbox's spelling differs from that of the others, which does no harm to the toggle, as it
    // compares with kConnect alone. Changing the text for the disconnected state means changing
    // that constant, not a literal here.
    connectButton->setText(!connected                    ? kConnect
                           : service == Service::Dropbox ? QStringLiteral("DisConnect")
                                                         : QStringLiteral("Disconnect"));
    // Sending stays possible while at least one of Google, flickr and Facebook is connected: if
    // Google signs out while flickr is still connected, the button stays enabled. Dropbox has no
    // say in it.
    if (service != Service::Dropbox && services_.setSendEnabled) {
        services_.setSendEnabled(connected || GCONNECTED_FLG || YCONNECTED_FLG || FCONNECTED_FLG);
    }
}

// One pattern for the four connect buttons: the button toggles.
static void toggleConnection(CloudPanel& panel, Service service,
                             const std::function<void(Service, bool)>& setConnected,
                             const std::function<void(const QString&)>& warn) {
    QPushButton* button = connectButtonOf(panel, service);
    cloud::CloudClient* client = panel.clients().client(service);
    // Any text but kConnect means connected. The panel changes to disconnected at once and does
    // not wait for the client to finish signing out.
    if (button->text() != kConnect) {
        setConnected(service, false);
        CloudClients::call(client, [client] { client->signOut(); });
        return;
    }
    // Without a key no sign-in is started. The button keeps its text, so the next click tries to
    // connect again.
    if (!client->hasKey()) {
        warn(missingKeyText(service));
        return;
    }
    CloudClients::call(client, [client] { client->signIn(); });
}

// Runs the work at once when the service is connected, otherwise after the next successful
// sign-in. Without an application key the user is told and the work is dropped.
void CloudPanel::whenConnected(Service service, std::function<void()> work) {
    const bool connected = service == Service::Google     ? GCONNECTED_FLG
                           : service == Service::Flickr   ? YCONNECTED_FLG
                           : service == Service::Facebook ? FCONNECTED_FLG
                                                          : DCONNECTED_FLG;
    if (connected) {
        work();
        return;
    }
    cloud::CloudClient* client = clients().client(service);
    if (!client->hasKey()) {
        warn(missingKeyText(service));
        return;
    }
    // Stored before the sign-in is requested, so signedIn is sure to find it. One piece of work is
    // held per service: asking twice before the sign-in ends keeps just the second.
    afterSignIn_.insert(static_cast<int>(service), std::move(work));
    CloudClients::call(client, [client] { client->signIn(); });
}

// A sign-in restored from stored tokens is treated like one made in the browser. The lists are
// asked for before the waiting work runs, so that work must not count on them being filled yet.
void CloudPanel::signedIn(Service service, bool, bool remembered) {
    setConnected(service, true);
    // The connection is valid all the same, so the lists are still loaded after this message.
    if (!remembered) {
        warn(QStringLiteral("The sign-in to %1 is not remembered: no keyring is available, so it holds until "
                            "the program ends.")
                 .arg(cloud::CloudAlbumDownload::serviceTitle(service)));
    }
    switch (service) {
    case Service::Google:
        ListGoogleAlbums();
        break;
    case Service::Flickr:
        ListFlickrSets();
        break;
    case Service::Facebook:
        ShowFacebookAccount();
        break;
    case Service::Dropbox:
        fillDropboxTree();
        break;
    }
    // take() gives an empty function when nothing was waiting, which tests as false. Removing the
    // work here keeps a later sign-in from running it again.
    if (auto work = afterSignIn_.take(static_cast<int>(service))) {
        work();
    }
}

void CloudPanel::signInFailed(Service service, const QString& message) {
    // Without this, an upload given up here would start by surprise when the user connects at some
    // later time.
    afterSignIn_.remove(static_cast<int>(service));
    setConnected(service, false);
    warn(message);
    Q_EMIT failureShown(message);
}

// Connects the pages' controls to the handlers. The lists use itemSelectionChanged, so the
// handlers named after clicks also run for the keyboard, for selections made in code and for
// clearing; that is why they check for a missing row.
void CloudPanel::connectServices() {
    const auto toggle = [this](Service service) {
        // toggleConnection is no member, so the private setConnected and the message are handed in
        // as functions. The message is also emitted as failureShown, which whenConnected does not
        // do for the same missing key.
        toggleConnection(
            *this, service, [this](Service s, bool on) { setConnected(s, on); },
            [this](const QString& text) {
                warn(text);
                Q_EMIT failureShown(text);
            });
    };
    connect(google->GConnectBtn, &QPushButton::clicked, this, &CloudPanel::GConnectBtnClick);
    connect(flickr->flickrConnectBtn, &QPushButton::clicked, this, &CloudPanel::flickrConnectBtnClick);
    connect(facebook->FBConnectBtn, &QPushButton::clicked, this, &CloudPanel::FBConnectBtnClick);
    connect(dropbox->DBConnectBtn, &QPushButton::clicked, this, &CloudPanel::DBConnectBtnClick);
    // The four connect handlers call this function, so it has to be set before any of them runs.
    // Calling an empty std::function would throw.
    connectToggle_ = toggle;

    connect(google->ListVewAlbs, &QTreeWidget::itemSelectionChanged, this, &CloudPanel::ListVewAlbsClick);
    connect(google->ListVewPhots, &QTreeWidget::itemSelectionChanged, this, &CloudPanel::ListVewPhotsClick);
    connect(google->GUploadBtn, &QPushButton::clicked, this, &CloudPanel::GUploadBtnClick);
    connect(google->GDownloadBtn, &QPushButton::clicked, this, &CloudPanel::GDownloadBtnClick);
    connect(flickr->ListVewSets, &QTreeWidget::itemSelectionChanged, this, &CloudPanel::ListVewSetsClick);
    connect(flickr->ListVewPhots2, &QTreeWidget::itemSelectionChanged, this, &CloudPanel::ListVewPhots2Click);
    connect(flickr->flUploadBtn, &QPushButton::clicked, this, &CloudPanel::flUploadBtnClick);
    connect(flickr->flDownloadBtn, &QPushButton::clicked, this, &CloudPanel::flDownloadBtnClick);
    connect(facebook->CloudListView3, &QTreeWidget::itemSelectionChanged, this,
            &CloudPanel::CloudListView3Click);
    connect(facebook->CloudListView4, &QTreeWidget::itemSelectionChanged, this,
            &CloudPanel::CloudListView4Click);
    connect(facebook->FBUploadBtn, &QPushButton::clicked, this, &CloudPanel::FBUploadBtnClick);
    connect(facebook->FBDownloadBtn, &QPushButton::clicked, this, &CloudPanel::FBDownloadBtnClick);
    connect(dropbox->TreeView4, &QTreeWidget::itemSelectionChanged, this, &CloudPanel::TreeView4Click);
    connect(dropbox->DBUploadBtn, &QPushButton::clicked, this, &CloudPanel::DBUploadBtnClick);
    connect(dropbox->DBDownloadBtn, &QPushButton::clicked, this, &CloudPanel::DBDownloadBtnClick);
    connect(dropbox->DBCrtFolderBtn, &QPushButton::clicked, this, &CloudPanel::DBCrtFolderBtnClick);
}

void CloudPanel::GConnectBtnClick() {
    connectToggle_(Service::Google);
}
void CloudPanel::flickrConnectBtnClick() {
    connectToggle_(Service::Flickr);
}
void CloudPanel::FBConnectBtnClick() {
    connectToggle_(Service::Facebook);
}
void CloudPanel::DBConnectBtnClick() {
    connectToggle_(Service::Dropbox);
}

void CloudPanel::startPreview(Service service, const cloud::Photo& photo, const QString& name,
                              const QString& description) {
    // Replacing the number is what cancels interest in the preview before: its answer may still
    // come, but no longer matches.
    previewRequest_ = nextRequest();
    // The handler of pictureFetched goes by the number and the bytes alone, so the texts are kept
    // here until the picture arrives.
    previewName_ = name;
    previewDescription_ = description;
    Edit14->setText(description);
    cloud::CloudClient* client = clients().client(service);
    CloudClients::call(client,
                       [client, request = previewRequest_, photo] { client->fetchPicture(request, photo); });
}

// Returns the path of the file to upload, or an empty string when there is no picture or its copy
// could not be written. The user's own file is preferred as long as it still exists; if it has
// been deleted meanwhile, the picture shown is copied instead.
QString CloudPanel::fileToSend(const QString& prefix) {
    if (!photoToSend_.isEmpty() && QFileInfo::exists(photoToSend_)) {
        return photoToSend_;
    }
    if (Image13->picture().isNull()) {
        return {};
    }
    // A picture with no file of its own (sent here from the editor): a copy in the temp folder,
    // removed when the next one is made or the panel closes.
    if (!tempCopy_.isEmpty()) {
        QFile::remove(tempCopy_);
    }
    // The prefix is followed by the current time in milliseconds, so copies made at different
    // moments get different names: prefix "x" at 1000 ms gives "x1000.jpg".
    tempCopy_ = QDir::temp().filePath(prefix + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                      QStringLiteral(".jpg"));
    try {
        saveImageSafely(Image13->picture(), tempCopy_, "jpeg", 95);
    } catch (const IoError& error) {
        warn(error.message());
        // No usable copy was made, so its name must not stay behind as if there were one.
        tempCopy_.clear();
        return {};
    }
    return tempCopy_;
}

} // namespace lumetra
