#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace lumetra {

inline constexpr int EXT_ARR_CAPACITY = 71;
inline constexpr int FILETYPE_ARR_SIZE = 18;

// The extension of path without its dot, letters a to z made upper case; empty when the file name
// has no dot. Only the last path element counts: "/a.b/c" has none.
QString GetUpperExt(const QString& path);

// One entry of the thumbnail filter chooser and the picture types it selects.
struct ThumbnailFilter {
    QString text;
    QStringList types;
};

// The nine entries of the thumbnail filter chooser, in order; the last selects every picture type.
const QList<ThumbnailFilter>& thumbnailFilters();
inline constexpr int ALL_PICTURES_FILTER = 8;

// The known media extensions and the picture types that count at the moment.
class FileTypes {
public:
    FileTypes() { InitFileTypes(); }

    // Fills the two extension tables and their last-index fields.
    void InitFileTypes();
    // Makes every picture extension a current picture type.
    void LoadPictureTypes();
    // Makes the types of thumbnail filter entry index the current picture types.
    void applyThumbnailFilter(int index);
    // True when ext is not empty and equals one of the current picture types exactly.
    bool IsPictureType(const QString& ext) const;
    // The picture test of the thumbnail view and the album lists.
    bool isPictureFile(const QString& path) const { return IsPictureType(GetUpperExt(path)); }
    // True when ext is one of the video and music extensions.
    bool isMediaType(const QString& ext) const;

    std::array<QString, EXT_ARR_CAPACITY> EXT_PICT_ARR;
    std::array<QString, EXT_ARR_CAPACITY> EXT_MULT_ARR;
    int LASTPICTRE = -1; // last used index of EXT_PICT_ARR
    int LASTMEDIA = -1;  // last used index of EXT_MULT_ARR
    std::array<QString, FILETYPE_ARR_SIZE> FILETYPE_ARR;
};

} // namespace lumetra
