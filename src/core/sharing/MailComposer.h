#pragma once

#include <QStringList>

namespace lumetra {

// A new outgoing mail with files attached. The Batch tab's "Send" hands its files over through this,
// in list order; the mail client provides the real one.
class MailComposer {
public:
    virtual ~MailComposer() = default;
    virtual void composeWithAttachments(const QStringList& paths) = 0;
};

} // namespace lumetra
