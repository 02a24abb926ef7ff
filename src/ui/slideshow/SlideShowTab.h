#pragma once

#include "slideshow/SlideShowStore.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QSplitter;
class QTreeWidget;

namespace lumetra {

class Session;

// The Slide Show tab: the settings panel and the tree of shows.
class SlideShowTab : public QWidget {
    Q_OBJECT
public:
    explicit SlideShowTab(Session& session, QWidget* parent = nullptr);

    // The settings panel's width, with its splitter on its right.
    void setSettingsWidth(int width);
    // Fills the transition list from the filter engine. Not built yet.
    void fillTransitions();
    // BuildShowTree: every show with its pictures and music.
    void BuildShowTree(const QList<ShowNode>& shows);

    QWidget* Panel1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QTreeWidget* TreeView2 = nullptr;
    QComboBox* CMBSLS = nullptr;
    QLineEdit* Edit11 = nullptr;     // name of the show being edited
    QListWidget* ListBox4 = nullptr; // transitions
    QMenu* PopupMenu2 = nullptr;

private:
    Session& session_;
};

} // namespace lumetra
