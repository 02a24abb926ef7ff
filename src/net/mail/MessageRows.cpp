/*
 * Picks the server numbers to list and turns a list row back into its message's number and UID.
 */
#include "mail/MessageRows.h"

#include <algorithm>

namespace lumetra {

MessageRange newestMessages(int count, int numRead) {
    if (count <= 0)
        return {};
    MessageRange range;
    range.last = count;
    // Count 10 with numRead 3 gives 7..10, four messages.
    range.first = std::max(1, count - std::max(0, numRead));
    return range;
}

std::optional<MessageRef> messageAtRow(const QList<MailHeaderRow>& rows, int row) {
    if (row < 0 || row >= rows.size() || rows.at(row).number <= 0 || rows.at(row).uid.isEmpty())
        return std::nullopt;
    return MessageRef{rows.at(row).number, rows.at(row).uid};
}

} // namespace lumetra
