#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace lumetra {

class Session;
class Table;

// TSelectFile1: in "OO" mode the user picks a photo album; the choice goes to CURR_PHOTOALBUM and
// CANCEL_FLG tells whether one was picked.
class SelectFileWindow : public QDialog {
    Q_OBJECT
public:
    SelectFileWindow(Session& session, Table& albums, QWidget* parent = nullptr);

    QListWidget* ListBox1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillAlbums();
    void select();

    Session& session_;
    Table& albums_;
};

} // namespace lumetra
