#pragma once

#include <QString>

namespace lumetra {

// The account the mail panel receives and sends with, as plain values for this run. Filled from the
// account table when an account is chosen, or from the setup window's OK; the passwords come from the
// keyring (or the boxes) and never go back into a table from here.
struct ActiveMailAccount {
    QString AccountName; // the record it came from: the key of its keyring entries
    QString PopServer;
    int PopPort = 0;
    QString PopUser;
    QString PopPassword;
    QString SmtpServer;
    int SmtpPort = 0;
    QString SmtpUser;
    QString SmtpPassword;
    int AuthKind = 0; // 0: no SMTP login ("None"), 1: user name and password ("Simple Login")
};

} // namespace lumetra
