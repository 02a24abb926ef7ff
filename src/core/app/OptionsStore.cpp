/*
 * Moves the user's settings between the shared Session and the one record of the options table
 * file. Reading copies stored fields into the session and hands the record back; the two writers
 * copy session values out again, one covering the record together with the form, the other only
 * what changes during a run. Each operation builds its own Table and closes it when done, so the
 * Session carries the state from one call to the next. Read before writing: the writers store
 * whatever the session holds, so unread settings would be replaced by defaults.
 */
#include "app/OptionsStore.h"

#include "app/OptionsTable.h"
#include "app/TableRecovery.h"
#include "store/Table.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

namespace lumetra {

namespace {

// The form follows the user's locale, so the same moment can be stored differently on two
// machines. Both callers pass 22, the width of the LastUpdated field.
QString nowText(int maxLength, bool withTime) {
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    QString text = locale.toString(now.date(), QLocale::ShortFormat);
    if (withTime) {
        text += u' ' + locale.toString(now.time(), QLocale::ShortFormat);
    }
    return text.left(maxLength); // a display text only: a long locale form is cut, not refused
}

// Leaves the table open, on its first record if there is one. The caller tests isEmpty() to choose
// between append() and edit(), and has to post and close.
void openOrCreate(Table& table, const QString& file) {
    table.setFileName(file);
    if (QFileInfo::exists(file)) {
        table.open();
    } else {
        table.createEmpty();
    }
    table.setOrdering(QStringLiteral("ID"));
    table.first();
}

// Sets values only: append() or edit() must come before, and post() after, as with writeCounters.
void writePlacement(Table& table, const Session& s) {
    table.setValue(QStringLiteral("Left"), s.WINLEFT);
    table.setValue(QStringLiteral("Top"), s.WINTOP);
    table.setValue(QStringLiteral("Height"), s.WINHEIGHT);
    table.setValue(QStringLiteral("Width"), s.WINWIDTH);
}

void writeCounters(Table& table, const Session& s) {
    table.setValue(QStringLiteral("AlbCounter"), s.WKALBCOUNT);
    table.setValue(QStringLiteral("VidCounter"), s.WKVIDCOUNT);
    table.setValue(QStringLiteral("MusCounter"), s.WKMUSCOUNT);
}

// The stored record, or none when there was no file (an empty one is written) or no record (the
// record of defaults is added).
std::optional<OptionsRecord> readOptions(Table& table, Session& s) {
    table.close();
    if (!QFileInfo::exists(table.fileName())) {
        // Only the file is made here, without a record. If nothing else writes in between, one
        // call creates the file, the next finds it empty and adds the defaults, and the third is
        // the first to load a record.
        table.createEmpty();
        table.close();
        return std::nullopt;
    }
    table.open();
    table.setOrdering(QStringLiteral("ID"));
    table.first();
    if (table.isEmpty()) {
        table.append();
        table.setValue(QStringLiteral("Style"), QStringLiteral("Air.Style"));
        for (const char* name : {"SlideShow", "PhotoAlbum", "FromEMail", "ThumbPath", "SaveToFolder"}) {
            table.setValue(QString::fromLatin1(name), QString());
        }
        for (int i = 1; i <= 10; ++i) {
            table.setValue(QStringLiteral("ToEMail%1").arg(i), QString());
        }
        for (const char* name : {"UseHGrid", "UseVGrid", "UseToEMail", "AutoSaveTrans"}) {
            table.setValue(QString::fromLatin1(name), false);
        }
        table.setValue(QStringLiteral("LastUpdated"), nowText(22, false));
        // These defaults come from the session as it stands: a fresh one gives 50, 50, 628 and 969
        // for left, top, height and width.
        writePlacement(table, s);
        table.setValue(QStringLiteral("ImageHeight"), 0);
        table.setValue(QStringLiteral("LastPicture"), s.LASTPICTURE);
        writeCounters(table, s);
        table.setValue(QStringLiteral("LocalUser"), s.LOCAL_USER);
        table.post();
        table.close();
        s.SKIP_FLG = false;
        return std::nullopt;
    }
    // Values are fetched by position and kept under the schema's name for that position. Unset
    // fields stay null, so OpenOptions can tell "never set" from an empty text or 0.
    OptionsRecord record;
    for (int i = 0; i < table.schema().fields.size(); ++i) {
        record.insert(table.schema().fields[i].name, table.value(i));
    }
    table.close();
    return record;
}

} // namespace

std::optional<OptionsRecord> OptionsStore::OpenOptions() {
    Session& s = session_;
    Table table(optionsTableSchema());
    table.setFileName(fileName());
    const std::optional<OptionsRecord> stored =
        openOrRecover(table, s.tablePrompter, [&] { return readOptions(table, s); });
    if (!stored) {
        return std::nullopt;
    }
    const OptionsRecord& record = *stored;
    // A null field, or a name not in the record, turns into an empty text, 0 or false in the
    // helpers below. Where the session's value must survive an unset field, set() is asked first;
    // the fields read without it are overwritten regardless.
    const auto set = [&](const char* name) { return !record.value(QString::fromLatin1(name)).isNull(); };
    const auto text = [&](const char* name) { return record.value(QString::fromLatin1(name)).toString(); };
    const auto number = [&](const char* name) { return record.value(QString::fromLatin1(name)).toInt(); };
    const auto flag = [&](const char* name) { return record.value(QString::fromLatin1(name)).toBool(); };

    if (set("Style")) {
        s.STYLE_NAME = text("Style");
        // A style that no longer ships: its users get the default look.
        if (s.STYLE_NAME == QLatin1String("Vapor.Style")) {
            s.STYLE_NAME = QStringLiteral("Air.Style");
        }
    }
    s.HGRIDLINES_FLG = flag("UseHGrid");
    s.VGRIDLINES_FLG = flag("UseVGrid");
    s.USETOEMAIL_FLG = flag("UseToEMail");
    s.WINLEFT = number("Left");
    s.WINTOP = number("Top");
    s.WINHEIGHT = number("Height");
    s.WINWIDTH = number("Width");
    if (set("ImageHeight")) {
        s.IMAGE1_HEIGHT = number("ImageHeight");
    }
    if (set("LastPicture")) {
        s.LASTPICTURE = text("LastPicture");
        // LASTPICTURE keeps the stored name even when the file is gone; only an existing file
        // becomes the current path.
        if (!s.LASTPICTURE.isEmpty() && QFileInfo::exists(s.LASTPICTURE)) {
            s.CURRENT_PATH = s.LASTPICTURE;
            s.HLDPATH = s.LASTPICTURE;
        }
    }
    if (set("ThumbPath") && !text("ThumbPath").isEmpty()) {
        s.START_THUMBNAILS = text("ThumbPath");
    }
    // A folder that has since been removed or unmounted is ignored, and the session's folder stays
    // in use.
    if (set("SaveToFolder") && !text("SaveToFolder").isEmpty() && QFileInfo(text("SaveToFolder")).isDir()) {
        s.SAVETOTRAN_FOLDER = text("SaveToFolder");
    }
    // Has to follow the check above, so that downloads go to the folder finally chosen, stored or
    // default.
    s.WKDWNLD_PATH = s.SAVETOTRAN_FOLDER;
    s.AUTOSAVETRAN_FLG = flag("AutoSaveTrans");
    s.WKALBCOUNT = number("AlbCounter");
    s.WKVIDCOUNT = number("VidCounter");
    s.WKMUSCOUNT = number("MusCounter");
    s.LOCAL_USER = text("LocalUser");
    if (set("QuikStrtOff")) {
        s.QKSTRTNO_FLG = flag("QuikStrtOff");
    }
    // SKIP_FLG starts out true, so the first read of a run leaves the start-up show and album
    // alone; the caller still finds them in the returned record. The flag is cleared below, so
    // later reads take them over, except where the stored text is empty.
    if (!s.SKIP_FLG) {
        // The Options window is about to open.
        if (!text("SlideShow").isEmpty()) {
            s.START_SLIDESHOW = text("SlideShow");
        }
        if (!text("PhotoAlbum").isEmpty()) {
            s.START_FAVORITES = text("PhotoAlbum");
        }
    }
    s.SKIP_FLG = false;
    return record;
}

void OptionsStore::UpDateOptionsFile(const OptionsForm& form) {
    Session& s = session_;
    Table table(optionsTableSchema());
    openOrCreate(table, fileName());
    if (table.isEmpty()) {
        table.append();
    } else {
        table.edit();
    }
    table.setValue(QStringLiteral("Style"), s.STYLE_NAME);
    // Without a choice in the form, the field is not touched and an existing record keeps its
    // earlier show; the album works the same way.
    if (form.slideShow) {
        table.setValue(QStringLiteral("SlideShow"), *form.slideShow);
    }
    if (form.photoAlbum) {
        table.setValue(QStringLiteral("PhotoAlbum"), *form.photoAlbum);
    }
    table.setValue(QStringLiteral("UseHGrid"), s.HGRIDLINES_FLG);
    table.setValue(QStringLiteral("UseVGrid"), s.VGRIDLINES_FLG);
    table.setValue(QStringLiteral("FromEMail"), form.fromEMail);
    // value(i) gives an empty string past the end of the list, so a form with two addresses blanks
    // ToEMail3 to ToEMail10 instead of leaving old ones behind.
    for (int i = 0; i < 10; ++i) {
        table.setValue(QStringLiteral("ToEMail%1").arg(i + 1), form.toEMail.value(i));
    }
    table.setValue(QStringLiteral("LastUpdated"), nowText(22, true));
    table.setValue(QStringLiteral("UseToEMail"), form.useToEMail);
    writePlacement(table, s);
    table.setValue(QStringLiteral("ThumbPath"), s.START_THUMBNAILS);
    table.setValue(QStringLiteral("ImageHeight"), 0);
    table.setValue(QStringLiteral("LastPicture"), s.LASTPICTURE);
    table.setValue(QStringLiteral("SaveToFolder"), s.SAVETOTRAN_FOLDER);
    table.setValue(QStringLiteral("AutoSaveTrans"), s.AUTOSAVETRAN_FLG);
    writeCounters(table, s);
    table.setValue(QStringLiteral("LocalUser"), s.LOCAL_USER);
    table.setValue(QStringLiteral("QuikStrtOff"), form.quickStartOff);
    table.post();
    table.close();
    // Set last, so an exception while writing leaves the session's choice as it was.
    s.QKSTRTNO_FLG = form.quickStartOff;
}

// Updates an existing record and leaves its other fields alone. It never adds one: with no file or
// an empty table the values are dropped, and adding the defaults is left to OpenOptions.
void OptionsStore::SaveSessionOptions(bool quickStartOff) {
    Session& s = session_;
    Table table(optionsTableSchema());
    table.setFileName(fileName());
    if (!QFileInfo::exists(fileName())) {
        table.createEmpty();
        table.close();
        return;
    }
    table.open();
    table.setOrdering(QStringLiteral("ID"));
    table.first();
    if (!table.isEmpty()) {
        table.edit();
        writePlacement(table, s);
        table.setValue(QStringLiteral("ImageHeight"), s.IMAGE1_HEIGHT);
        table.setValue(QStringLiteral("LastPicture"), s.LASTPICTURE);
        writeCounters(table, s);
        table.setValue(QStringLiteral("QuikStrtOff"), quickStartOff);
        table.post();
    }
    table.close();
}

// Returns either no entries or exactly ten. Unused fields come back as empty strings, so index i
// always belongs to ToEMail(i + 1) and callers must skip the blanks.
QStringList OptionsStore::ToEMailAddresses() const {
    QStringList addresses;
    if (!QFileInfo::exists(fileName())) {
        return addresses;
    }
    Table table(optionsTableSchema());
    table.setFileName(fileName());
    table.openReadOnly();
    table.setOrdering(QStringLiteral("ID"));
    table.first();
    if (!table.isEmpty()) {
        for (int i = 1; i <= 10; ++i) {
            addresses.append(table.value(QStringLiteral("ToEMail%1").arg(i)).toString());
        }
    }
    table.close();
    return addresses;
}

} // namespace lumetra
