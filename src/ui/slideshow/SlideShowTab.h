#pragma once

#include "filetypes/FileTypes.h"
#include "slideshow/ShowPlaySettings.h"
#include "slideshow/SlideShowStore.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace lumetra {

class EntryPictures;
class Prompter;
class Session;
class ShowPreview;
class ShowTreeItem;

// What the Slide Show tab needs from the rest of the window.
struct SlideShowServices {
    SlideShowStore* shows = nullptr;
    Prompter* prompter = nullptr;
    EntryPictures* pictures = nullptr;                         // the tree's picture icons
    std::function<void()> fillShowLists;                       // FillShowLists: every list of show names
    std::function<void(const QString& path)> editPicture;      // into the editor, which becomes active
    std::function<void(const QString& path)> playMedia;        // on the MultiMedia tab
    std::function<void()> stopMedia;                           // stops what the MultiMedia tab plays
    std::function<void(const QString& item)> showCaption;      // window title and status label
    std::function<void(const QString& item)> showTitle;        // window title only
    std::function<void()> enableOpen;                          // the toolbar's Open
    std::function<QColor(const QColor& current)> chooseColour; // invalid when the user cancels
};

// The Slide Show tab: the settings panel where shows are chosen or created and their pictures' times
// and transitions, window size, colours, frames and display are set, and the tree of shows with their
// pictures and music. Run hands the settings to a player through runShowRequested.
class SlideShowTab : public QWidget {
    Q_OBJECT
public:
    SlideShowTab(Session& session, SlideShowServices services, QWidget* parent = nullptr);

    // The settings panel's width, with its splitter on its right.
    void setSettingsWidth(int width);
    // Fills the transition list from the filter engine and chooses its first entry.
    void fillTransitions();
    // BuildShowTree: the shows of the header filter with their pictures and music, from the store or
    // as given.
    void BuildShowTree();
    void BuildShowTree(const QList<ShowNode>& shows);

    // The settings as they stand on the panel, and back.
    ShowHeader currentHeader() const;
    void showHeader(const ShowHeader& header);
    ShowPlaySettings playSettings() const;
    // The chosen time item, a typed time made into one (" 7 Seconds"); the last good one while the
    // typed text is no number.
    QString timeItem() const;
    QString transition() const;

    void CMBSLSChange();
    void SSNewBtnClick();
    void TreeView2Click();
    void TreeView2DblClick();
    void ListBox4DblClick();
    void CMBTIMEClick();
    // A typed time is checked when the user leaves it or presses Enter.
    void CMBTIMEEdited();
    void ShowFrameOptions();
    void ColorPicker1Click();
    void SSRunBtnClick();
    void SSStopBtnClick();
    void MenuItem1Click(); // "Delete File from Show"
    void MenuItem2Click(); // "Delete All"
    void SortShowPictures(const QString& field);
    // The toolbar's Open, Save and Delete on this tab.
    void addFiles(const QStringList& files);
    void SaveBtnClick();
    void DeleteBtnClick();

    QWidget* Panel1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QTreeWidget* TreeView2 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QComboBox* CMBSLS = nullptr;
    QLabel* Label37 = nullptr;
    QLineEdit* Edit11 = nullptr; // name of the show being created or edited
    QLabel* Label38 = nullptr;
    QLineEdit* Edit12 = nullptr; // description
    QPushButton* SSNewBtn = nullptr;
    QPushButton* SSSaveBtn = nullptr;
    QPushButton* SSRunBtn = nullptr;
    QPushButton* SSStopBtn = nullptr;
    QComboBox* CMBTIME = nullptr;
    QLabel* Label1 = nullptr;        // the time chooser's caption
    QListWidget* ListBox4 = nullptr; // transitions
    QCheckBox* CHKSTRETCH = nullptr;
    QGroupBox* GRPSLIDE = nullptr;
    QRadioButton* RD2D = nullptr;
    QRadioButton* RDCUBE = nullptr;
    QRadioButton* RDSPHERE = nullptr;
    QRadioButton* RDTRIANGLE = nullptr; // the cone
    QRadioButton* RDCYLNDR = nullptr;
    QGroupBox* GRPSSSIZE = nullptr;
    QRadioButton* RDSSSIZE0 = nullptr;
    QRadioButton* RDSSSIZE1 = nullptr;
    QRadioButton* RDSSSIZE2 = nullptr;
    QRadioButton* RDSSSIZE3 = nullptr;
    QGroupBox* GRPFRAME = nullptr;
    QRadioButton* RDFRAME1 = nullptr; // the picker sets the background
    QRadioButton* RDFRAME2 = nullptr; // ... the inner frame
    QRadioButton* RDFRAME3 = nullptr; // ... the outer frame
    QToolButton* ColorPicker1 = nullptr;
    QSpinBox* SSINNSPINF = nullptr; // inner frame width
    QSpinBox* SSOUTSPINF = nullptr; // outer frame width
    QLabel* Label40 = nullptr;
    ShowPreview* Image4 = nullptr;

    // A picture or music file of the tree is selected: Save writes the time and transition into it.
    bool SAVESSPICT_FLG = false;
    quint32 BACKGRND_CLR = 0xFF000000;
    quint32 INNERFRAM_CLR = 0xFF8A2BE2;
    quint32 OUTERFRAM_CLR = 0xFF2E8B57;
    QColor pickerColour() const { return pickerColour_; }
    void setPickerColour(const QColor& colour);

Q_SIGNALS:
    // Run with a show selected: the player to start and what it plays.
    void runShowRequested(const ShowPlaySettings& settings);

private:
    void buildControls();
    void buildMenu();
    void layOut();
    void connectControls();

    ShowTreeItem* selectedItem() const;
    // Runs work; a table or disk failure is told to the user. False when it failed.
    template <typename Work>
    bool guarded(Work&& work);
    void setCurrentShow(const QString& name);
    void chooseInShowList(const QString& name);
    void refreshShowLists();
    void chooseTime(const QString& tranTime);
    // The rows of the picture record of (show, path) show it as it now stands.
    void refreshPictureLabels(const QString& show, const QString& path);
    void removeItem(ShowTreeItem* item);
    void showFrameColours();

    Session& session_;
    SlideShowServices services_;
    FileTypes types_; // every picture and media type, whatever the thumbnail filter
    QColor pickerColour_ = QColor(0xD8, 0xBF, 0xD8);
    QString lastTimeItem_; // the time item chosen or typed last that was a number
};

} // namespace lumetra
