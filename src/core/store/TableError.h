#pragma once

#include <QString>

#include <stdexcept>

namespace lumetra {

// Raised by the table store for a file that is not a table file, a value that breaks a field's type,
// a malformed filter or ordering, or a failing disk. The table is left as it was.
class TableError : public std::runtime_error {
public:
    explicit TableError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

} // namespace lumetra
