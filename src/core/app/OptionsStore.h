#pragma once

#include "app/Session.h"

#include <QStringList>
#include <QVariantHash>

#include <optional>

namespace lumetra {

// The options record as read, by field name; a field never set is null.
using OptionsRecord = QVariantHash;

// What the Options window contributes to the record besides the session fields.
struct OptionsForm {
    std::optional<QString> slideShow;  // the chosen start-up show, when one is chosen
    std::optional<QString> photoAlbum; // the chosen start-up album
    QString fromEMail;
    QStringList toEMail; // the ten recipient fields
    bool useToEMail = false;
    bool quickStartOff = false;
};

// Reads and writes the one record of "Options.cds" for the session.
class OptionsStore {
public:
    explicit OptionsStore(Session& session)
        : session_(session) {}

    QString fileName() const { return session_.paths().dataPath(QStringLiteral("Options.cds")); }

    // OpenOptions: without a file, writes an empty one and stops; with an empty table, adds the
    // record of defaults; otherwise reads the record into the session and returns it, so the caller
    // can place the window, fill the mail panel and, outside start-up, the Options window.
    std::optional<OptionsRecord> OpenOptions();
    // UpDateOptionsFile: writes every field from the session and the form.
    void UpDateOptionsFile(const OptionsForm& form);
    // SaveSessionOptions: the placement, picture height, last picture, counters and quick-start choice.
    void SaveSessionOptions(bool quickStartOff);
    // The ten recipient addresses (ToEMail1 to ToEMail10) as stored, read without touching the
    // session; none without a file or record. Throws TableError when the file cannot be read.
    QStringList ToEMailAddresses() const;

private:
    Session& session_;
};

} // namespace lumetra
