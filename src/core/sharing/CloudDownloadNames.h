#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>

namespace lumetra {

// How a photo downloaded from a photo service is named on the disk. The service's name is text a
// stranger chose ("../../etc/x", control characters, 300 bytes, no extension, "a.jpg" over PNG
// bytes), so it is reduced to a plain file name of the folder it is saved in.

// What the bytes are, from their first bytes (never from the name or the service's word).
enum class PictureFormat { Unknown, Jpeg, Png, Gif, Bmp, Tiff, WebP, Heic };

PictureFormat pictureFormatOf(QByteArrayView bytes);
// "jpg", "png", "gif", "bmp", "tif", "webp", "heic"; empty for Unknown.
QString pictureExtension(PictureFormat format);

// Names longer than a file system takes are cut, never the extension and never inside a character.
inline constexpr int kMaxNameBytes = 255;

// The file name for a photo the service calls serviceName (id: the service's id of it):
// - the trimmed part after the last "/" or "\"; control and direction-override characters dropped;
//   leading dots and spaces, trailing dots and spaces dropped;
// - empty after that: "photo-" + id (the id cleaned the same way; "photo" when it has nothing left);
// - the extension from the content: kept when it names the content's format ("a.JPEG" over JPEG),
//   replaced when it names another picture format ("a.jpg" over PNG becomes "a.png"), added otherwise
//   ("a" over PNG becomes "a.png"); unknown content keeps the name's extension, or gets ".jpg" when the
//   name has none;
// - at most maxBytes in UTF-8 and maxChars characters (code points), the stem cut to make room.
QString downloadFileName(const QString& serviceName, const QString& id, QByteArrayView bytes,
                         int maxBytes = kMaxNameBytes, int maxChars = kMaxNameBytes);

// "name (n).ext": the n-th name for a photo whose plain name is taken, within the same bounds.
QString numberedFileName(const QString& name, int n, int maxBytes = kMaxNameBytes,
                         int maxChars = kMaxNameBytes);

// The files of one download run in one folder. Two different photos of one name get two files
// ("a.jpg", "a (2).jpg", …); a file already in the folder is used again only when it holds the very
// same bytes (a second download of an album writes nothing and gives the same path, so the album
// keeps one entry per photo); any other file there is left alone and a free name is used.
class CloudDownloadPlaces {
public:
    // folder ends with a separator. maxPathChars: the longest path the caller can record (the album
    // table's Path holds 200 characters); names are cut to fit beside the folder.
    explicit CloudDownloadPlaces(QString folder, int maxPathChars = 200);

    struct Place {
        QString path;
        QString name;
        bool alreadyThere = false; // the file holds these bytes already: nothing to write
    };

    // Chooses the file for a photo and, when it is not already there, writes the bytes through
    // SafeFile without ever replacing another file. Throws IoError (disk full, no folder, …).
    Place save(const QString& serviceName, const QString& id, const QByteArray& bytes);

    // Characters left for a name beside the folder; below a handful nothing sensible fits.
    int roomForName() const { return room_; }

private:
    QString folder_;
    int room_;
    QSet<QString> claimed_; // names given in this run (case as written)
};

} // namespace lumetra
