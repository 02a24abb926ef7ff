/*
 * Turns a show's stored records into the timed steps a player carries out. start() reads both
 * tables, or takes lists already read, resets the run and gives the first step. After that, next()
 * moves the picture position, keeps the music going and decides when to close, and both build
 * their picture step in stepFor(). They share the current position, the count of music files tried
 * and the close flag, so a run needs start() before its first next(). Table errors are logged and
 * leave a shorter or empty list.
 */
#include "slideshow/ShowSequence.h"

#include "slideshow/ShowMusic.h"
#include "slideshow/ShowPicture.h"
#include "slideshow/SlideShowTables.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QFileInfo>
#include <QtDebug>

namespace lumetra {

namespace {

// Opens a show table file for reading only and positions it on the show's records in path order.
// False when there is nothing to read; a damaged file is reported and read as empty.
bool openShowRecords(Table& table, const QString& file, const QString& show) {
    // Tested before opening, so a show without a table file is an ordinary empty result and logs
    // no warning.
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        return false;
    }
    table.setFileName(file);
    try {
        table.openReadOnly();
        table.setOrdering(QStringLiteral("Name;Path"));
        table.setFilter(QStringLiteral("[Name] = ") + quotedFilterValue(show));
        // The table stays open and positioned for the caller, who must call abandon() when done;
        // after an error that has already been done here.
        return true;
    } catch (const TableError& error) {
        qWarning().noquote() << error.message();
        table.abandon();
        return false;
    }
}

} // namespace

ShowSequence::ShowSequence(ShowMusic& music, qint64 firstExtraMs, TransitionCheck knownTransition)
    : music_(music)
    , firstExtraMs_(firstExtraMs)
    , knownTransition_(std::move(knownTransition)) {}

QList<ShowSlide> ShowSequence::readPictures(const QString& picturesFile, const QString& show) {
    QList<ShowSlide> slides;
    Table table(slideShowPicturesSchema());
    if (!openShowRecords(table, picturesFile, show)) {
        return slides;
    }
    try {
        for (table.first(); !table.eof(); table.next()) {
            // The values follow the member order of ShowSlide; all three are QString, so a swapped
            // pair would still compile.
            slides.append({table.value(QStringLiteral("Path")).toString(),
                           table.value(QStringLiteral("TranTime")).toString(),
                           table.value(QStringLiteral("TranEffect")).toString()});
        }
    } catch (const TableError& error) {
        // Slides read before the error are kept, and the show runs with those.
        qWarning().noquote() << error.message();
    }
    table.abandon();
    return slides;
}

QStringList ShowSequence::readMusic(const QString& audioFile, const QString& show) {
    QStringList paths;
    Table table(slideShowAudioSchema());
    if (!openShowRecords(table, audioFile, show)) {
        return paths;
    }
    try {
        for (table.first(); !table.eof(); table.next()) {
            paths.append(table.value(QStringLiteral("Path")).toString());
        }
    } catch (const TableError& error) {
        qWarning().noquote() << error.message();
    }
    table.abandon();
    return paths;
}

int ShowSequence::seconds(const QString& tranTime) {
    qsizetype i = 0;
    while (i < tranTime.size() && tranTime[i].isSpace()) {
        ++i;
    }
    // Digits are summed with a ceiling, so that no stored text, however long, can overflow.
    bool any = false;
    // For "99999" the sum goes 9, 99, 999, then is held at 3601 for the last two digits, and the
    // return clamps it to 3600.
    qint64 value = 0;
    for (; i < tranTime.size() && tranTime[i] >= u'0' && tranTime[i] <= u'9'; ++i) {
        any = true;
        value = std::min<qint64>(value * 10 + (tranTime[i].unicode() - u'0'), kMaxSeconds + 1);
    }
    return any ? static_cast<int>(std::min<qint64>(value, kMaxSeconds)) : 0;
}

qint64 ShowSequence::intervalMs(const QString& tranTime, qint64 extraMs) {
    // Widened before multiplying. A later picture with " 5" gives 5 * 1000 + 3000 = 8000 ms.
    return static_cast<qint64>(seconds(tranTime)) * 1000 + extraMs;
}

bool ShowSequence::closesOnKey(int key) const {
    return key == Qt::Key_Escape || closeFlag_;
}

ShowStep ShowSequence::start(const QString& picturesFile, const QString& audioFile, const QString& show) {
    return start(readPictures(picturesFile, show), readMusic(audioFile, show));
}

ShowStep ShowSequence::start(QList<ShowSlide> pictures, QStringList music) {
    pictures_ = std::move(pictures);
    musicFiles_ = std::move(music);
    closeFlag_ = false;
    pastEnd_ = false;
    mediaCount_ = 0;
    current_ = pictures_.isEmpty() ? -1 : 0;
    if (!musicFiles_.isEmpty()) {
        music_.clear();
        // Relies on mediaCount_ having been reset above, as the search starts at that index.
        startNextMusic();
    }
    if (current_ < 0) {
        ShowStep step;
        step.intervalMs = kEmptyShowIntervalMs;
        return step;
    }
    return stepFor(firstExtraMs_);
}

ShowStep ShowSequence::stepFor(qint64 extraMs) const {
    ShowStep step;
    if (current_ < 0) {
        step.intervalMs = extraMs;
        return step;
    }
    const ShowSlide& slide = pictures_[current_];
    step.recordPath = slide.path;
    step.intervalMs = intervalMs(slide.tranTime, extraMs);
    // A picture that cannot be shown leaves path and transition empty but keeps its recordPath and
    // interval, so the show's timing does not change.
    if (isShowablePicture(slide.path)) {
        step.path = slide.path;
        const QString effect = slide.tranEffect.trimmed();
        // Without a check function every non-empty name is passed on.
        if (!effect.isEmpty() && (!knownTransition_ || knownTransition_(effect))) {
            step.transition = effect;
        }
    }
    return step;
}

void ShowSequence::startNextMusic() {
    // Each file plays once; one that cannot be played gives way to the next at once.
    while (mediaCount_ < musicFiles_.size()) {
        const QString path = musicFiles_[mediaCount_].trimmed();
        // Counted before play(), so a file that fails is not tried again and the loop ends with
        // the list.
        ++mediaCount_;
        music_.setFileName(path);
        if (music_.play()) {
            return;
        }
    }
}

// With three pictures and no music, start() gives the first and the ticks give the second, the
// third, the third again with the flag set, then close. An empty show gets one step of 3000 ms,
// then closes.
ShowStep ShowSequence::next() {
    ShowStep closing;
    closing.close = true;
    // A show without pictures has nothing to wait for, music or not.
    if (closeFlag_ && (!music_.isPlaying() || pictures_.isEmpty())) {
        return closing;
    }
    // The music has ended (or never started): stop it, and end a show that is over.
    const double duration = music_.duration();
    // A duration of 0 must not count as reached, or music of unknown length would stop at its
    // first tick.
    if (!music_.isPlaying() || (duration > 0 && music_.currentTime() >= duration)) {
        music_.stop();
        if (closeFlag_) {
            return closing;
        }
    }
    if (!music_.isPlaying()) {
        startNextMusic();
    }

    if (current_ + 1 < pictures_.size()) {
        ++current_;
        pastEnd_ = false;
    } else if (!pictures_.isEmpty() && music_.isPlaying()) {
        current_ = 0; // the pictures repeat while music plays
        pastEnd_ = false;
    } else {
        pastEnd_ = true; // stays on the last picture, which comes in again
    }
    ShowStep step = stepFor(kLaterExtraMs);
    if (pastEnd_) {
        // Set only after the step is built, so this step still runs for its full interval and the
        // next call closes.
        closeFlag_ = true;
    }
    return step;
}

QString ShowSequence::upcomingPath() const {
    if (pictures_.isEmpty()) {
        return {};
    }
    if (current_ + 1 < pictures_.size()) {
        return pictures_[current_ + 1].path;
    }
    // Files not yet tried count as music ahead although they may fail to play, so the answer is
    // only a forecast.
    const bool musicAhead = music_.isPlaying() || mediaCount_ < musicFiles_.size();
    return musicAhead ? pictures_.first().path : pictures_.last().path;
}

} // namespace lumetra
