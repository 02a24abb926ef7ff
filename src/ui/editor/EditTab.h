#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QMenu;
class QScrollArea;
class QSlider;
class QSplitter;
class QTabWidget;

namespace lumetra {

class Session;

// The Edit tab: the tool tabs on the left (Edit, Draw, Shapes, Text, Merge) and the picture.
class EditTab : public QWidget {
    Q_OBJECT
public:
    explicit EditTab(Session& session, QWidget* parent = nullptr);

    bool editSubTabActive() const;
    // Fills the filter category list from the filter engine. Not built yet: the list stays empty.
    void fillFilterCategories() {}
    // Loads the last picture into the editor at start. Not built yet.
    void reopenLastPicture() {}
    // ChkSaveEdits: asks once whether to save an edited picture. Not built yet: nothing is edited.
    void ChkSaveEdits() {}
    void showEditSubTab();
    // The picture's height, kept in the options.
    int imageHeight() const;
    void setImageHeight(int height);

    QTabWidget* TabControl2 = nullptr;
    QWidget* TabItem6 = nullptr; // the "Edit" sub-tab
    QSplitter* Splitter4 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QLabel* Image1 = nullptr;
    QListWidget* ListBox1 = nullptr; // filter categories
    QSlider* TrackBar1 = nullptr;    // rotation
    QMenu* PopupMenu4 = nullptr;

Q_SIGNALS:
    void subTabChanged();

private:
    void TabControl2Change();

    Session& session_;
};

} // namespace lumetra
