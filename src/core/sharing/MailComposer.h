#pragma once

#include <QStringList>

namespace lumetra {

// A new outgoing mail with files attached. The Batch tab's "Send" hands its files over through this,
// in list order; the mail client provides the real one.
class MailComposer {
public:
    virtual ~MailComposer() = default;
    // False when nothing was handed over (no mail set up): the files stay listed.
    virtual bool composeWithAttachments(const QStringList& paths) = 0;
};

} // namespace lumetra
