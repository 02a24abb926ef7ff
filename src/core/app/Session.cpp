/*
 * Gives a new session its starting style, folders and picture filter, and can put the option
 * defaults back.
 */
#include "app/Session.h"

namespace lumetra {

Session::Session(const AppPaths& paths, QObject* parent)
    : QObject(parent)
    , paths_(paths) {
    STYLE_NAME = QStringLiteral("Air.Style");
    PICTFOLDER = paths_.pictFolder();
    COPYMOVETO_FOLDER = paths_.picturesFolder();
    SAVETOTRAN_FOLDER = paths_.picturesFolder();
    WKDWNLD_PATH = COPYMOVETO_FOLDER;
    WKFILTER = PICTURE_DIALOG_FILTER;
}

// Resets style, placement, picture height, last picture and quick-start choice; folders, counters
// and grid flags stay.
void Session::SetDefaultOptions() {
    STYLE_NAME = QStringLiteral("Air.Style");
    WINLEFT = 50;
    WINTOP = 50;
    WINHEIGHT = 628;
    WINWIDTH = 969;
    IMAGE1_HEIGHT = 230;
    LASTPICTURE.clear();
    QKSTRTNO_FLG = false;
}

} // namespace lumetra
