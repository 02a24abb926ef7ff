#pragma once

#include "organizer/AlbumStore.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QSlider;
class QToolBar;
class QTreeWidget;

namespace lumetra {

class Session;

// The MultiMedia tab: the player's view, the play lists and the player's toolbar.
class MediaTab : public QWidget {
    Q_OBJECT
public:
    explicit MediaTab(Session& session, QWidget* parent = nullptr);

    // Shows the album picture instead of the video view while an album is shown with music.
    void showAlbumPicture(bool albumPlaying);
    // The play-list tree: video and music lists with their files.
    void fillPlayLists(const QList<AlbumNode>& lists);
    // Fills the transition list and prepares the album show. Not built yet.
    void fillTransitions();
    void prepareAlbumShow() {}
    // The position slider, kept in step with the player every second.
    void updatePosition();

    QWidget* MediaPlayerControl2 = nullptr;
    QLabel* Image11 = nullptr;
    QTreeWidget* TreeView3 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QListWidget* ListBox12 = nullptr; // transitions of the album show
    QComboBox* CMBTIME2 = nullptr;
    QComboBox* CMBALBUMS = nullptr;
    QSlider* TrackBar2 = nullptr; // position

private:
    Session& session_;
};

} // namespace lumetra
