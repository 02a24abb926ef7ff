#pragma once

#include "mail/MailTypes.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumetra {

// Which server messages the list shows: the newest ones, first..last in server numbering (1 = oldest).
struct MessageRange {
    int first = 1;
    int last = 0;
    bool isEmpty() const { return last < first; }
    int size() const { return isEmpty() ? 0 : last - first + 1; }
};

// max(1, count - numRead) .. count; an empty mailbox lists nothing.
MessageRange newestMessages(int count, int numRead);

// The message behind a list row, named by number and UID together so that a renumbered mailbox can
// be detected before anything is fetched or deleted.
struct MessageRef {
    int number = 0;
    QString uid;
};
std::optional<MessageRef> messageAtRow(const QList<MailHeaderRow>& rows, int row);

} // namespace lumetra
