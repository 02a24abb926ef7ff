#pragma once

#include "batch/BatchAdjustments.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;

namespace lumetra {

class EntryPictures;

class BatchRunner;
class FileDialogs;
class MailComposer;
class PageOpener;
class Prompter;
class WebAlbumPanel;
class Session;
struct ItemResult;

// What the Batch tab needs from the rest of the program.
struct BatchServices {
    Prompter* prompter = nullptr;
    FileDialogs* dialogs = nullptr;
    // Makes the rows' small pictures off the UI thread; without it the rows show none.
    EntryPictures* pictures = nullptr;
    // Opens the file in the editor (after the editor's pending changes are settled) and shows it.
    std::function<void(const QString& path)> openInEditor;
    // Puts the picture into the editor's working picture, after its pending changes are settled.
    std::function<void(const QImage& picture)> copyToEditor;
};

// The Batch tab: a list of picture files and one operation to run over them (copy, move or rename,
// optionally adjusted; send; adjust; a sheet of twelve; a web album).
//
// Runs go to worker threads; while one runs the tab shows "n of N" with the file and a Cancel
// button and takes no new input. Closing the tab cancels a run and waits for it.
class BatchTab : public QWidget {
    Q_OBJECT
public:
    BatchTab(Session& session, BatchServices services, QWidget* parent = nullptr);
    ~BatchTab() override;

    // The Open button's files: a row for each, then the first is previewed and the sliders reset.
    void addFiles(const QStringList& paths);
    // AddBatchItem: a row for the file, its small picture and its path.
    void AddBatchItem(const QString& path);
    // ResetBatchAdjust: the sliders back to their start values.
    void ResetBatchAdjust();
    // MenuItem21Click ("Delete", also the toolbar's Delete) and MenuItem22Click ("Delete All").
    void MenuItem21Click();
    void MenuItem22Click();

    // CheckBatchInput: whether the list and location allow a run; otherwise the message is shown and
    // the focus goes to the control to fix.
    bool CheckBatchInput();
    void BTOKBtnClick();
    // LayoutBatchPanel: the panel's controls placed from its current size (also run when Splitter6
    // moves).
    void LayoutBatchPanel();
    void Edit4DblClick();
    bool isRunning() const;
    void cancelRun();

    // Where "Send" hands its files; the tab does not own it. By default mail is said to be not set up.
    void setMailComposer(MailComposer* composer);
    // Where a finished web album's first page is shown; by default the desktop's handler.
    void setPageOpener(PageOpener* opener);

    // Image5 and Image10: the previewed (working) picture and the base of the adjustment previews.
    const QImage& image5() const { return image5_; }
    const QImage& image10() const { return image10_; }
    // The list's paths in order.
    QStringList paths() const;

    QListWidget* ListBox11 = nullptr;
    QMenu* PopupMenu5 = nullptr;
    QWidget* Panel4 = nullptr; // the settings beside the list
    QGroupBox* RDBTMODE = nullptr;
    QRadioButton* RDBTCOPY = nullptr;
    QRadioButton* RDBTMOVE = nullptr;
    QRadioButton* RDBTRENAME = nullptr;
    QRadioButton* RDBTSEND = nullptr;
    QRadioButton* RDBTEDIT = nullptr;
    QRadioButton* RDBTHTML = nullptr;
    QRadioButton* RDBImport = nullptr;
    QRadioButton* RDBExport = nullptr;
    QRadioButton* RDBMERG = nullptr;
    QWidget* Panel6 = nullptr; // adjustments
    QSlider* TrackBar6 = nullptr;
    QSlider* TrackBar7 = nullptr;
    QSlider* TrackBar8 = nullptr;
    QSlider* TrackBar9 = nullptr;
    QCheckBox* CHKBRIGHT = nullptr;
    QCheckBox* CHKCONTRAST = nullptr;
    QCheckBox* CHKHUE = nullptr;
    QCheckBox* CHKBLUR = nullptr;
    WebAlbumPanel* Panel7 = nullptr; // web album settings
    QLabel* Image5 = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* Edit4 = nullptr; // where the files go
    QPushButton* BTOKBtn = nullptr;
    QLabel* progressLabel = nullptr; // "n of N: file", then the summary
    QPushButton* cancelButton = nullptr;

    // The slider values in their own units (brightness -1..1, contrast 0..2, hue -1..1, blur 0.01..10).
    double sliderValue(const QSlider* slider) const;
    void setSliderValue(QSlider* slider, double value);
    // The checked adjustments with their slider values.
    BatchAdjustments checkedAdjustments() const;

Q_SIGNALS:
    // A run started or ended (the window locks its Open and Delete buttons meanwhile).
    void runningChanged(bool running);
    // Text for the status bar (the web album's steps).
    void statusChanged(const QString& status);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    QWidget* buildAdjustPanel();
    void modeClicked(const QString& mode);
    void ListBox11Click();
    void ListBox11DblClick();
    void Image5DblClick();
    void loadPreview(const QString& path);
    void showImage5();
    void sliderChanged(QSlider* slider);
    void applyBoxChanged();
    bool checkFail(const QString& text, QWidget* focus);

    // The runs (BatchTabRun.cpp).
    void runTransfer();
    void runSend();
    void runMerge();
    void runWebAlbum();
    void startRun(const QString& verb, const QStringList& sources, int count, int threads,
                  std::function<ItemResult(int)> work, std::function<void(QList<ItemResult>&)> finish,
                  std::function<void(const QList<ItemResult>&, bool)> done);
    void setLocked(bool locked);
    int askConflict(const QString& question);

    Session& session_;
    BatchServices services_;
    MailComposer* mail_ = nullptr;
    std::unique_ptr<MailComposer> noMail_;
    std::unique_ptr<PageOpener> shellOpener_;
    std::unique_ptr<PageOpener> opener_; // hands pages to pageOpener_
    PageOpener* pageOpener_ = nullptr;
    std::unique_ptr<BatchRunner> runner_;
    std::function<void(const QList<ItemResult>&, bool)> onFinished_; // the end of the current run
    QImage image5_;
    QImage image10_;
    bool stretched_ = false;
    bool resetting_ = false;
};

} // namespace lumetra
