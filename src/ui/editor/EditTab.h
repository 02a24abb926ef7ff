#pragma once

#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollArea;
class QSlider;
class QSplitter;
class QTabWidget;

namespace lumetra {

class DrawPanel;
class EditSession;
class FileDialogs;
class FiltersPanel;
class PictureView;
class Prompter;
class Session;
class MergePanel;
class ShapesPanel;
class TextPanel;

// The Edit tab: the tool tabs (Edit, Draw, Shapes, Text, Merge) and the picture being edited. The
// Edit sub-tab holds rotate, flip and resize and the filter lists.
class EditTab : public QWidget {
    Q_OBJECT
public:
    // confirm asks a question through the confirmation window.
    EditTab(Session& session, EditSession& edit, Prompter& prompter, FileDialogs& dialogs,
            std::function<bool(const QString&)> confirm, QWidget* parent = nullptr);

    bool editSubTabActive() const;
    void showEditSubTab();
    int imageHeight() const;
    void setImageHeight(int height);

    // Fills the filter category list.
    void fillFilterCategories();
    // Puts the file at path into the editor (Image3: comparison, or the same picture) and starts its
    // session. Returns false after telling the user when it cannot be read.
    bool openPicture(const QString& path, const QString& comparison = QString());
    // Puts a picture that exists only in memory into the editor under path. Image3 holds the picture at
    // HLDPATH when there is one (Held), or the given picture itself (Same).
    enum class Comparison { Held, Same };
    void openImage(const QImage& picture, const QString& path, Comparison comparison = Comparison::Held);
    // Previous and Next: shows a picture of the history without making it the current one.
    void showViewed(const QString& path);
    // Image1DragDrop: a file dropped on the picture is loaded into it.
    void Image1DragDrop(const QString& path);
    // Loads the last picture at start, when it still exists.
    void reopenLastPicture();
    // ChkSaveEdits: asks once whether to save an edited picture.
    void ChkSaveEdits();
    void UndoBtnClick();
    void SaveBtnClick();
    // Shows Image1's picture again after an edit.
    void showPicture();
    // Step 6 of loading: the picture's place in the scroll box.
    void placeImage1();

    // The window's share of the tool panel's layout: Layout1 takes half the tool tab's height.
    void layoutToolPanel();

    void RotateBtnClick();
    void TrackBar1Change();
    void FlipBtnClick();
    void ResizeBtnClick();
    void MoveBtnClick();

    QTabWidget* TabControl2 = nullptr;
    QWidget* TabItem6 = nullptr; // the "Edit" sub-tab
    QWidget* Panel10 = nullptr;
    QPushButton* SendBtn = nullptr;
    QPushButton* FlipBtn = nullptr;
    QPushButton* RotateBtn = nullptr;
    QPushButton* ResizeBtn = nullptr;
    QPushButton* MoveBtn = nullptr;
    QSlider* TrackBar1 = nullptr; // rotation, 0 to 360
    QLabel* Label26 = nullptr;
    QCheckBox* Switch1 = nullptr; // flip top to bottom when on
    QLineEdit* RSzeHBtn = nullptr;
    QLineEdit* RSzeWBtn = nullptr;
    QCheckBox* CHKASPK = nullptr;
    FiltersPanel* filters = nullptr;
    DrawPanel* draw = nullptr;     // the Draw sub-tab
    TextPanel* text = nullptr;     // the Text sub-tab
    ShapesPanel* shapes = nullptr; // the Shapes sub-tab
    MergePanel* merge = nullptr;   // the Merge sub-tab
    QSplitter* Splitter4 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    PictureView* Image1 = nullptr;
    QMenu* PopupMenu4 = nullptr;

Q_SIGNALS:
    void subTabChanged();
    // The status bar shows this path.
    void pathShown(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildEditSubTab();
    void buildMenu();
    void TabControl2Change();
    void RSzeHBtnChangeTracking();
    void RSzeWBtnChange();
    void showResizeFields(bool shown);
    // Splitter4MouseDown, Splitter5MouseDown and their mouse-ups: MOUSEDOWNSPLT_FLG while a splitter
    // handle is held.
    bool splitterMouse(QObject* watched, QEvent* event);

    Session& session_;
    EditSession& edit_;
    Prompter& prompter_;
    FileDialogs& dialogs_;
    std::function<bool(const QString&)> confirm_;
    bool panelOnLeft_ = true;
};

} // namespace lumetra
