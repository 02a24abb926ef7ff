#pragma once

#include "devices/PrintJob.h"

#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QPointer>

#include <functional>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabWidget;

namespace lumetra {

class FileDialogs;
class Prompter;

// What the print window needs from the rest of the program.
struct PrintServices {
    Prompter* prompter = nullptr;
    FileDialogs* dialogs = nullptr;
    std::function<QStringList()> albumNames; // the photo albums of the album table
    std::function<QStringList()> showNames;  // the slide shows of the header table
    std::function<QString()> currentPath;    // CURRENT_PATH: the picture the Pictures tab prints
    std::function<QString()> pathLabel;      // the text of the status bar's path label Label3A
    QString albumFile;                       // the album table's file
    QString showPicturesFile;                // the slide-show pictures table's file
    QString showAudioFile;                   // and its music table's file
    std::function<void()> showHelp;          // help on printing
    // Whether a printer is set up; without one the pages go to a PDF file the user names. By default
    // the system's printer list is asked.
    std::function<bool()> printerAvailable;
    std::function<QDateTime()> now; // the header's date and time; by default the clock
};

// TPrntPrmpt1, "Print Pictures, Favorites, and Slide Show Selections": the current picture placed as
// in a small preview, an album's pictures as a list, or a slide show's files as a list.
class PrintWindow : public QDialog {
    Q_OBJECT
public:
    explicit PrintWindow(PrintServices services, QWidget* parent = nullptr);
    ~PrintWindow() override;

    void FitPrintPreview();
    void OKBtnClick();
    void PrintPicture();
    void PrintFavoritesList();
    void PrintSlideShowList();

    // The run under way or last ended; null before the first.
    PrintJob* job() const { return job_; }
    // The preview's picture as decoded for showing (null until it has been read).
    const QImage& previewPicture() const { return preview_; }

    QTabWidget* TabControl1 = nullptr;
    QWidget* TabItem1 = nullptr;
    QWidget* TabItem2 = nullptr;
    QWidget* TabItem3 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label7 = nullptr; // the title above the preview
    QLabel* Image1 = nullptr; // the preview
    QLabel* Label9 = nullptr; // the description below it
    QScrollBar* HScrollBar = nullptr;
    QScrollBar* VScrollBar = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RDSIZE = nullptr;
    QRadioButton* RDPOS = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QComboBox* CMBALBUMS = nullptr;
    QComboBox* CMBSLS = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    int WKWIDTH = 0;  // length of HScrollBar when the window was shown
    int WKHEIGHT = 0; // and of VScrollBar
    bool SKIP_FLG = false;
    QString CURRENT_SLIDESHOW;

Q_SIGNALS:
    // A print run has ended (its messages shown).
    void printFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildPicturesTab();
    QWidget* buildFavoritesTab();
    QWidget* buildSlideShowTab();
    void FormShow();
    void FormResize();
    void HScrollBarChange(int value);
    void VScrollBarChange(int value);
    void placeDescription();
    void loadPreview();
    bool sizeMode() const;
    void run(PrintDocument document);
    void jobEnded();

    PrintServices services_;
    QList<QLabel*> tabTexts_; // the texts of the list tabs, as wide as the window allows
    QSize pictureSize_;       // the preview picture's own size
    QImage preview_;
    quint64 previewRequest_ = 0;
    QPointer<PrintJob> job_;
};

} // namespace lumetra
