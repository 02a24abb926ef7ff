#pragma once

#include "app/FileDialogs.h"
#include "devices/CameraNames.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;
class QStatusBar;

namespace lumetra {

class FittedPicture;
class FrameSource;
class Prompter;
class Session;

// TCameraWin1, "Camera Capture Window": the live camera picture, snapshots taken into a list, saved as
// files or handed to the editor. Created once at start; the camera stays on or off while it is hidden.
class CameraWindow : public QDialog {
    Q_OBJECT
public:
    // editorPicture gives the editor's current picture (shown until the camera starts). dialogs and
    // prompter must outlive the window.
    CameraWindow(Session& session, FileDialogs& dialogs, Prompter& prompter,
                 std::function<QImage()> editorPicture, QWidget* parent = nullptr);
    ~CameraWindow() override;

    // Where the live pictures come from (the window owns it); a running source is stopped first.
    void setFrameSource(std::unique_ptr<FrameSource> source);
    FrameSource* frameSource() const { return source_.get(); }
    // The time and locale snapshots are named by (the system's unless set).
    void setClock(SnapshotNames::Clock clock) { names_.setClock(std::move(clock)); }
    void setLocale(const QLocale& locale) { names_.setLocale(locale); }

    void FormCreate();
    void FormShow();
    void StrtStpBtnClick();
    // CameraCmpnt1SampleBufferReady: the newest frame into Image1.
    void showFrame(const QImage& frame);
    void AddThmbBtnClick();
    void CMBRESChange();
    void SaveBtnClick();
    void SaveAllBtnClick();
    void SelctBtnClick();
    void HelpBtnClick();
    void AddCameraThumb(const QImage& picture, const QString& name);

    // The snapshots in list order.
    int snapshotCount() const;
    QImage snapshotPicture(int row) const;
    QString snapshotName(int row) const;
    // Frames put into Image1 since the window was made.
    quint64 framesShown() const { return framesShown_; }

    QPushButton* StrtStpBtn = nullptr;
    QPushButton* AddThmbBtn = nullptr;
    QComboBox* CMBRES = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* SaveAllBtn = nullptr;
    QPushButton* SelctBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    FittedPicture* Image1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* Label1 = nullptr;
    FileDialogRequest SaveDialog1; // what the next save dialog starts from
    QString WKTHMBNAME;            // the name of the latest snapshot or selection
    QString WKFILTER;

Q_SIGNALS:
    // A snapshot under its name, for the main thumbnail list (AddThumbNailBitmap).
    void thumbnailAdded(const QImage& picture, const QString& name);
    // Select: the main window offers to save pending edits, then opens picture in the editor under
    // name (a bare file name, saved nowhere yet), staying on its tab.
    void editRequested(const QImage& picture, const QString& name);
    // Help: FRMCAM_FLG is set; the main window shows the help window.
    void helpRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeItemWidget(const QImage& picture, const QString& name);
    // CMBRES: one line per capture format of the source, the first chosen.
    void fillCaptureSettings();
    bool startCamera();
    void stopCamera();
    void cameraFailed(const QString& message);
    void showStartCaption(bool running);
    int jpegQuality(const QString& path) const;

    Session& session_;
    FileDialogs& dialogs_;
    Prompter& prompter_;
    std::function<QImage()> editorPicture_;
    std::unique_ptr<FrameSource> source_;
    SnapshotNames names_;
    quint64 framesShown_ = 0;
};

} // namespace lumetra
