#pragma once

#include "slideshow/SlideShowTables.h"
#include "store/Table.h"

#include <QList>
#include <QVariant>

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

// A show's settings as the editor sets them.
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
    void AddToShow(const QString& path, const QString& timeItem, const QString& transition);
    // SaveShowHeader: creates or updates the header of CURRENT_SLIDESHOW.
    void SaveShowHeader(const ShowHeader& header);
    // DeleteShow: the show's header, pictures and music.
    void DeleteShow(const QString& name);
    void DeleteShowFile(int id, bool isAudio);
    void DeleteAllShowRecords();
    void SortShowPictures(const QString& fieldName);

    // The seconds of a time item: the text up to the character before its first "S" (" 5 Seconds"
    // gives " 5"; an item without "S" gives nothing).
    static QString timeText(const QString& timeItem);
    static bool isAudioType(const QString& type);

    Table& pictures() { return pictures_; }
    Table& audio() { return audio_; }
    Table& headers() { return headers_; }

private:
    static void OpenShowTable(Table& table, const QString& path, const QString& ordering);
    static QList<ShowFile> filesOf(Table& table, const QString& show, bool pictures);

    Session& session_;
    Table pictures_{slideShowPicturesSchema()};
    Table audio_{slideShowAudioSchema()};
    Table headers_{slideShowHeaderSchema()};
};

} // namespace lumetra
