#include "sharing/MailAccountStore.h"

#include "app/Session.h"
#include "app/TableRecovery.h"
#include "sharing/SecretStore.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

namespace lumetra {

namespace {

const QString kName = QStringLiteral("AccountName");

QString passwordField(MailAccountStore::Server server) {
    return server == MailAccountStore::Server::Pop ? QStringLiteral("POPPassword")
                                                   : QStringLiteral("SMTPPassword");
}

} // namespace

MailAccountStore::MailAccountStore(Session& session, SecretStore* secrets, QObject* parent)
    : QObject(parent)
    , session_(session)
    , secrets_(secrets) {
    table_.setOnNewRecord(&MailAccountStore::ClientDataSet4NewRecord);
    table_.setBeforePost(&MailAccountStore::ClientDataSet4BeforePost);
}

QString MailAccountStore::fileName() const {
    return session_.paths().dataPath(QStringLiteral("EMailCfg.cds"));
}

QString MailAccountStore::secretKey(const QString& accountName, Server server) {
    return QStringLiteral("mail/") + accountName +
           (server == Server::Pop ? QStringLiteral("/pop") : QStringLiteral("/smtp"));
}

QString MailAccountStore::noPasswordText() {
    return QStringLiteral("No password is stored for this account.");
}

void MailAccountStore::ClientDataSet4NewRecord(Table& table) {
    table.setValue(QStringLiteral("POPPort"), 110);
    table.setValue(QStringLiteral("SMTPPort"), 25);
    table.setValue(QStringLiteral("SMTPType"), QStringLiteral("Simple Login"));
}

void MailAccountStore::ClientDataSet4BeforePost(Table& table) {
    // Only a post that writes something is dated: an edit left unchanged leaves the file alone.
    if (table.state() != Table::State::Insert && !table.isModified()) {
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                          locale.toString(now.time(), QLocale::LongFormat);
    const int size = table.schema().fields[table.schema().indexOf(QStringLiteral("LastUpdated"))].size;
    table.setValue(QStringLiteral("LastUpdated"), stamp.left(size));
}

void MailAccountStore::OpenMailAccounts() {
    openOrRecover(table_, session_.tablePrompter, [&] {
        table_.setFileName(fileName());
        if (!QFileInfo::exists(fileName())) {
            table_.createEmpty();
        } else if (!table_.isOpen()) {
            table_.open();
        }
        table_.setOrdering(kName);
        table_.first();
    });
    if (!table_.isEmpty()) {
        table_.first();
        LoadActiveAccount();
    }
}

void MailAccountStore::reopen() {
    if (table_.isOpen()) {
        table_.cancel();
        table_.close();
    }
    table_.setFileName(fileName());
    if (!QFileInfo::exists(fileName())) {
        table_.createEmpty();
    } else {
        table_.open();
    }
    table_.setOrdering(kName);
    table_.first();
}

QStringList MailAccountStore::accountNames() {
    QStringList names;
    if (!table_.isOpen()) {
        return names;
    }
    for (table_.first(); !table_.eof(); table_.next()) {
        const QString name = table_.value(kName).toString();
        if (!name.isEmpty()) {
            names.append(name);
        }
    }
    return names;
}

bool MailAccountStore::LoadActiveAccount(const QString& accountName) {
    if (!table_.isOpen() || !table_.locate(kName, {accountName})) {
        return false;
    }
    LoadActiveAccount();
    return true;
}

void MailAccountStore::LoadActiveAccount() {
    ActiveMailAccount& account = session_.activeMailAccount;
    const QString name = table_.value(kName).toString();
    account.AccountName = name;
    account.AuthKind = 1;
    account.PopServer = table_.value(QStringLiteral("POPServer")).toString();
    account.PopPort = table_.value(QStringLiteral("POPPort")).toInt();
    account.PopUser = table_.value(QStringLiteral("POPAccount")).toString();
    // The record's own password or none: never the one of the account active before.
    const Lookup pop = findPassword(name, Server::Pop, table_.value(passwordField(Server::Pop)).toString());
    account.PopPassword = pop.value;
    popReadError_ = pop.error;
    account.SmtpServer = table_.value(QStringLiteral("SMTPServer")).toString();
    account.SmtpPort = table_.value(QStringLiteral("SMTPPort")).toInt();
    account.SmtpUser = table_.value(QStringLiteral("SMTPAccount")).toString();
    const Lookup smtp =
        findPassword(name, Server::Smtp, table_.value(passwordField(Server::Smtp)).toString());
    account.SmtpPassword = smtp.value;
    smtpReadError_ = smtp.error;
    if (table_.value(QStringLiteral("SMTPType")).toString() == QLatin1String("None")) {
        account.AuthKind = 0;
    }
    session_.FROM_EMAIL = table_.value(QStringLiteral("EMailAddress")).toString();
}

QString MailAccountStore::activePasswordNotice(Server server) const {
    const ActiveMailAccount& account = session_.activeMailAccount;
    const bool pop = server == Server::Pop;
    if (!(pop ? account.PopPassword : account.SmtpPassword).isEmpty()) {
        return {};
    }
    const QString& error = pop ? popReadError_ : smtpReadError_;
    if (error.isEmpty()) {
        return noPasswordText();
    }
    return noPasswordText() + QStringLiteral(" The keyring could not be read: ") + error;
}

MailAccountStore::Lookup MailAccountStore::findPassword(const QString& accountName, Server server,
                                                        const QString& fieldValue) {
    const QString key = secretKey(accountName, server);
    // Kept for this run: newer than anything in the file or the keyring.
    if (const SecretStore::Result kept = runOnly_.read(key); kept.ok()) {
        return {kept.value, true, {}};
    }
    if (!fieldValue.isEmpty()) {
        // An older table's scrambled password, not moved to the keyring yet.
        return {scrambler_.UnConvertPassword(fieldValue), true, {}};
    }
    if (!secrets_) {
        return {};
    }
    const SecretStore::Result stored = secrets_->read(key);
    switch (stored.status) {
    case SecretStore::Status::Ok:
        return {stored.value, !stored.value.isEmpty(), {}};
    case SecretStore::Status::NotFound:
        return {};
    case SecretStore::Status::Unavailable:
    case SecretStore::Status::Failed:
        break;
    }
    return {{}, false, stored.error.isEmpty() ? QStringLiteral("no answer") : stored.error};
}

bool MailAccountStore::storePassword(const QString& accountName, Server server, const QString& plain,
                                     QString* notice) {
    const QString key = secretKey(accountName, server);
    const QString what = server == Server::Pop ? QStringLiteral("POP") : QStringLiteral("SMTP");
    if (plain.isEmpty()) {
        runOnly_.remove(key);
        if (secrets_) {
            const SecretStore::Result removed = secrets_->remove(key);
            if (removed.ok() || removed.status == SecretStore::Status::NotFound) {
                return true;
            }
            if (notice) {
                *notice = QStringLiteral("The keyring could not remove the old %1 password (%2).")
                              .arg(what, removed.error);
            }
            return false;
        }
        return true;
    }
    QString reason = QStringLiteral("no keyring");
    if (secrets_ && secrets_->persistent()) {
        const SecretStore::Result written = secrets_->write(key, plain);
        if (written.ok()) {
            // Trusted only once it reads back the same: a keyring that takes writes but loses them
            // (locked, or a collection that is not saved) must not cost the only copy.
            const SecretStore::Result back = secrets_->read(key);
            if (back.ok() && back.value == plain) {
                runOnly_.remove(key);
                return true;
            }
            reason = back.ok() ? QStringLiteral("it read back different") : back.error;
        } else {
            reason = written.error;
        }
    }
    runOnly_.write(key, plain);
    if (notice) {
        *notice = QStringLiteral("The keyring could not keep the %1 password (%2). It is kept only until "
                                 "Lumetra closes; the account file holds no new password.")
                      .arg(what, reason);
    }
    return false;
}

QString MailAccountStore::forgetPasswords(const QString& accountName) {
    QString error;
    for (const Server server : {Server::Pop, Server::Smtp}) {
        const QString key = secretKey(accountName, server);
        runOnly_.remove(key);
        if (secrets_) {
            const SecretStore::Result removed = secrets_->remove(key);
            if (!removed.ok() && removed.status != SecretStore::Status::NotFound) {
                error = removed.error;
            }
        }
    }
    return error;
}

void MailAccountStore::accountsEdited(const QString& savedFrom, const QString& newName, bool deleted) {
    reopen();
    ActiveMailAccount& active = session_.activeMailAccount;
    const bool noneActive = active.AccountName.isEmpty() && active.PopServer.isEmpty();
    if (active.AccountName == savedFrom || noneActive) {
        if (!deleted && !newName.isEmpty() && LoadActiveAccount(newName)) {
            // the saved account is the active one again, with what was saved
        } else if (deleted && !active.AccountName.isEmpty() && LoadActiveAccount(active.AccountName)) {
            // another account of the same name (from an older table) stays active
        } else if (!table_.isEmpty()) {
            table_.first();
            LoadActiveAccount();
        } else {
            active = ActiveMailAccount{};
            session_.FROM_EMAIL.clear();
            popReadError_.clear();
            smtpReadError_.clear();
        }
    }
    emit accountsChanged();
}

} // namespace lumetra
