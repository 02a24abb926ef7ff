#pragma once

#include "slideshow/SlideShowTables.h"
#include "store/Table.h"

#include <QList>
#include <QVariant>

#include <optional>
#include <stdexcept>

namespace lumetra {

class Session;

// A picture or music file of a show.
struct ShowFile {
    int id = 0;
    QString name; // the show
    QString path;
    QString tranTime;   // pictures only
    QString tranEffect; // pictures only
    QString type;
    QVariant lastUpdated;
};

// A show's header with its files, as the show tree lists them.
struct ShowNode {
    int id = 0;
    QString name;
    QString description;
    QString dateCreated;
    QList<ShowFile> pictures;
    QList<ShowFile> music;
};

// A file that cannot be put into a show as it stands (a show name or a path longer than its field);
// the message names the file and says why. Nothing was written.
class ShowFileRefused : public std::runtime_error {
public:
    explicit ShowFileRefused(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// A show's settings as the editor sets them. Read back from a header, the colours are the stored
// values' low 32 bits and the frame widths are within 0 to 20; the size and display codes are as
// stored, in range or not.
struct ShowHeader {
    QString description;
    int pcntScreen = 0; // 0 to 3: 25, 50, 75, 100 percent of the screen
    quint32 backColor = 0xFF000000;
    quint32 innerFrameColor = 0xFF8A2BE2;
    quint32 outerFrameColor = 0xFF2E8B57;
    int innerFrameSize = 0;
    int outerFrameSize = 0;
    int geomDisp = 0; // 0 flat, 1 cube, 2 sphere, 3 cone, 4 cylinder
    bool stretchPhoto = false;
};

// The three slide-show tables: pictures, music and one header per show, every record carrying the
// show's name.
class SlideShowStore {
public:
    explicit SlideShowStore(Session& session);

    // OpenShowTable for the three tables, from the files in folder.
    void OpenShowTables(const QString& folder);

    // BuildShowTree: every show of the header table's order and filter with its pictures and music.
    QList<ShowNode> BuildShowTree();
    // FillShowLists: every show name.
    QStringList showNames();
    // AddToShow: adds or updates the file in CURRENT_SLIDESHOW. Music ("wav", "mp3", "wma", "mid",
    // "rmi") goes to the music table, everything else to the pictures with its time and transition.
    // Throws ShowFileRefused, before writing anything, when the show name or the path is too long.
    void AddToShow(const QString& path, const QString& timeItem, const QString& transition);
    // SaveShowHeader: creates or updates the header of CURRENT_SLIDESHOW. The header filter stays.
    void SaveShowHeader(const ShowHeader& header);
    // DeleteShow: the show's header, pictures and music. The pictures keep their sort order.
    void DeleteShow(const QString& name);
    void DeleteShowFile(int id, bool isAudio);
    void DeleteAllShowRecords();
    void SortShowPictures(const QString& fieldName);

    // Whether a show of that name has a header, whatever the header filter.
    bool hasShow(const QString& name);
    // The settings stored in a show's header, whatever the header filter; none when it has none.
    std::optional<ShowHeader> headerOf(const QString& name);
    // The picture record of (show, path); none when there is none.
    std::optional<ShowFile> pictureOf(const QString& show, const QString& path);
    // Change the time text or the transition of the picture record of (show, path) only. False,
    // with nothing written, when there is no such record.
    bool setPictureTime(const QString& show, const QString& path, const QString& timeText);
    bool setPictureEffect(const QString& show, const QString& path, const QString& effect);

    // The header filter: BuildShowTree lists one show, or every show. showNames() lists every show
    // and clears it.
    void showOnly(const QString& name);
    void showAll();
    // The show the header filter keeps to; none while every show is listed.
    std::optional<QString> chosenShow() const;

    // The seconds of a time item: the text up to the character before its first "S" (" 5 Seconds"
    // gives " 5"; an item without "S" gives nothing).
    static QString timeText(const QString& timeItem);
    static bool isAudioType(const QString& type);
    // The number a time text starts with (blanks and a sign allowed before it), held within 0 to
    // 3600; none when the text does not start with a number. "12 Seconds" gives 12, "99999" 3600.
    static std::optional<int> leadingSeconds(const QString& text);
    static constexpr int kMaxSeconds = 3600;

    Table& pictures() { return pictures_; }
    Table& audio() { return audio_; }
    Table& headers() { return headers_; }

private:
    static void OpenShowTable(Table& table, const QString& path, const QString& ordering);
    static QList<ShowFile> filesOf(Table& table, const QString& show, bool pictures);
    // Finds the header of name with the filter cleared; restores the filter afterwards.
    template <typename Work>
    auto withHeaderOf(const QString& name, Work&& work);
    bool editPicture(const QString& show, const QString& path, const QString& field, const QString& value);

    Session& session_;
    Table pictures_{slideShowPicturesSchema()};
    Table audio_{slideShowAudioSchema()};
    Table headers_{slideShowHeaderSchema()};
    std::optional<QString> chosen_;
};

} // namespace lumetra
