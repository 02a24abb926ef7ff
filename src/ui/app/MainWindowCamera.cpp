// The main window's share of the camera: the capture window, made once at start, and its wiring to
// the thumbnail list, the editor and the help window.
#include "app/MainWindow.h"
#include "browser/ThumbnailsTab.h"
#include "devices/CameraWindow.h"
#include "devices/QtCameraSource.h"
#include "editor/EditTab.h"

namespace lumetra {

void MainWindow::createCameraWindow() {
    TCameraWin1 = new CameraWindow(
        session_, *dialogs_, *prompter_, [this] { return edit_.Image1; }, this);
    connect(TCameraWin1, &CameraWindow::thumbnailAdded, thumbnailsTab_, &ThumbnailsTab::AddThumbNailBitmap);
    connect(TCameraWin1, &CameraWindow::editRequested, this,
            [this](const QImage& picture, const QString& name) {
                editTab_->ChkSaveEdits();
                editTab_->openImage(picture, name); // the tab stays as it is
            });
    connect(TCameraWin1, &CameraWindow::helpRequested, this, &MainWindow::THelpBtnClick);
}

void MainWindow::CameraBtnClick() {
    finishBuilding();
    // Qt's media back end starts with the first camera source: not before the user asks for the camera.
    if (!TCameraWin1->frameSource()) {
        TCameraWin1->setFrameSource(std::make_unique<QtCameraSource>());
    }
    TCameraWin1->show();
    TCameraWin1->raise();
    TCameraWin1->activateWindow();
}

} // namespace lumetra
