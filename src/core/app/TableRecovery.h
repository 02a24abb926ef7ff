#pragma once

#include "store/TableError.h"

#include <QString>

#include <exception>
#include <utility>

namespace lumetra {

class Prompter;
class Table;

// The user chose to quit rather than go on without a table whose file cannot be read.
class QuitRequested : public std::exception {
public:
    const char* what() const noexcept override { return "quit at the user's request"; }
};

// Runs open, which opens table at its file (or creates an empty file when there is none) and reads
// what its owner needs at once, and returns what open returns. When the file is there but cannot be
// read, prompter is asked whether to keep the damaged file aside and go on with an empty table, or to
// quit. Keep aside renames the file (never deletes it) and runs open again, which then starts an empty
// table; quit leaves the file as it is and throws QuitRequested. Without a prompter, or when the
// failure is not the file's (a full disk), the TableError goes on to the caller.
template <typename Open>
auto openOrRecover(Table& table, Prompter* prompter, Open&& open) -> decltype(open());

// The question asked about a table file that cannot be read (naming the file and the reason).
QString damagedTableQuestion(const TableError& error, const QString& asideName);

// The name a damaged file is kept under: "Favorites.cds.damaged-20261214-193000", beside it.
QString damagedFileName(const QString& file);

// Asks about the file of a table whose reading failed with error, and keeps it aside when told to;
// rethrows error (or throws QuitRequested) otherwise.
void recoverFromUnreadableTable(Table& table, Prompter* prompter, const TableError& error);

template <typename Open>
auto openOrRecover(Table& table, Prompter* prompter, Open&& open) -> decltype(open()) {
    try {
        return open();
    } catch (const TableError& error) {
        recoverFromUnreadableTable(table, prompter, error);
    }
    // Once: an empty table that fails again fails for another reason, and that goes to the caller.
    return open();
}

} // namespace lumetra
