#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace lumetra::cloud {

enum class Service { Google, Flickr, Facebook, Dropbox };

// Each call a client answers carries the caller's number, so an answer for a row no longer selected or
// a transfer already cancelled can be told apart and dropped.
using Request = quint64;

// An album (Google), a set (flickr), an album (Facebook). Dropbox folders are DriveEntry.
struct Album {
    QString id;
    QString title;
    QString description; // flickr's set description; Facebook's album description
    QString coverUrl;    // the album's picture address
    QDateTime updated;   // Facebook: its last update
    int count = -1;      // photos in it, when the service says
};

struct Photo {
    QString id;
    QString name;        // Google: file name; flickr: title; Facebook: caption
    QString description; // Google: description; flickr: description; Facebook: caption
    QString pictureUrl;  // the largest picture the service offers (flickr: filled by fetchPicture)
    QString mimeType;    // when the service says
    QDateTime created;
    bool video = false;
    // flickr only
    bool hasLocation = false;
    double latitude = 0;
    double longitude = 0;
    QStringList tags;
};

// A Facebook feed item.
struct FeedItem {
    int likes = 0;
    QString user;
    QString text; // its message, or its story when it has no message
    QDateTime time;
};

// A Dropbox file or folder.
struct DriveEntry {
    QString path; // path_display, from the root ("/Photos/a.jpg")
    QString name;
    bool folder = false;
    QDateTime created;  // client_modified; null when the service gives none
    QDateTime modified; // server_modified
    qint64 size = 0;
};

// What the user uploads: the file's own bytes.
struct Upload {
    QString file;        // the local file
    QString name;        // the name to give it at the service (Google file name, flickr title, Dropbox name)
    QString description; // description or caption
    QString albumId;     // Google album, flickr set, Dropbox folder path ("" for the root)
    QStringList tags;    // flickr: the search word as one tag
};

// Why a call did not succeed: the service's own text where it gave one, or ours (deadline, cap,
// refused sign-in, cancelled).
struct Failure {
    QString message;
    int httpStatus = 0;        // 0 when no HTTP answer arrived
    bool cancelled = false;    // the user's Cancel or a sign-out
    bool signInNeeded = false; // tokens refused even after one refresh
    bool tooLarge = false;     // the answer passed its size cap: that item, not the service, is at fault
};

// Registers the types above for queued signals. Safe to call more than once.
void registerCloudTypes();

} // namespace lumetra::cloud

Q_DECLARE_METATYPE(lumetra::cloud::Album)
Q_DECLARE_METATYPE(lumetra::cloud::Photo)
Q_DECLARE_METATYPE(lumetra::cloud::FeedItem)
Q_DECLARE_METATYPE(lumetra::cloud::DriveEntry)
Q_DECLARE_METATYPE(lumetra::cloud::Upload)
Q_DECLARE_METATYPE(lumetra::cloud::Failure)
