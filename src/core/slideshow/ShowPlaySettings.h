#pragma once

#include <QColor>
#include <QString>

namespace lumetra {

// Everything a slide-show player needs from the Slide Show tab when the user presses Run: which show,
// where its tables live, and the display settings the tab holds at that moment.
struct ShowPlaySettings {
    QString show;                   // CURRENT_SLIDESHOW
    QString picturesFile;           // the pictures table file ("SlideShows.cds"), read only by the players
    QString audioFile;              // the music table file ("SlideShowsAUD.cds"), read only by the players
    int sizeChoice = 0;             // checked size button: 0 to 3 for 25, 50, 75, 100 percent; -1 when none
    int geomDisp = 0;               // 0 flat, 1 cube, 2 sphere, 3 cone, 4 cylinder
    bool stretch = false;           // "Stretch Photo"
    quint32 backColor = 0xFF000000; // BACKGRND_CLR
    quint32 innerFrameColor = 0xFF8A2BE2;          // INNERFRAM_CLR
    quint32 outerFrameColor = 0xFF2E8B57;          // OUTERFRAM_CLR
    int innerFrameSize = 0;                        // SSINNSPINF, 0 to 20
    int outerFrameSize = 0;                        // SSOUTSPINF, 0 to 20
    QColor pickerColor = QColor(0xD8, 0xBF, 0xD8); // the colour picker's colour: the 3-D window's colour
};

} // namespace lumetra
