#pragma once

// The web album panel of the Batch tab (mode "HTML"): the album's settings, and the run that turns the
// tab's file list into linked thumbnail pages off the UI thread.
//
// The tab hosts the panel, shows it only in mode HTML and calls run() from its OK button after its own
// input checks. While an album is made the panel reports progress by signals; at the end a finished album's
// first page is handed to the opener, a failed one gets a warning through the prompter.
#include "batch/WebAlbumPages.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace lumetra {

class PageOpener;
class Prompter;
class WebAlbumJob;
struct WebAlbumResult;

class WebAlbumPanel : public QWidget {
    Q_OBJECT
public:
    // rootPath: ROOTPATH, where a location without a folder goes. prompter and opener must outlive the panel.
    WebAlbumPanel(const QString& rootPath, Prompter& prompter, PageOpener& opener, QWidget* parent = nullptr);
    ~WebAlbumPanel() override;

    // What run() did.
    enum class Start {
        Started,         // the album is being made; finished() follows
        RefusedSize,     // a thumbnail box the album cannot use: warned, focus on Edit6 or Edit5
        RefusedLocation, // no page name in the location, or No to the replace question: focus to Edit4
        Busy,            // an album is being made already
        NothingToDo,     // no pictures
    };

    // Makes the album of paths (the tab's list, in order) at location (Edit4's text as typed): checks the
    // box, completes the location and asks before replacing existing pages, then starts. Nothing is
    // written unless it returns Started.
    Start run(const QStringList& paths, const QString& location);
    bool isRunning() const;
    // Stops after the thumbnails being made; no pages are written. cancelAndWait() also waits (closing).
    void cancel();
    void cancelAndWait();

    // The location dialog's choice in mode HTML: an empty title takes the chosen path.
    void takeChosenLocation(const QString& chosenPath);

    // The settings as the controls show them now.
    WebAlbumSettings settings() const;
    // The completed location of the last run (the first page), empty before one.
    QString lastLocation() const { return lastLocation_; }

    QLineEdit* Edit7 = nullptr; // title
    QLineEdit* Edit5 = nullptr; // thumbnail box height
    QLineEdit* Edit6 = nullptr; // thumbnail box width
    QCheckBox* CHKASPECTRATIO = nullptr;
    QGroupBox* RDUSE = nullptr;
    QRadioButton* RDUSE1 = nullptr; // local use
    QRadioButton* RDUSE2 = nullptr; // web use
    QComboBox* CMBCLRB = nullptr;   // page background colour
    QComboBox* CMBCLRT = nullptr;   // text colour
    QCheckBox* CHKZIP = nullptr;

signals:
    // RDUSE1 or RDUSE2 was clicked (the tab then runs its mode-HTML click).
    void useClicked();
    void started(int total);
    // done of total pictures handled; status is the status-bar text (Label3A).
    void progress(int done, int total, const QString& status);
    // The run ended; status is the status-bar text (Label3A) at the end.
    void finished(bool succeeded, const QString& status);
    // Any status-bar text (Label3A) of the run, as it changes.
    void statusChanged(const QString& status);

private:
    void finish(const WebAlbumResult& result);

    QString rootPath_;
    Prompter& prompter_;
    PageOpener& opener_;
    WebAlbumJob* job_ = nullptr;
    QString lastLocation_;
};

} // namespace lumetra
