#include "sharing/MailAccountStore.h"

#include "app/Session.h"
#include "app/TableRecovery.h"

#include <QFileInfo>

namespace lumetra {

MailAccountStore::MailAccountStore(Session& session)
    : session_(session) {}

QString MailAccountStore::fileName() const {
    return session_.paths().dataPath(QStringLiteral("EMailCfg.cds"));
}

void MailAccountStore::OpenMailAccounts() {
    openOrRecover(table_, session_.tablePrompter, [&] {
        table_.setFileName(fileName());
        if (!QFileInfo::exists(fileName())) {
            table_.createEmpty();
        } else if (!table_.isOpen()) {
            table_.open();
        }
        table_.setOrdering(QStringLiteral("AccountName"));
        table_.first();
    });
}

} // namespace lumetra
