#pragma once

#include <QDialog>
#include <QStringList>
#include <QVariant>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace lumetra {

class AlbumStore;
class GroupStore;
class Prompter;

// TGroup1, "Group Maintenance": lists the groups and lets the user add, edit, save and delete them.
// Creating it loads the groups; groupsChanged receives the group names each time they are reloaded
// (at creation and after every Save), which is what fills the Organize tab's group chooser.
//
// The grid is read-only: a selected row becomes the current record, and its name and description
// are changed in Edit1 and Edit2, which are written into the record when Save is pressed.
class GroupWindow : public QDialog {
    Q_OBJECT
public:
    GroupWindow(GroupStore& groups, AlbumStore& albums, Prompter& prompter,
                std::function<void(const QStringList&)> groupsChanged, QWidget* parent = nullptr);

    QTableWidget* Grid1 = nullptr;
    QLineEdit* Edit1 = nullptr; // Name
    QLineEdit* Edit2 = nullptr; // Description
    QLabel* Label3 = nullptr;   // DateCreated of the current record
    QPushButton* AddBtn = nullptr;
    QPushButton* EdtBtn = nullptr;
    QPushButton* SavBtn = nullptr;
    QPushButton* DeltBtn = nullptr;

    void OpenDataFile();
    void AddBtnClick();
    void EdtBtnClick();
    void SavBtnClick();
    void DeltBtnClick();

private:
    // OpenDataFile, then makes the record with this ID current again when it is still there.
    void reload(const QVariant& keepId);
    // Refills the grid from the table and selects the current record's row.
    void fillGrid();
    // Shows the current record (or the one being appended) in the fields.
    void showCurrent();
    void rowChosen(int row);

    GroupStore& groups_;
    AlbumStore& albums_;
    Prompter& prompter_;
    std::function<void(const QStringList&)> groupsChanged_;
    bool filling_ = false;
};

} // namespace lumetra
