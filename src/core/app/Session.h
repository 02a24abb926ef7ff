#pragma once

#include "app/AppPaths.h"
#include "filetypes/DialogFilters.h"
#include "filetypes/FileTypes.h"
#include "sharing/ActiveMailAccount.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace lumetra {

class Prompter;

// The state of one run that the tabs and windows share: current file, picture, album and show, the
// held previous values, the flags, the window placement and the options read at start. Values start
// as the program's defaults. Tabs read and change it; changeShown() tells the status bar and caption
// to show the current item again.
class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(const AppPaths& paths, QObject* parent = nullptr);

    const AppPaths& paths() const { return paths_; }
    // SetDefaultOptions: the option defaults before the options table is read.
    void SetDefaultOptions();

    // Table files, constant after start.
    QString CURRENT_PHOTOALBUMFILE = QStringLiteral("Favorites.cds");
    QString CURRENT_SLIDESHOWFILE = QStringLiteral("SlideShows.cds");
    QString CURRENT_SLIDESHOWAUDFILE = QStringLiteral("SlideShowsAUD.cds");
    QString CURRENT_SLIDESHOWHDRFILE = QStringLiteral("SlideShowsHDR.cds");

    // What is current, and what was.
    QString CURRENT_PATH;      // file last opened, in any tab
    QString HLDPATH;           // previous CURRENT_PATH when a picture is opened from a list
    QString HLDPATH2;          // file name the Open dialog offers
    QString CURRENT_PHOTOPATH; // picture in the editor
    QString CURRENT_THUMBS;    // folder, album or show shown as thumbnails
    QString SETFOLDER;         // folder the thumbnail browser scans
    QString CURR_TYPE = QStringLiteral("DA");
    QString CURR_PHOTOALBUM;
    QString CURR_ALBPHOFILE;
    QString CURRENT_SLIDESHOW = QStringLiteral("New Slide Show");
    QString CURRENT_SLIDESHOWAUD = QStringLiteral("New Slide Show");
    QString CURRENT_SSPICTURE;
    QString CURRENT_SSAUDIO;
    QString RENAME_FILE;
    QString OPTNS_PHOTALB;
    QString FROM_EMAIL;
    ActiveMailAccount activeMailAccount; // the mail panel's account, plain values for this run
    QString FOCUSEDCONTROL = QStringLiteral("IMAGE1");
    QString FRMSAVE_FLG = QStringLiteral("O"); // mode of the album selection window
    QString EMAIL_MODE = QStringLiteral("R");  // mail panel: "R" receive, "N" composing, "S" just sent
    QString REPLYFORWRD_FLG;                   // the message composed: "" new, "R" reply, "F" forward
    QString DSTMODE = QStringLiteral("C");
    QString MESSAGEWIN_MSG;  // question for the confirmation window
    QString WKFILTER;        // the picture filter list of the Open dialog
    QStringList VIEWED_LIST; // pictures viewed, for Previous and Next
    int VIEWED_POS = -1;     // the entry of VIEWED_LIST shown last

    // Options (read from and written to the options table).
    QString STYLE_NAME;
    QString START_THUMBNAILS;
    QString START_SLIDESHOW;
    QString START_FAVORITES;
    QString LASTPICTURE;
    QString LOCAL_USER;
    QString SAVETOTRAN_FOLDER; // pictures received from other machines
    QString WKDWNLD_PATH;      // cloud downloads
    QString COPYMOVETO_FOLDER; // default target of batch copy and move
    QString PICTFOLDER;        // undo snapshots
    int WINLEFT = 50;
    int WINTOP = 50;
    int WINHEIGHT = 628;
    int WINWIDTH = 969;
    int IMAGE1_HEIGHT = 230;
    int WKALBCOUNT = 1;
    int WKVIDCOUNT = 1;
    int WKMUSCOUNT = 1;
    int JPG_QUAL = 100;
    int NUMEMAIL_READ = 10;
    bool QKSTRTNO_FLG = false;
    bool HGRIDLINES_FLG = false;
    bool VGRIDLINES_FLG = false;
    bool USETOEMAIL_FLG = false;
    bool AUTOSAVETRAN_FLG = false;

    // Counters.
    int MEDIA_CTN = 0;
    int IMAGE_ARRPOS = 0;
    int UNDO_POS = 0;
    int WKCOUNT = 1;
    int TOTLTHMBDSP = 1;
    int FEEDOFFSET = 0;

    // Flags.
    bool FIRST_TIME_FLG = false; // closing skips all saving while set
    bool MAC_FLG = true;
    bool MOUSEDOWNSPLT_FLG = false;
    bool SKIP_FLG = true; // set while the window is being set up: change handlers do nothing
    bool NEEDSAVE_FLG = false;
    bool CANCEL_FLG = false;
    bool HELPWIN_FLG = false;
    bool FRMOPTIONS_FLG = false; // which window asked for help
    bool FRMPRINT_FLG = false;
    bool FRMCAM_FLG = false;
    bool FRMTETH_FLG = false;
    bool FRMCLOUD_FLG = false;
    bool FRMOPTNS_FLG = false;
    bool SLIDESHOW_FLG = false;
    bool SLIDESHOW2_FLG = false;
    bool PRNTPRMPT_FLG = false;
    bool EMSETUP_FLG = false;

    // Drawing on the picture: the figure of the next press and release ("LINE", "RECTANGLE",
    // "RNDRECTANGLE", "ELLIPSE", "ARC", "POINT", "SHAPE", "FONT", "MERGE" or empty) and the switches.
    QString DRAW_MODE = QStringLiteral("LINE");
    bool DRAW_FLG = false;  // pointer actions on the picture draw
    bool DRAW2_FLG = false; // shape or merge placement is on
    bool DRAW3_FLG = false; // merge area selection is on
    bool DRAW4_FLG = false; // text placement is on

    DialogFilterIndexes filterIndexes; // HLDFILTER_INDEX, HLDFILTER_INDEX3, HLDFILTER_INDEX4
    int HLDFILTER_INDEX2 = 3;          // the merge dialog's
    FileTypes fileTypes;

    // Asked what to do when a table file cannot be read (keep it aside, or quit); none: the error
    // goes to the caller.
    Prompter* tablePrompter = nullptr;

Q_SIGNALS:
    void shownItemChanged();

private:
    AppPaths paths_;
};

} // namespace lumetra
