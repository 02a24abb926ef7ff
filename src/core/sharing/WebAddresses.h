#pragma once

#include "app/AppPaths.h"

#include <QString>
#include <QStringList>

namespace lumetra {

// The extension of a web address, in lower case with its ".", taken from the address's path: the
// query and fragment ("…/a.jpg?s=1") do not count. Empty when the last path segment has none.
QString addressExtension(const QString& address);

// An http or https address (the only kinds the program fetches or plays from the network).
bool isWebAddress(const QString& address);

// Addresses whose pictures are fetched onto the cube.
bool isPictureAddress(const QString& address);
// Addresses the media player opens.
bool isMediaAddress(const QString& address);

// The name a fetched picture is edited under: the last segment of the address's path.
QString addressFileName(const QString& address);

// FindAddress: whether addresses holds address, without regard to case.
bool FindAddress(const QStringList& addresses, const QString& address);

// The address list file "PictList.ini": one address per line.
class AddressListFile {
public:
    // Larger files are read only this far: the list is typed by hand and never needs more.
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    explicit AddressListFile(const AppPaths& paths)
        : paths_(paths) {}

    // The data folder's file, where the list is written.
    QString dataFile() const;
    // The shipped list, read until the user's own list exists.
    QString installedFile() const;

    // The data folder's list when it exists, else the shipped one; empty when neither can be read.
    QStringList read() const;
    // Replaces the data folder's list as a whole; throws IoError.
    void write(const QStringList& addresses) const;

private:
    AppPaths paths_;
};

} // namespace lumetra
