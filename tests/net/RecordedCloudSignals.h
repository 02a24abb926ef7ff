#pragma once

// What a cloud client answered, recorded on the test's thread. The client may live on a CloudThread:
// its signals then arrive queued, as they do in the program.

#include "cloud/CloudClient.h"
#include "cloud/CloudThread.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QThread>
#include <QUrl>

#include <functional>

namespace lumetra::test {

class RecordedCloudSignals : public QObject {
public:
    QList<QUrl> browser;
    QList<QPair<bool, bool>> signedIn; // fromStoredTokens, remembered
    QStringList signInFailed;
    int signedOut = 0;
    QHash<cloud::Request, QList<cloud::Album>> albums;
    QHash<cloud::Request, QList<cloud::Photo>> photos;
    QHash<cloud::Request, QPair<QByteArray, QString>> pictures;
    QHash<cloud::Request, cloud::Photo> uploaded;
    QHash<cloud::Request, cloud::Album> created;
    QHash<cloud::Request, cloud::Failure> failures;

    void watch(cloud::CloudClient* client) {
        using cloud::Request;
        connect(client, &cloud::CloudClient::browserNeeded, this,
                [this](const QUrl& url) { browser.append(url); });
        connect(client, &cloud::CloudClient::signedIn, this, [this](bool stored, bool remembered) {
            signedIn.append({stored, remembered});
        });
        connect(client, &cloud::CloudClient::signInFailed, this,
                [this](const QString& message) { signInFailed.append(message); });
        connect(client, &cloud::CloudClient::signedOut, this, [this] { ++signedOut; });
        connect(client, &cloud::CloudClient::albumsListed, this,
                [this](Request r, const QList<cloud::Album>& list) { albums.insert(r, list); });
        connect(client, &cloud::CloudClient::photosListed, this,
                [this](Request r, const QList<cloud::Photo>& list) { photos.insert(r, list); });
        connect(client, &cloud::CloudClient::pictureFetched, this,
                [this](Request r, const QByteArray& bytes, const QString& type) {
                    pictures.insert(r, {bytes, type});
                });
        connect(client, &cloud::CloudClient::photoUploaded, this,
                [this](Request r, const cloud::Photo& photo) { uploaded.insert(r, photo); });
        connect(client, &cloud::CloudClient::albumCreated, this,
                [this](Request r, const cloud::Album& album) { created.insert(r, album); });
        connect(client, &cloud::CloudClient::failed, this,
                [this](Request r, const cloud::Failure& failure) { failures.insert(r, failure); });
    }

    // Whether request has had its one answer, of whatever kind.
    bool answered(cloud::Request r) const {
        return albums.contains(r) || photos.contains(r) || pictures.contains(r) || uploaded.contains(r) ||
               created.contains(r) || failures.contains(r);
    }
};

// Runs work on the client's thread: queued when it lives on a CloudThread, at once otherwise.
inline void onClientThread(QObject* client, std::function<void()> work) {
    if (client->thread() == QThread::currentThread()) {
        work();
    } else {
        cloud::CloudThread::call(client, std::move(work));
    }
}

} // namespace lumetra::test
