#pragma once

#include <QString>

#include <stdexcept>

namespace lumetra {

// A folder or file the program needs could not be created, read or written.
class IoError : public std::runtime_error {
public:
    explicit IoError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

} // namespace lumetra
