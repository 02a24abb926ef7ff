#pragma once

#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QString>

#include <functional>

namespace lumetra {

// How the camera window names its snapshots and shows its capture settings.

// text with every "/", ":" and " " dropped, and ".jpg" appended.
QString MakeCameraFileName(const QString& text);

// "CAM" + when in locale's short date and long time, the time without its zone, keeping letters, digits
// and "." only: en_GB, 13/12/2025 09:45:12 gives "CAM13122025094512". The zone ("CET") and the
// direction marks or separators some locales write would otherwise land in a file name.
QString cameraSnapshotText(const QDateTime& when, const QLocale& locale = QLocale());

// The snapshot's file name for when: MakeCameraFileName(cameraSnapshotText(when, locale)).
QString cameraSnapshotName(const QDateTime& when, const QLocale& locale = QLocale());

// A frame rate as the shortest decimal that reads back to the same float: 29.97f gives "29.97" (not
// 29.9699993133545), 30 gives "30", 7.5 gives "7.5". A rate that is not a number gives "0".
QString frameRateText(float rate);

// A line of the capture-setting list: width + " x " + height + " x " + frameRateText(rate).
QString captureSettingText(int width, int height, float rate);

// The snapshot names given in this run, so that no snapshot is saved over an earlier one: a second name
// in the same second gets "-2" before the extension, the next "-3", and so on.
class SnapshotNames {
public:
    using Clock = std::function<QDateTime()>;

    // clock gives the time of each snapshot (the system's by default); locale writes it.
    explicit SnapshotNames(Clock clock = {}, QLocale locale = QLocale());

    void setClock(Clock clock);
    void setLocale(const QLocale& locale) { locale_ = locale; }

    // The name a snapshot taken now would get, without giving it away.
    QString peek() const;
    // A fresh name for now, recorded as given.
    QString take();
    // name itself when not given yet, otherwise its first free "-n" variant; recorded as given.
    QString take(const QString& name);

private:
    QString variant(const QString& name) const;

    Clock clock_;
    QLocale locale_;
    QSet<QString> given_;
};

} // namespace lumetra
