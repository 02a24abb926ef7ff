#include "files/SavePicturesInto.h"

#include "app/IoError.h"
#include "app/Prompter.h"
#include "files/SafeFile.h"

#include <QFileInfo>

namespace lumetra {

std::optional<ExistingFilesChoice> askAboutExistingFiles(Prompter& prompter, const QString& folder,
                                                         const QStringList& names) {
    QStringList existing;
    for (const QString& name : names) {
        if (QFileInfo::exists(folder + name)) {
            existing.append(name);
        }
    }
    ExistingFilesChoice choice;
    if (existing.isEmpty()) {
        return choice;
    }
    const int answer = prompter.askChoice(
        QStringLiteral("These files are already in ") + folder + QStringLiteral(":\n") +
            existing.join(QStringLiteral(", ")) + QStringLiteral("\nReplace them?"),
        {QStringLiteral("Replace"), QStringLiteral("Keep Them"), QStringLiteral("Cancel")});
    if (answer == 2) {
        return std::nullopt;
    }
    choice.replace = QSet<QString>(existing.cbegin(), existing.cend());
    choice.skipExisting = answer == 1;
    return choice;
}

SaveAllOutcome savePicturesInto(Prompter& prompter, const QString& folder,
                                const QList<NamedPicture>& pictures, const ExistingFilesChoice& choice,
                                int quality) {
    SaveAllOutcome outcome;
    for (const NamedPicture& entry : pictures) {
        const bool confirmed = choice.replace.contains(entry.name);
        if (confirmed && choice.skipExisting) {
            continue;
        }
        const QString path = folder + entry.name;
        try {
            const QByteArray bytes = encodeImage(entry.picture, "jpg", quality, path);
            SafeFile file(path, confirmed ? SafeFile::Existing::Replace : SafeFile::Existing::Keep);
            file.write(bytes);
            file.commit();
            ++outcome.saved;
        } catch (const IoError& error) {
            prompter.warn(error.message());
            outcome.failed = true;
            break;
        }
    }
    return outcome;
}

} // namespace lumetra
