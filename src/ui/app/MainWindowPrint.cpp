// The main window's share of printing: the print window, made once and fed from the other tabs.
#include "app/MainWindow.h"

#include "browser/ThumbnailsTab.h"
#include "devices/PrintWindow.h"
#include "slideshow/SlideShowTab.h"

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>

namespace lumetra {

namespace {

QStringList itemsOf(const QComboBox* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        names.append(list->itemText(i));
    }
    return names;
}

} // namespace

void MainWindow::PrintBtnClick() {
    finishBuilding(); // the album and show lists come from the other tabs
    if (!session_.PRNTPRMPT_FLG) {
        const AppPaths& paths = session_.paths();
        const QString shows = paths.dataPath(QStringLiteral("SlideShow")) + FILE_DELIM;
        PrintServices services;
        services.prompter = prompter_;
        services.dialogs = dialogs_;
        // The choosers of the other tabs hold every album and show already; asking the stores again
        // would move their cursors and filters under those tabs.
        services.albumNames = [this] { return itemsOf(thumbnailsTab_->CMBFAVORITES); };
        services.showNames = [this] { return itemsOf(slideShowTab_->CMBSLS); };
        services.currentPath = [this] { return session_.CURRENT_PATH; };
        services.pathLabel = [this] { return Label3A->text(); };
        services.albumFile =
            paths.dataPath(QStringLiteral("Favorites")) + FILE_DELIM + session_.CURRENT_PHOTOALBUMFILE;
        services.showPicturesFile = shows + session_.CURRENT_SLIDESHOWFILE;
        services.showAudioFile = shows + session_.CURRENT_SLIDESHOWAUDFILE;
        services.showHelp = [this] {
            session_.FRMPRINT_FLG = true;
            THelpBtnClick();
        };
        TPrntPrmpt1 = new PrintWindow(std::move(services), this);
        TPrntPrmpt1->move(pos());
        session_.PRNTPRMPT_FLG = true;
    }
    TPrntPrmpt1->show();
    TPrntPrmpt1->raise();
    switch (activeTab()) {
    case MainTab::Edit:
        TPrntPrmpt1->TabControl1->setCurrentIndex(0);
        break;
    case MainTab::Organize:
        TPrntPrmpt1->TabControl1->setCurrentIndex(1);
        break;
    case MainTab::SlideShow:
        TPrntPrmpt1->TabControl1->setCurrentIndex(2);
        break;
    default:
        break; // the print window keeps its tab
    }
}

} // namespace lumetra
