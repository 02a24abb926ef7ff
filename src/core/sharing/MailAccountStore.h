#pragma once

#include "sharing/MailAccountTable.h"
#include "sharing/MemorySecretStore.h"
#include "sharing/PasswordScrambler.h"
#include "store/Table.h"

#include <QObject>
#include <QStringList>

namespace lumetra {

class SecretStore;
class Session;

// The mail accounts as the main window reads them, the active account and where each account's
// passwords are kept. The table holds no password of its own any more: each account's passwords live
// in the keyring under "mail/<AccountName>/pop" and ".../smtp". An older table may still hold
// scrambled passwords in its password fields; those are read as they are until a save moves them.
// When the keyring cannot take a password it is kept here for this run only.
class MailAccountStore : public QObject {
    Q_OBJECT
public:
    enum class Server { Pop, Smtp };

    // secrets: the keyring; none keeps passwords for this run only.
    explicit MailAccountStore(Session& session, SecretStore* secrets = nullptr, QObject* parent = nullptr);

    void setSecretStore(SecretStore* secrets) { secrets_ = secrets; }
    SecretStore* secretStore() const { return secrets_; }

    // The keyring key of an account's password: "mail/<AccountName>/pop" or "mail/<AccountName>/smtp".
    static QString secretKey(const QString& accountName, Server server);
    // Shown instead of logging in when the account has no password.
    static QString noPasswordText();

    // OpenMailAccounts: opens "EMailCfg.cds" (created empty when missing) and makes its first account
    // the active one.
    void OpenMailAccounts();
    // SetEMAccounts: the names to list in CMBEMACCNT, in table order; unnamed accounts are left out.
    QStringList accountNames();
    // CMBEMACCNTChange: makes the account of exactly this name the active one; false when there is
    // none (the active account stays as it was).
    bool LoadActiveAccount(const QString& accountName);
    // Copies the current record into the active account and FROM_EMAIL, with the record's own
    // passwords (none stored: empty).
    void LoadActiveAccount();
    // Empty when the active account has a password for this server; otherwise what to tell the user
    // instead of logging in ("No password is stored for this account.", with the keyring's reason when
    // it could not be read).
    QString activePasswordNotice(Server server) const;

    // An account's password as it is stored: kept for this run, an old scrambled field (fieldValue),
    // or the keyring. found is false when none is stored; error says why the keyring could not be read.
    struct Lookup {
        QString value;
        bool found = false;
        QString error;
    };
    Lookup findPassword(const QString& accountName, Server server, const QString& fieldValue);

    // Keeps plain as the account's password: in the keyring when it takes it and reads it back, else
    // for this run only. An empty plain removes what is stored. Returns true when it is in the keyring
    // (or removed from it); notice then stays empty, else it says where the password went.
    bool storePassword(const QString& accountName, Server server, const QString& plain, QString* notice);
    // Removes what is stored under the account's name for both servers (a deleted or renamed account).
    // Returns the keyring's reason when it could not remove them, else empty.
    QString forgetPasswords(const QString& accountName);

    // The setup window saved (savedFrom: the account's name before, newName after) or deleted
    // (newName empty) an account: the list is read again, the active account follows when it was the
    // one changed, and accountsChanged() is emitted.
    void accountsEdited(const QString& savedFrom, const QString& newName, bool deleted);

    Table& table() { return table_; }
    QString fileName() const;
    const PasswordScrambler& scrambler() const { return scrambler_; }
    Session& session() { return session_; }

    // The steps both account tables run: the defaults of a new record, and the time of the last post.
    static void ClientDataSet4NewRecord(Table& table);
    static void ClientDataSet4BeforePost(Table& table);

Q_SIGNALS:
    // Accounts were added, renamed or deleted: CMBEMACCNT lists accountNames() again.
    void accountsChanged();

private:
    void reopen();

    Session& session_;
    SecretStore* secrets_ = nullptr;
    MemorySecretStore runOnly_; // passwords the keyring could not take, for this run
    PasswordScrambler scrambler_;
    Table table_{mailAccountSchema()};
    QString popReadError_;
    QString smtpReadError_;
};

} // namespace lumetra
