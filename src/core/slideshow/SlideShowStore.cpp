/*
 * Keeps slide shows in three tables, for pictures, music and headers, whose records are tied
 * together by the show's name alone. OpenShowTables() must run first; after that the methods find
 * records by name, path or ID and edit them in place. Each table has one filter, ordering and
 * current record shared by all methods, so lookups clear the filter first, and several put it back
 * through FilterKept. The header filter and chosen_ describe the same choice and change together
 * in showOnly() and showAll(). A failed post is cancelled before the error is passed on.
 */
#include "slideshow/SlideShowStore.h"

#include "app/Session.h"
#include "app/TableRecovery.h"
#include "store/FilterExpression.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace lumetra {

namespace {

// Date and time in the default locale's format, cut to size characters. The text is meant for
// reading: its form varies with the locale, so it does not sort by time.
QString nowLocaleText(int size) {
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    return QString(locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
                   locale.toString(now.time(), QLocale::LongFormat))
        .left(size);
}

QString nameFilter(const QString& show) {
    return QStringLiteral("[Name] = ") + quotedFilterValue(show);
}

// Field sizes of the show name and the file path, in characters.
constexpr qsizetype kNameSize = 50;
constexpr qsizetype kPathSize = 200;

// Counts code points, not UTF-16 units: a character stored as a surrogate pair counts once here
// but twice in QString::size().
qsizetype characters(const QString& text) {
    return text.toUcs4().size();
}

// Restores a table's filter when it goes, whatever happens in between.
class FilterKept {
public:
    // The filter must be copied before the body clears it. The table is held by reference and has
    // to outlive this object.
    explicit FilterKept(Table& table)
        : table_(table)
        , filter_(table.filter()) {
        table_.setFilter(QString());
    }
    // A destructor is noexcept by default, so an exception leaving it would end the program; hence
    // the catch-all.
    ~FilterKept() {
        try {
            table_.setFilter(filter_);
        } catch (...) {
            // The filter was read back from this table: it parses as it did before.
        }
    }
    // A copy would restore the filter a second time, perhaps over one set in between.
    FilterKept(const FilterKept&) = delete;
    FilterKept& operator=(const FilterKept&) = delete;

private:
    Table& table_;
    QString filter_;
};

} // namespace

SlideShowStore::SlideShowStore(Session& session)
    : session_(session) {}

// work runs while the filter is still cleared and, when found is true, with the header as the
// current record. Its result is returned by value before the filter comes back, so work must copy
// out what it needs. The deduced return type requires this definition to stand above its callers.
template <typename Work>
auto SlideShowStore::withHeaderOf(const QString& name, Work&& work) {
    const FilterKept kept(headers_);
    return work(headers_.locate(QStringLiteral("Name"), {name}));
}

// The opening is handed over as a callback that can be run again on the same table, since
// OpenShowTable() begins by closing it. The session's file names are joined to folder here.
void SlideShowStore::OpenShowTables(const QString& folder) {
    const auto openOne = [&](Table& table, const QString& file, const QString& ordering) {
        openOrRecover(table, session_.tablePrompter,
                      [&] { OpenShowTable(table, folder + FILE_DELIM + file, ordering); });
    };
    openOne(pictures_, session_.CURRENT_SLIDESHOWFILE, QStringLiteral("Name;Path"));
    openOne(audio_, session_.CURRENT_SLIDESHOWAUDFILE, QStringLiteral("Name;Path"));
    openOne(headers_, session_.CURRENT_SLIDESHOWHDRFILE, QStringLiteral("Name"));
}

void SlideShowStore::OpenShowTable(Table& table, const QString& path, const QString& ordering) {
    table.close();
    table.setFileName(path);
    if (QFileInfo::exists(path)) {
        table.open();
    } else {
        // A file that does not exist is not an error: the table starts out empty.
        table.createEmpty();
    }
    table.setOrdering(ordering);
    table.first();
}

QString SlideShowStore::timeText(const QString& timeItem) {
    const qsizetype s = timeItem.indexOf(u'S');
    // The "S" is case-sensitive, and the character before it is dropped as the blank: in "12
    // Seconds" it stands at 3, so left(2) gives "12". The test for s <= 0 is needed because left()
    // with a negative count returns the whole text.
    return s <= 0 ? QString() : timeItem.left(s - 1);
}

bool SlideShowStore::isAudioType(const QString& type) {
    static const QStringList audio = {QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("wma"),
                                      QStringLiteral("mid"), QStringLiteral("rmi")};
    // Compares exactly, so type must be in lower case and without the dot, as AddToShow() prepares
    // it.
    return audio.contains(type);
}

// Replaces whatever filter the table had and leaves it with none, standing past the last record.
// The files come in the table's current ordering.
QList<ShowFile> SlideShowStore::filesOf(Table& table, const QString& show, bool pictures) {
    QList<ShowFile> files;
    table.setFilter(nameFilter(show));
    for (table.first(); !table.eof(); table.next()) {
        ShowFile file;
        file.id = table.value(QStringLiteral("ID")).toInt();
        file.name = table.value(QStringLiteral("Name")).toString();
        file.path = table.value(QStringLiteral("Path")).toString();
        if (pictures) {
            file.tranTime = table.value(QStringLiteral("TranTime")).toString();
            file.tranEffect = table.value(QStringLiteral("TranEffect")).toString();
        }
        file.type = table.value(QStringLiteral("Type")).toString();
        file.lastUpdated = table.value(QStringLiteral("LastUpdated"));
        files.append(file);
    }
    table.setFilter(QString());
    return files;
}

// Lists only the headers the filter lets through, so after showOnly() the tree holds that one
// show. The headers are read to the end first, then each show's files are fetched by name.
QList<ShowNode> SlideShowStore::BuildShowTree() {
    QList<ShowNode> shows;
    for (headers_.first(); !headers_.eof(); headers_.next()) {
        ShowNode show;
        show.id = headers_.value(QStringLiteral("ID")).toInt();
        show.name = headers_.value(QStringLiteral("Name")).toString();
        show.description = headers_.value(QStringLiteral("Description")).toString();
        show.dateCreated = headers_.value(QStringLiteral("DateCreated")).toString();
        shows.append(show);
    }
    for (ShowNode& show : shows) {
        show.pictures = filesOf(pictures_, show.name, true);
        show.music = filesOf(audio_, show.name, false);
    }
    return shows;
}

QStringList SlideShowStore::showNames() {
    QStringList names;
    // Also forgets the chosen show, so a later BuildShowTree() lists every show again.
    showAll();
    for (headers_.first(); !headers_.eof(); headers_.next()) {
        names.append(headers_.value(QStringLiteral("Name")).toString());
    }
    return names;
}

// The type is the lower-case text after the last dot, so "Sun.JPG" gives "jpg" and goes to the
// pictures. Both length checks come before the session or a table is touched, so a refused file
// changes nothing.
void SlideShowStore::AddToShow(const QString& path, const QString& timeItem, const QString& transition) {
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString type = dot < 0 ? QString() : path.mid(dot + 1).toLower().trimmed();
    const bool audio = isAudioType(type);
    const QString& show = session_.CURRENT_SLIDESHOW;
    if (characters(show) > kNameSize) {
        throw ShowFileRefused(
            QStringLiteral("\"%1\" was not added: the slide show name \"%2\" is longer than %3 characters.")
                .arg(QDir::toNativeSeparators(path), show)
                .arg(kNameSize));
    }
    if (characters(path) > kPathSize) {
        throw ShowFileRefused(QStringLiteral("\"%1\" was not added: its path is longer than %2 characters.")
                                  .arg(QDir::toNativeSeparators(path))
                                  .arg(kPathSize));
    }
    // One of the two is set and the other cleared, so they never both name a file.
    session_.CURRENT_SSPICTURE = audio ? QString() : path;
    session_.CURRENT_SSAUDIO = audio ? path : QString();
    Table& table = audio ? audio_ : pictures_;
    // A leftover filter could hide an existing record, and the file would then be added twice.
    table.setFilter(QString());
    // Adding a file the show already has updates its record, with the new time and transition for
    // a picture.
    if (table.locate(QStringLiteral("Name;Path"), {session_.CURRENT_SLIDESHOW, path})) {
        table.edit();
    } else {
        table.append();
        table.setValue(QStringLiteral("Name"), session_.CURRENT_SLIDESHOW);
    }
    table.setValue(QStringLiteral("Path"), path);
    if (!audio) {
        table.setValue(QStringLiteral("TranTime"), timeText(timeItem));
        table.setValue(QStringLiteral("TranEffect"), transition);
    }
    table.setValue(QStringLiteral("Type"), type.left(10));
    table.setValue(QStringLiteral("LastUpdated"), nowLocaleText(25));
    try {
        table.post();
    } catch (...) {
        // Ends the unfinished edit or append, so the table is not left in the middle of a record;
        // the caller still gets the error.
        table.cancel();
        throw;
    }
}

// Finds the header by CURRENT_SLIDESHOW with the filter cleared, so a header that the filter hides
// is updated rather than created a second time.
void SlideShowStore::SaveShowHeader(const ShowHeader& header) {
    const FilterKept kept(headers_);
    if (headers_.locate(QStringLiteral("Name"), {session_.CURRENT_SLIDESHOW})) {
        headers_.edit();
    } else {
        headers_.append();
        headers_.setValue(QStringLiteral("Name"), session_.CURRENT_SLIDESHOW);
    }
    headers_.setValue(QStringLiteral("Description"), header.description);
    headers_.setValue(QStringLiteral("IconPath"), QString());
    headers_.setValue(QStringLiteral("PcntScreen"), header.pcntScreen);
    // Colours are unsigned 32-bit values: 0xFF000000 is 4278190080, too large for an int, so they
    // are stored as 64-bit numbers.
    headers_.setValue(QStringLiteral("BackColor"), static_cast<qlonglong>(header.backColor));
    headers_.setValue(QStringLiteral("InnFrmClr"), static_cast<qlonglong>(header.innerFrameColor));
    headers_.setValue(QStringLiteral("OutFrmClr"), static_cast<qlonglong>(header.outerFrameColor));
    headers_.setValue(QStringLiteral("InnFrmSiz"), header.innerFrameSize);
    headers_.setValue(QStringLiteral("OutFrmSiz"), header.outerFrameSize);
    headers_.setValue(QStringLiteral("GeomDisp"), header.geomDisp);
    headers_.setValue(QStringLiteral("StrtchPhoto"), header.stretchPhoto);
    // Written on every save, so an updated header carries the time of its latest save.
    headers_.setValue(QStringLiteral("DateCreated"), nowLocaleText(26));
    try {
        headers_.post();
    } catch (...) {
        headers_.cancel();
        throw;
    }
}

void SlideShowStore::DeleteShow(const QString& name) {
    for (Table* table : {&pictures_, &audio_}) {
        const QString ordering = table->ordering();
        table->setOrdering(QStringLiteral("Name"));
        table->setFilter(nameFilter(name));
        // Each removal shrinks the filtered set, so the loop takes the first record until none is
        // left instead of stepping on from a deleted one.
        while (!table->isEmpty()) {
            table->first();
            table->remove();
        }
        table->setFilter(QString());
        // Puts back the order chosen through SortShowPictures().
        table->setOrdering(ordering);
    }
    headers_.setOrdering(QStringLiteral("Name"));
    withHeaderOf(name, [&](bool found) {
        if (found) {
            headers_.remove();
        }
    });
    // Comes after withHeaderOf(), which has just restored the filter on the deleted name.
    if (chosen_ == name) {
        showAll(); // a filter on a show that is gone would list nothing
    }
}

// The ID is looked up in the one table isAudio selects; an unknown ID removes nothing. The
// ordering is switched to ID for the lookup and then put back, while the filter stays cleared.
void SlideShowStore::DeleteShowFile(int id, bool isAudio) {
    Table& table = isAudio ? audio_ : pictures_;
    const QString ordering = table.ordering();
    table.setFilter(QString());
    table.setOrdering(QStringLiteral("ID"));
    if (table.locate(QStringLiteral("ID"), {id})) {
        table.remove();
    }
    table.setOrdering(ordering);
}

void SlideShowStore::DeleteAllShowRecords() {
    pictures_.removeAll();
    audio_.removeAll();
    headers_.removeAll();
    // Keeps chosenShow() from naming a show whose header has been removed.
    showAll();
}

void SlideShowStore::SortShowPictures(const QString& fieldName) {
    // Stays in force for later BuildShowTree() calls, until changed again or the tables are
    // reopened.
    pictures_.setOrdering(fieldName);
}

bool SlideShowStore::hasShow(const QString& name) {
    return withHeaderOf(name, [](bool found) { return found; });
}

std::optional<ShowHeader> SlideShowStore::headerOf(const QString& name) {
    // The return type is spelled out because nullopt and a ShowHeader would otherwise deduce two
    // different types.
    return withHeaderOf(name, [this](bool found) -> std::optional<ShowHeader> {
        if (!found) {
            return std::nullopt;
        }
        const auto number = [this](const char* field) {
            // A value that is no number reads as 0, so an empty field gives 0 and not the default
            // set in ShowHeader.
            return headers_.value(QString::fromLatin1(field)).toLongLong();
        };
        const auto colour = [&](const char* field) {
            // The mask also accepts a colour stored as a signed number: -16777216 becomes
            // 0xFF000000.
            return static_cast<quint32>(number(field) & 0xFFFFFFFF);
        };
        const auto frame = [&](const char* field) {
            // Clamped while still 64 bits wide, so a huge value cannot wrap in the cast: 25 gives
            // 20 and -3 gives 0.
            return static_cast<int>(std::clamp<qlonglong>(number(field), 0, 20));
        };
        ShowHeader header;
        header.description = headers_.value(QStringLiteral("Description")).toString();
        header.pcntScreen = static_cast<int>(number("PcntScreen"));
        header.backColor = colour("BackColor");
        header.innerFrameColor = colour("InnFrmClr");
        header.outerFrameColor = colour("OutFrmClr");
        header.innerFrameSize = frame("InnFrmSiz");
        header.outerFrameSize = frame("OutFrmSiz");
        header.geomDisp = static_cast<int>(number("GeomDisp"));
        header.stretchPhoto = headers_.value(QStringLiteral("StrtchPhoto")).toBool();
        return header;
    });
}

std::optional<ShowFile> SlideShowStore::pictureOf(const QString& show, const QString& path) {
    const FilterKept kept(pictures_);
    if (!pictures_.locate(QStringLiteral("Name;Path"), {show, path})) {
        return std::nullopt;
    }
    ShowFile file;
    file.id = pictures_.value(QStringLiteral("ID")).toInt();
    // Show and path are taken from the arguments that found the record; the other members are read
    // from it.
    file.name = show;
    file.path = path;
    file.tranTime = pictures_.value(QStringLiteral("TranTime")).toString();
    file.tranEffect = pictures_.value(QStringLiteral("TranEffect")).toString();
    file.type = pictures_.value(QStringLiteral("Type")).toString();
    file.lastUpdated = pictures_.value(QStringLiteral("LastUpdated"));
    return file;
}

// Changes one field and the LastUpdated text of a single record. field must name a column of the
// pictures table. The previous filter returns on every way out, errors included.
bool SlideShowStore::editPicture(const QString& show, const QString& path, const QString& field,
                                 const QString& value) {
    const FilterKept kept(pictures_);
    if (!pictures_.locate(QStringLiteral("Name;Path"), {show, path})) {
        return false;
    }
    // Stands outside the try block, so cancel() runs only for an edit that has begun.
    pictures_.edit();
    try {
        pictures_.setValue(field, value);
        pictures_.setValue(QStringLiteral("LastUpdated"), nowLocaleText(25));
        pictures_.post();
    } catch (...) {
        pictures_.cancel();
        throw;
    }
    return true;
}

// Stores the text as given; a list item such as " 5 Seconds" is not shortened here, unlike in
// AddToShow().
bool SlideShowStore::setPictureTime(const QString& show, const QString& path, const QString& timeText) {
    return editPicture(show, path, QStringLiteral("TranTime"), timeText);
}

bool SlideShowStore::setPictureEffect(const QString& show, const QString& path, const QString& effect) {
    return editPicture(show, path, QStringLiteral("TranEffect"), effect);
}

void SlideShowStore::showOnly(const QString& name) {
    // Set before chosen_, so if this throws, chosen_ still matches the filter in force.
    headers_.setFilter(nameFilter(name));
    chosen_ = name;
}

void SlideShowStore::showAll() {
    headers_.setFilter(QString());
    chosen_.reset();
}

std::optional<QString> SlideShowStore::chosenShow() const {
    return chosen_;
}

// Tells "no number" apart from zero: "abc" gives none, while "0" and "-5" both give 0. Unlike
// ShowSequence::seconds(), it accepts a sign and the decimal digits of other scripts.
std::optional<int> SlideShowStore::leadingSeconds(const QString& text) {
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace()) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) {
        negative = text[at] == u'-';
        ++at;
    }
    // Also catches a sign with nothing after it, such as "-", which gives none.
    if (at >= text.size() || !text[at].isDigit() || text[at].digitValue() < 0) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (; at < text.size() && text[at].isDigit() && text[at].digitValue() >= 0; ++at) {
        // Held at the bound once past it, so that no run of digits can overflow.
        value = std::min<qint64>(value * 10 + text[at].digitValue(), kMaxSeconds + 1);
    }
    // A negative number is below the range, so it becomes 0 whatever its digits.
    return negative ? 0 : static_cast<int>(std::min<qint64>(value, kMaxSeconds));
}

} // namespace lumetra
