/*
 * Sorts web addresses by the scheme and the file extension of their path, and keeps the user's
 * address list as a text file. The picture and media checks both go through addressExtension,
 * which cuts the extension from the last path segment; neither looks at the scheme, so a caller
 * that needs http or https must ask isWebAddress too. AddressListFile reads from the data folder
 * or the installed copy but writes only to the data folder, so the first write decides what later
 * reads see.
 */
#include "sharing/WebAddresses.h"

#include "files/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <array>

namespace lumetra {

namespace {

// Entries need the dot and lower case, because listed() compares exactly with what
// addressExtension returns.
const std::array<QLatin1String, 11> kPictureExtensions = {
    QLatin1String(".jpg"), QLatin1String(".jpe"),  QLatin1String(".jpeg"), QLatin1String(".jp2"),
    QLatin1String(".j2k"), QLatin1String(".tif"),  QLatin1String(".gif"),  QLatin1String(".tiff"),
    QLatin1String(".bmp"), QLatin1String(".icns"), QLatin1String(".wmf")};

const std::array<QLatin1String, 7> kMediaExtensions = {
    QLatin1String(".mpg"), QLatin1String(".mp3"), QLatin1String(".mp4"), QLatin1String(".flv"),
    QLatin1String(".wmv"), QLatin1String(".wma"), QLatin1String(".wav")};

template <size_t N>
bool listed(const std::array<QLatin1String, N>& list, const QString& extension) {
    for (const QLatin1String& entry : list) {
        if (extension == entry) {
            return true;
        }
    }
    return false;
}

QString lastSegment(const QString& address) {
    const QString path = QUrl(address.trimmed()).path();
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

// Only the last dot counts: "a.tar.GZ" gives ".gz".
QString addressExtension(const QString& address) {
    const QString name = lastSegment(address);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

bool isWebAddress(const QString& address) {
    const QString scheme = QUrl(address.trimmed()).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isPictureAddress(const QString& address) {
    return listed(kPictureExtensions, addressExtension(address));
}

bool isMediaAddress(const QString& address) {
    return listed(kMediaExtensions, addressExtension(address));
}

QString addressFileName(const QString& address) {
    return lastSegment(address);
}

bool FindAddress(const QStringList& addresses, const QString& address) {
    return addresses.contains(address, Qt::CaseInsensitive);
}

QString AddressListFile::dataFile() const {
    return paths_.dataPath(QStringLiteral("PictList.ini"));
}

QString AddressListFile::installedFile() const {
    return paths_.macAppPath + QStringLiteral("PictList.ini");
}

QStringList AddressListFile::read() const {
    // The list the user changed wins over the shipped one, or added addresses would vanish.
    QFile file(QFileInfo::exists(dataFile()) ? dataFile() : installedFile());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray bytes = file.read(kMaxBytes);
    // With no line break in the part read, lastIndexOf gives -1 and the list becomes empty.
    if (!file.atEnd()) {
        // Cut at the last whole line rather than keep half an address.
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
    }
    QStringList addresses;
    // Trimming also drops the "\r" of CRLF files, and the empty piece after the final line break
    // is skipped below.
    for (const QByteArray& line : bytes.split('\n')) {
        const QString address = QString::fromUtf8(line).trimmed();
        if (!address.isEmpty()) {
            addresses.append(address);
        }
    }
    return addresses;
}

void AddressListFile::write(const QStringList& addresses) const {
    QByteArray bytes;
    for (const QString& address : addresses) {
        // An address is one line: a line break inside one would split it in two on the next read.
        bytes += address.simplified().toUtf8() + '\n';
    }
    writeFileSafely(dataFile(), bytes);
}

} // namespace lumetra
