#pragma once

#include "app/FileDialogs.h"
#include "sharing/LanNames.h"

#include <QDialog>
#include <QImage>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSplitter;
class QStatusBar;

namespace lumetra {

class FittedPicture;
class Prompter;
class Session;

// TTetherWin1, "Photos Sent from another Computer or Device": the photos received over the LAN in this
// run, the last one large, all of them in a list to look at, open in the editor or save. Created at
// start and shown on the first received photo; it keeps the photos until the program ends.
class ReceivedPhotosWindow : public QDialog {
    Q_OBJECT
public:
    // dialogs and prompter must outlive the window.
    ReceivedPhotosWindow(Session& session, FileDialogs& dialogs, Prompter& prompter,
                         QWidget* parent = nullptr);

    // A photo arrived: shows the window, the photo in Image1, and adds it (AddThmbBtnClick).
    void showReceivedPhoto(const QImage& picture);

    void FormCreate();
    void FormShow();
    // Names the picture of Image1 and adds it to the thumbnails and to this window's list.
    void AddThmbBtnClick();
    void AddReceivedThumb(const QImage& picture, const QString& name);
    void ListBox1Click();
    void ListBox1DblClick();
    void SelctBtnClick();
    void SaveBtnClick();
    void SaveAllBtnClick();
    void HelpBtnClick();

    // A fresh received name for now: MakeReceivedName("LAN" + date and time), unique in this run.
    QString newReceivedName();

    // The received photos in list order.
    int receivedCount() const;
    QImage receivedPicture(int row) const;
    QString receivedName(int row) const;

    QPushButton* HelpBtn = nullptr;
    QPushButton* SelctBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* SaveAllBtn = nullptr;
    QPushButton* AddThmbBtn = nullptr;
    FittedPicture* Image1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* Label1 = nullptr;
    FileDialogRequest SaveDialog1; // what the next save dialog starts from
    QString WKFILTER;

Q_SIGNALS:
    // A received photo under its name, for the main thumbnail list (AddThumbNailBitmap).
    void thumbnailAdded(const QImage& picture, const QString& name);
    // Select: the main window offers to save pending edits, then opens picture in the editor under name
    // (a bare file name, not saved anywhere yet).
    void editRequested(const QImage& picture, const QString& name);
    // Help: FRMTETH_FLG is set; the main window shows the help window.
    void helpRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeItemWidget(const QImage& picture, const QString& name);
    void markSelection();
    // Saves every picture into folder; the user confirmed replacing the names in replace.
    QString saveFolder() const;

    Session& session_;
    FileDialogs& dialogs_;
    Prompter& prompter_;
    ReceivedNames names_;
    QString lastFolder_; // where the last save went; the next dialog starts there
};

} // namespace lumetra
