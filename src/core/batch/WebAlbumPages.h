#pragma once

// The web album's rules that need no decoder: where the pages go and what they are called, how many
// thumbnails a page holds, how big each thumbnail is, and the exact text of every page.
//
// Every name and title that reaches a page is HTML-escaped, and every link is percent-encoded, so a
// picture called `a"<b>#1%?.jpg` gives a working link and shows as typed instead of changing the page.
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace lumetra {

// The web album panel's settings as they were when the run started.
struct WebAlbumSettings {
    QString title;                               // PAGE_TITLE, as typed (untrimmed)
    QString widthText = QStringLiteral("100");   // HPWIDTH: the thumbnail box width as typed
    QString heightText = QStringLiteral("80");   // HPHEIGHT
    bool keepAspect = true;                      // HTMLASPECT_FLG
    bool localUse = true;                        // HTMLUSE_FLG: links to the pictures where they lie
    bool zip = false;                            // HTMLZIP_FLG
    QString backColor = QStringLiteral("White"); // HBACKCOLOR, colour text (see colorText)
    QString textColor = QStringLiteral("Black"); // HTEXTCOLOR
};

// The name of the thumbnail folder beside the pages.
inline const QString kThumbnailFolder = QStringLiteral("ZVNQ_ThumbNails");

// Thumbnail box limits: outside these no page layout exists.
inline constexpr int kMinThumbWidth = 50;
inline constexpr int kMaxThumbWidth = 600;
inline constexpr int kMinThumbHeight = 50;
inline constexpr int kMaxThumbHeight = 750;

// The decimal digits at the start of text ("120px" gives 120); -1 when it starts with none.
int leadingInteger(const QString& text);

// Why the typed box cannot be used (empty when it can), and which field is wrong.
struct ThumbSizeCheck {
    enum class Field { None, Width, Height };
    Field field = Field::None;
    QString message;
    bool ok() const { return field == Field::None; }
};
ThumbSizeCheck checkThumbSize(const QString& widthText, const QString& heightText);

// SetPicsPerRow / SetPicsPerColumn: thumbnails per table row, table rows per page; 0 outside the ranges.
int SetPicsPerRow(int width);
int SetPicsPerColumn(int height);

// The page location as the album uses it: trimmed, put into rootPath when it names no folder, and given
// ".Htm" when its file name has no extension. Returns it unchanged (trimmed) when it ends with the separator.
QString completeWebLocation(const QString& location, const QString& rootPath);

// Where an album's files go, from its completed location.
struct WebAlbumPlace {
    QString folder; // TOPATH
    QString base;   // the page file name up to its last "."
    QString ext;    // the page extension with its dot

    static WebAlbumPlace fromLocation(const QString& completedLocation);

    // The file name of page n (from 1) of an album of lastPage pages: the same number of padding zeros
    // before every page number ("album.Htm", "album02.Htm" … "album010.Htm" for twelve pages).
    QString pageFileName(int n, int lastPage) const;
    QString pagePath(int n, int lastPage) const { return folder + u'/' + pageFileName(n, lastPage); }
    QString thumbnailFolder() const { return folder + u'/' + kThumbnailFolder; }
};

// PlanWebPages: how the pictures spread over pages.
struct WebPagePlan {
    int perRow = 0;
    int perColumn = 0;
    int perPage = 0;
    int lastPage = 0;
    // First and last picture index (from 0) on page n (from 1).
    int first(int n) const { return (n - 1) * perPage; }
    int last(int n, int total) const { return std::min(n * perPage, total) - 1; }
};
WebPagePlan PlanWebPages(int totalPictures, int boxWidth, int boxHeight);

// The thumbnail's size for a picture shown as picture, in the box: the box itself, or with keepAspect the
// box's own side scaled to the picture's shape (4000 x 3000 in 100 x 80 gives 100 x 60, 3000 x 4000
// gives 75 x 80), rounding halves to even; never below 1 pixel.
QSize webThumbnailSize(QSize box, bool keepAspect, QSize picture);

// Names of the pictures inside the album (thumbnails, web links, archive entries), in list order: each
// path's file name, and for a name already taken (letter case aside) the first free "name (2).ext".
QStringList webAlbumNames(const QStringList& paths);

// The thumbnail's file name for an album name: "_" + name, with ".png" appended when browsers cannot
// show the format or the program cannot write it ("_x.gif.png"); and the format to encode it in.
QString webThumbnailFileName(const QString& albumName);
QByteArray webThumbnailFormat(const QString& thumbnailFileName);

// Colour text: one of the sixteen HTML colour names ("White", "Navy") or "#RRGGBB".
QString colorText(const QColor& color);

// Text safe inside an element or a quoted attribute, in ASCII: markup characters, control characters and
// everything beyond ASCII as character references.
QString htmlEscaped(const QString& text);

// One thumbnail as a page shows it.
struct WebPageEntry {
    QString link;  // percent-encoded address of the picture
    QString label; // shown text (not yet escaped)
    QString thumb; // percent-encoded address of the thumbnail, relative to the page
};

// Everything one page needs.
struct WebPage {
    int number = 1;
    int lastPage = 1;
    int perRow = 5;
    QList<WebPageEntry> entries;
    QString previous; // percent-encoded page file names, relative to the page
    QString next;
};

// The entry of picture path (shown in the album as albumName) for a page.
WebPageEntry webPageEntry(const QString& path, const QString& albumName, const WebAlbumSettings& settings);

// A file name as a relative link.
QString encodedLink(const QString& fileName);

// The page's text, one fragment a line, each ended by a line feed, UTF-8.
QByteArray WriteWebPage(const WebPage& page, const WebAlbumSettings& settings);

// The archive's file name: the trimmed title with "/" and control characters replaced, or the page base
// name when that leaves nothing, + ".Zip". Always a plain name in the album folder.
QString webZipFileName(const QString& title, const QString& pageBase);

// The status texts shown while and after an album is made.
QString webResizingText(const QString& source, const QString& thumbnail);
QString webDoneText(int added, int rows, int lastPage);
inline const QString kWebErrorText = QStringLiteral("Error Creating HTML Page - ");

} // namespace lumetra
