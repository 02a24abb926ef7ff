#include "app/BackupRestore.h"

#include "app/AppPaths.h"
#include "store/Table.h"

#include <QDir>
#include <QFileInfo>

namespace lumetra {

QString fileInFolderAnyCase(const QString& folder, const QString& name) {
    QString exact = folder + FILE_DELIM + name;
    if (QFileInfo::exists(exact)) {
        return exact;
    }
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            return folder + FILE_DELIM + entry;
        }
    }
    return exact;
}

void BackupRestore::backupTo(const QString& folder) {
    for (const DataFile& file : std::as_const(files_)) {
        const QString target = fileInFolderAnyCase(folder, file.backupName);
        if (QFileInfo::exists(target) && !prompter_.askYesNo(replaceQuestion(target))) {
            continue;
        }
        if (file.liveTable && file.liveTable->isOpen()) {
            file.liveTable->saveToFile(target);
        } else if (QFileInfo::exists(file.livePath)) {
            Table table(file.schema);
            table.setFileName(file.livePath);
            table.open();
            table.saveToFile(target);
        }
    }
}

void BackupRestore::restoreFrom(const QString& folder) {
    for (const DataFile& file : std::as_const(files_)) {
        const QString source = fileInFolderAnyCase(folder, file.backupName);
        if (!QFileInfo::exists(source)) {
            continue;
        }
        const bool liveExists = QFileInfo::exists(file.livePath);
        if (file.restoreOnlyOverLiveFile) {
            if (!liveExists) {
                continue;
            }
            // Asked by the name the backups use; it is the same file as the live one.
            const QString shown = QFileInfo(file.livePath).absolutePath() + FILE_DELIM + file.backupName;
            if (!prompter_.askYesNo(replaceQuestion(shown))) {
                continue;
            }
        } else if (liveExists && !prompter_.askYesNo(replaceQuestion(file.livePath))) {
            continue;
        }
        // The copy is read (and checked) first, so a bad file leaves the live table as it was.
        Table copy(file.schema);
        copy.setFileName(source);
        copy.open();
        const bool wasOpen = file.liveTable && file.liveTable->isOpen();
        if (wasOpen) {
            file.liveTable->close();
        }
        try {
            copy.saveToFile(file.livePath);
        } catch (...) {
            if (wasOpen) {
                file.liveTable->open();
            }
            throw;
        }
        if (wasOpen) {
            file.liveTable->open();
        }
    }
}

} // namespace lumetra
