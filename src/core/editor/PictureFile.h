#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace lumetra {

// Reads the picture in the file at path, turned as its EXIF orientation says.
//
// Paths come from stored data (the last picture, albums, the viewed list, drops), so the file may be
// anything by now: only a regular file is read (a FIFO would block the caller for ever), its format
// is taken from its content before its extension, and the size it declares is checked against the
// picture limit before the decoder allocates anything. Throws IoError carrying the reason.
QImage readPictureFile(const QString& path);

// The same, for work that can be called off: once cancelled() returns true the decoder gets no more
// bytes, so a large picture stops decoding at once (the caller then drops the picture).
QImage readPictureFile(const QString& path, const std::function<bool()>& cancelled);

} // namespace lumetra
