#pragma once

#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QString>

namespace lumetra {

// How copies name themselves on the LAN and how a receiver names what arrives.

// Every copy's profile text begins with this; others are not listed.
inline const QString LAN_PROFILE_PREFIX = QStringLiteral("PictoriaApp1");
// The profile text's number is drawn from 0 to this, inclusive.
inline constexpr int LAN_PROFILE_NUMBER_MAX = 149;

// "PictoriaApp1:" + localUser + " " + number; the number alone after the colon when localUser is
// empty or blank.
QString lanProfileText(const QString& localUser, int number);
// The same with a number drawn at random, so two copies of one user still differ.
QString lanProfileText(const QString& localUser);
// A remote profile is listed when its text begins with the prefix.
bool isListedProfile(const QString& profileText);

// The description sent with a photo: "Picture" + the peer's entry + "|" + the photo's file name.
QString photoDescription(const QString& peerEntry, const QString& pictFileName);
// The description sent with a package: "File" + album or show name + "^|^" + the peer's entry.
QString packageDescription(const QString& name, const QString& peerEntry);

// What a receiver does with a description, by its first characters.
enum class ReceivedKind {
    Ignored, // "Media" and anything not known
    Package, // "File"
    Photo,   // "Picture"
};
ReceivedKind classifyDescription(const QString& description);
// The text after "File" of a package description (name, "^|^" and the sender's entry of the receiver).
QString packageNameOf(const QString& description);

// A received photo's file name: text with everything but letters, digits, ".", "_" and "-" dropped,
// and ".jpg" appended. The text comes from a peer or a locale, so the result never holds a folder
// separator, never begins with "." and is never empty.
QString MakeReceivedName(const QString& text);

// "LAN" + date and time as locale writes them: its short date with a four-digit year and its long time
// without a time zone (the zone would add letters to the name, a two-digit year loses the century).
// Layout marks some locales put around the numbers are left out.
QString receivedPhotoText(const QDateTime& when, const QLocale& locale = QLocale());

// Names already given to received photos in this run. Two photos in one second get the same text;
// the second is given "-2" before the extension, the third "-3", and so on.
class ReceivedNames {
public:
    // name itself when not given yet, otherwise the first free "-n" variant; recorded as given.
    QString take(const QString& name);
    bool given(const QString& name) const { return given_.contains(name); }

private:
    QSet<QString> given_;
};

} // namespace lumetra
