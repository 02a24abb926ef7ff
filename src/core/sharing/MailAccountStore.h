#pragma once

#include "sharing/MailAccountTable.h"
#include "store/Table.h"

namespace lumetra {

class Session;

// The mail accounts as the main window reads them.
class MailAccountStore {
public:
    explicit MailAccountStore(Session& session);

    // OpenMailAccounts: opens "EMailCfg.cds", creating it empty when missing.
    void OpenMailAccounts();

    Table& table() { return table_; }
    QString fileName() const;

private:
    Session& session_;
    Table table_{mailAccountSchema()};
};

} // namespace lumetra
