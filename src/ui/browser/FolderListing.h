#pragma once

#include "filetypes/FileTypes.h"

#include <QString>
#include <QStringList>

namespace lumetra {

// The picture files of one folder, as the thumbnail view shows them.
struct FolderListing {
    bool anyFile = false; // the folder holds files at all, pictures or not
    QStringList paths;    // full paths of the picture files, ordered by file name
    QStringList names;    // their file names, in the same order
};

// Lists the files at the top of folder by name and keeps those whose extension is one of the current
// picture types. Runs on any thread: it reads nothing but its arguments and the file system.
FolderListing listPictureFiles(const QString& folder, const FileTypes& types);

} // namespace lumetra
