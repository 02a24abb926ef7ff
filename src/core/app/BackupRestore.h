#pragma once

#include "app/Prompter.h"
#include "store/TableSchema.h"

#include <QList>
#include <QString>

namespace lumetra {

class Table;

// One table file that backup and restore carry.
struct DataFile {
    QString backupName; // the name in a backup folder: "Favorites.cds", "Options.CDS", …
    QString livePath;   // where the program keeps it
    TableSchema schema;
    Table* liveTable = nullptr; // the open table of the program, if one is open
    // The options and mail account tables are restored only over an existing live file.
    bool restoreOnlyOverLiveFile = false;
};

// Copies the program's table files to a folder and back, asking before it replaces a file.
// File names in a backup folder are matched without regard to case ("Options.CDS" is
// "Options.cds"), as on the desktops the backups may come from.
class BackupRestore {
public:
    BackupRestore(QList<DataFile> files, Prompter& prompter)
        : files_(std::move(files))
        , prompter_(prompter) {}

    // BackupDataFiles: a copy of every table in folder.
    void backupTo(const QString& folder);
    // RestoreDataFiles: every table found in folder replaces the program's own.
    void restoreFrom(const QString& folder);

    // The question asked before path is replaced.
    static QString replaceQuestion(const QString& path) {
        return QStringLiteral("File: ") + path +
               QStringLiteral(" AlreadyExists. Do you want to Replace the File ?");
    }

private:
    QList<DataFile> files_;
    Prompter& prompter_;
};

// The file in folder whose name equals name without regard to case, or folder + "/" + name.
QString fileInFolderAnyCase(const QString& folder, const QString& name);

} // namespace lumetra
