#pragma once

#include "app/MainTab.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lumetra {

// Open-dialog filter lists: description and pattern list alternate, separated by "|".
extern const QString PICTURE_DIALOG_FILTER; // WKFILTER's value: nine picture filters
extern const QString MUSIC_DIALOG_FILTER;   // six music filters
extern const QString VIDEO_DIALOG_FILTER;   // six video filters

// The remembered 1-based filter indexes of the shared Open dialog.
struct DialogFilterIndexes {
    int HLDFILTER_INDEX = 3;   // pictures on the Edit, ThumbNails and Batch tabs
    int HLDFILTER_INDEX3 = 6;  // picture albums
    int HLDFILTER_INDEX4 = 12; // video, music and media
};

// What the shared Open dialog offers on one tab. An empty filter keeps what the dialog had; an empty
// index keeps the dialog's index.
struct DialogFilterChoice {
    std::optional<QString> filter;
    std::optional<int> index;
};

// The filter list and index for the active tab; currType is the kind of list being filled on the
// Organize tab ("DA", " A", "DV", …).
DialogFilterChoice openDialogFilterFor(MainTab tab, const QString& currType,
                                       const DialogFilterIndexes& indexes);

// Turns "Bitmap | *.bmp;|Icon | *.ico;…" into Qt name filters ("Bitmap (*.bmp *.BMP)", …), one per
// description, in order, so that the 1-based index n names entry n - 1. Each pattern is offered in
// lower and upper case, because camera files are often named "IMG_0001.JPG".
QStringList toQtNameFilters(const QString& filterText);

// The 0-based entry for a 1-based filter index; an index outside the list falls back to the first.
int qtFilterIndex(int oneBasedIndex, int filterCount);

} // namespace lumetra
