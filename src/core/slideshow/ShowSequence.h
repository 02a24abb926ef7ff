#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace lumetra {

class ShowMusic;

// One picture record of a show, as the players read it.
struct ShowSlide {
    QString path;
    QString tranTime;   // seconds as stored: " 5", "10", empty
    QString tranEffect; // the transition that brings the picture in
};

// What a tick asks of the player.
struct ShowStep {
    bool close = false;    // close the window now; nothing else of the step applies
    QString recordPath;    // the picture record now current (for captions); empty when the show has none
    QString path;          // the picture to bring on screen; empty: what is on screen stays
    QString transition;    // the transition that brings it in; empty: switch at once
    qint64 intervalMs = 0; // the next tick comes this long after this one
};

// The run of one show, shared by the flat and the 3-D player and free of any window: which picture
// comes next and when, which music plays, and when the show ends. The players own the ticker; on each
// tick they call next() and do what the step says.
//
// Without music the show runs once through its pictures. The tick that passes the end shows the last
// picture again with its own interval and sets the close flag; the following tick closes. With music
// the pictures start again from the first while music plays, each music file playing once; once all
// music has played, the first tick that passes the end sets the close flag in the same way.
class ShowSequence {
public:
    // Added to the first picture's seconds: the flat player's fade-in, the 3-D player's start.
    static constexpr qint64 kFlatFirstExtraMs = 4000;
    static constexpr qint64 kSolidFirstExtraMs = 5000;
    // Added to every later picture's seconds: the three seconds of its transition.
    static constexpr qint64 kLaterExtraMs = 3000;
    // The first tick of a show without pictures.
    static constexpr qint64 kEmptyShowIntervalMs = 1000;
    static constexpr int kMaxSeconds = 3600;

    // Tells whether a transition name is one the player can render; others switch at once.
    using TransitionCheck = std::function<bool(const QString&)>;

    ShowSequence(ShowMusic& music, qint64 firstExtraMs, TransitionCheck knownTransition = {});

    // Reads the show's pictures (in path order) and music from the two table files, which are only
    // read, never created or changed (a missing or unreadable file gives no records), and starts the
    // first music file that plays. Returns the first picture; its transition is given, but the players
    // bring the first picture in their own way.
    ShowStep start(const QString& picturesFile, const QString& audioFile, const QString& show);
    // Uses records already read.
    ShowStep start(QList<ShowSlide> pictures, QStringList music);

    // One tick.
    ShowStep next();

    // The Exit button: the show is over.
    void requestClose() { closeFlag_ = true; }
    // Set once the end has been reached (or the Exit button pressed).
    bool closeFlag() const { return closeFlag_; }
    // Escape closes at any time; any other key, and a click, once the end has been reached.
    bool closesOnKey(int key) const;
    bool closesOnClick() const { return closeFlag_; }

    // The picture the next tick will most likely bring in, to decode ahead; empty when none.
    QString upcomingPath() const;

    const QList<ShowSlide>& pictures() const { return pictures_; }
    const QStringList& musicFiles() const { return musicFiles_; }
    // Music files started so far, the missing ones skipped over included.
    int mediaCount() const { return mediaCount_; }

    // The leading number of a time text, clamped to 0..3600; 0 when it starts with none.
    static int seconds(const QString& tranTime);
    static qint64 intervalMs(const QString& tranTime, qint64 extraMs);

    // The show's records in the table files, read only; empty when a file is missing or unreadable.
    static QList<ShowSlide> readPictures(const QString& picturesFile, const QString& show);
    static QStringList readMusic(const QString& audioFile, const QString& show);

private:
    ShowStep stepFor(qint64 extraMs) const;
    void startNextMusic();

    ShowMusic& music_;
    qint64 firstExtraMs_;
    TransitionCheck knownTransition_;
    QList<ShowSlide> pictures_;
    QStringList musicFiles_;
    int current_ = -1;       // the current picture record, -1 when there is none
    bool pastEnd_ = false;   // the last move passed the last record
    bool closeFlag_ = false; // CLOSE_FLG
    int mediaCount_ = 0;     // MEDIACOUNT
};

} // namespace lumetra
