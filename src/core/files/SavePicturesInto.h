#pragma once

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumetra {

class Prompter;

// Save All of a list of pictures that exist only in memory (camera snapshots, photos received over the
// LAN): every picture goes into one folder under its own name, whatever name was typed in the dialog.

// What the user said about the names already in the folder.
struct ExistingFilesChoice {
    QSet<QString> replace;     // names the user was asked about
    bool skipExisting = false; // keep those files, write only the others
};

// Asks, when some of names are already in folder, whether to replace them, keep them or cancel (the
// dialog confirmed at most the one name typed in it). None when the user cancelled.
std::optional<ExistingFilesChoice> askAboutExistingFiles(Prompter& prompter, const QString& folder,
                                                         const QStringList& names);

struct NamedPicture {
    QString name;
    QImage picture;
};

struct SaveAllOutcome {
    int saved = 0;
    bool failed = false; // a write failed (and was shown); the pictures after it were not written
};

// Writes each picture as folder + its name, as a JPEG at quality, through a checked write. A name the
// user was not asked about is never written over, even when its file appeared since the question. The
// first failure is shown and ends the run.
SaveAllOutcome savePicturesInto(Prompter& prompter, const QString& folder,
                                const QList<NamedPicture>& pictures, const ExistingFilesChoice& choice,
                                int quality);

} // namespace lumetra
