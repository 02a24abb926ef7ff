#pragma once

#include <QString>

#include <memory>

class QFile;

namespace lumetra {

// Opens path for reading only when it is a regular file: a device, a pipe or a folder is refused
// before anything opens it, so a show or a preview can never hang on a FIFO or read a disk. Returns
// null (with reason set when given) when the file cannot be read.
std::unique_ptr<QFile> openRegularFile(const QString& path, QString* reason = nullptr);

// True when a show can put path on screen: a regular, readable file that is not a video or music
// type, whose content is a picture format we decode, declaring a size within the picture limit.
// Reads the file's header only. A picture that fails here counts as missing: the previous one stays.
bool isShowablePicture(const QString& path);

} // namespace lumetra
