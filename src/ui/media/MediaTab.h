#pragma once

#include "filters/Filter.h"
#include "organizer/AlbumStore.h"
#include "organizer/AlbumTreeItem.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPropertyAnimation;
class QPushButton;
class QSlider;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace lumetra {

class EntryPictures;
class MediaPlayer;
class MediaView;
class Prompter;
class Session;

// What the MultiMedia tab needs from the rest of the window.
struct MediaServices {
    AlbumStore* albums = nullptr;
    Prompter* prompter = nullptr;
    std::function<void()> activate;                          // makes the MultiMedia tab the active one
    std::function<void(const QString& item)> showCaption;    // window title and status label
    std::function<void(const QString& item)> showTitle;      // window title only
    std::function<void(int milliseconds)> setTimer2Interval; // the window's Timer2
    std::function<void(const QString& code)> addToAlbum;     // AddToAlbum with the organizer's choices
    std::function<void()> rebuildTrees;                      // BuildAlbumTrees
    std::function<void(const QImage& picture)> copyToEditor; // into the editor's Image1
};

// The MultiMedia tab: the player with its view, transport and sliders, the video and music play lists,
// and the album show that runs a photo album's pictures, with transitions, while a list plays.
//
// The tab owns its player. Files are opened on the UI thread (a quick probe); decoding and sound run on
// the player's own threads. The end of a file is noticed only by Timer2Timer, which the window's Timer2
// calls; the window's Timer1 calls updatePosition every second while the tab is active.
class MediaTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int MEDIA_MAX = 193; // longest play list
    // TrackBar11 runs from 0 (top, full volume) to this (bottom, silent).
    static constexpr int VOLUME_STEPS = 100;

    MediaTab(Session& session, MediaServices services, QWidget* parent = nullptr);
    ~MediaTab() override;

    // The play-list tree: video and music lists with their files; list icon pictures come from pictures.
    void fillPlayLists(const QList<AlbumNode>& lists, EntryPictures& pictures);
    // Fills the transition list and chooses its first entry.
    void fillTransitions();
    // The tab became the active one: the album picture while an album show runs, else the video.
    void tabShown();
    // Timer1's part: the position slider follows the player.
    void updatePosition();
    // The window closes: a playing file is paused and closed.
    void closePlayer();

    // Plays path; a play list that was running goes on with its next entry at the end. False, after
    // telling the user, when the file cannot be played.
    bool PlayMediaFile(const QString& path);
    // Plays path alone: a running play list ends.
    bool playFile(const QString& path);
    // Plays a web address alone (http or https). Opening waits on the network, so it runs aside:
    // the tab shows at once and play starts when the address answers; a failure is told to the user.
    void playAddress(const QString& address);
    // The toolbar's Open: one file is played, several become the play list.
    void openFiles(const QStringList& files);
    void LoadPlayList();
    void NextAlbumPicture();
    void RenderAlbumTransition();

    void TreeView3Click();
    void TreeView3DblClick();
    void PlayBtnClick();
    void StopBtnClick();
    void StepFrwdBtnClick();
    void SlowBtnClick();
    void FastBtnClick();
    void CaptureBtnClick();
    void TrackBar10Change();
    void TrackBar11Change();
    void TrackBar12Change();
    void CMBTIME2Change();
    void ListBox12Click();
    void ShowAlbumBtnClick();
    void Timer2Timer();
    // The toolbar's Save, Favorite and Delete on this tab.
    void SaveBtnClick();
    void FavoriteBtnClick();
    void DeleteBtnClick();

    MediaPlayer* MediaPlayer2 = nullptr;
    MediaView* MediaPlayerControl2 = nullptr;
    MediaView* Image11 = nullptr; // album pictures and captured frames, in place of the video
    QTreeWidget* TreeView3 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QPushButton* PlayBtn = nullptr;
    QPushButton* StopBtn = nullptr;
    QPushButton* StepFrwdBtn = nullptr;
    QPushButton* SlowBtn = nullptr;
    QPushButton* FastBtn = nullptr;
    QPushButton* CaptureBtn = nullptr;
    QCheckBox* CHKLOOP = nullptr;
    QSlider* TrackBar10 = nullptr; // position: playing time in seconds
    QSlider* TrackBar11 = nullptr; // volume, see VOLUME_STEPS
    QSlider* TrackBar12 = nullptr; // progress of the album transition, 0 to 100, never shown
    QComboBox* CMBALBUMS = nullptr;
    QComboBox* CMBTIME2 = nullptr;
    QListWidget* ListBox12 = nullptr; // transitions of the album show
    QPushButton* ShowAlbumBtn = nullptr;
    QPropertyAnimation* TransitionAni2 = nullptr; // drives TrackBar12 through one transition

    QStringList MEDIA_ARR;       // the play list, first entry first
    int MPLAY_CTN = 0;           // index of the entry playing
    bool PLYLSTLOOP_FLG = false; // the last entry has been started
    bool PLAY_MLIST_FLG = false; // album pictures accompany the list
    bool PLAY_VLIST_FLG = false;
    QString CURR_ALBUM;               // album of the show
    QString CURRTRAN;                 // transition of the show
    QString CURRTIME;                 // chosen picture time, as text
    int CURRTIME2 = 0;                // chosen picture time, in seconds
    std::optional<Filter> TranFilter; // the show's transition with its settings
    QImage Image8;                    // outgoing album picture
    QImage Image9;                    // incoming album picture

private:
    // Closes what is open and opens path, at normal speed; false after telling the user.
    bool openMovie(const QString& path);
    void startFile(const QString& path);
    void startAddress(const QString& address);
    // The file has reached 99.5 percent of its length (or nothing could be opened).
    bool reachedEnd() const;
    void setSpeed(const QString& videoFilter, const QString& audioFilter);
    // TrackBar10's range and value from the player, without seeking.
    void showPosition(bool range);
    QImage loadAlbumPicture(const QString& path) const;
    QTreeWidgetItem* selectedItem() const;
    static int leadingSeconds(const QString& timeItem);

    Session& session_;
    MediaServices services_;
    // TrackBar10's tag: 1 while the program moves the slider itself, which must not seek.
    int trackBar10Tag_ = 0;
    bool inTimer2_ = false;
    QString image9Path_;     // the album picture Image9 was read from
    QSize canvas_{640, 480}; // the size every picture of the album show is fitted into
};

} // namespace lumetra
