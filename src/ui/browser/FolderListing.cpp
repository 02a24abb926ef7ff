#include "browser/FolderListing.h"

#include "app/Helpers.h"

#include <QDir>

namespace lumetra {

FolderListing listPictureFiles(const QString& folder, const FileTypes& types) {
    FolderListing listing;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    listing.anyFile = !names.isEmpty();
    for (const QString& name : names) {
        const int dot = InStrRev(name, u'.');
        const QString ext = dot > 0 ? name.mid(dot).trimmed().toUpper() : QString();
        if (types.IsPictureType(ext)) {
            listing.paths.append(dir.absoluteFilePath(name));
            listing.names.append(name);
        }
    }
    return listing;
}

} // namespace lumetra
