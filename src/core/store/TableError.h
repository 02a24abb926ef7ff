#pragma once

#include <QString>

#include <stdexcept>

namespace lumetra {

// Raised by the table store for a file that is not a table file, a value that breaks a field's type,
// a malformed filter or ordering, or a failing disk. The table is left as it was.
class TableError : public std::runtime_error {
public:
    // Unreadable: the file itself cannot be read as this table (missing rights, not a table file,
    // other fields, damaged pages). Other: anything else, such as a full disk or a value that does
    // not fit; the file may well be sound.
    enum class Kind { Other, Unreadable };

    explicit TableError(const QString& message, Kind kind = Kind::Other)
        : std::runtime_error(message.toStdString())
        , kind_(kind) {}
    QString message() const { return QString::fromStdString(what()); }
    Kind kind() const { return kind_; }
    bool fileUnreadable() const { return kind_ == Kind::Unreadable; }

private:
    Kind kind_;
};

} // namespace lumetra
