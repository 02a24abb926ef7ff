#pragma once

#include <QWidget>

class QLineEdit;
class QListWidget;
class QMenu;
class QRadioButton;

namespace lumetra {

class Session;

// The Batch tab: the list of files to work on and the settings of the chosen operation.
class BatchTab : public QWidget {
    Q_OBJECT
public:
    explicit BatchTab(Session& session, QWidget* parent = nullptr);

    // AddBatchItem: a row for the file, its small picture and its path.
    void AddBatchItem(const QString& path);

    QListWidget* ListBox11 = nullptr;
    QWidget* Panel4 = nullptr;
    QRadioButton* RDBTCOPY = nullptr;
    QRadioButton* RDUSE1 = nullptr;
    QLineEdit* Edit6 = nullptr; // web album thumbnail width
    QLineEdit* Edit5 = nullptr; // web album thumbnail height
    QMenu* PopupMenu5 = nullptr;

private:
    Session& session_;
};

} // namespace lumetra
