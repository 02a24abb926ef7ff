#pragma once

#include "sharing/MailAccountStore.h"
#include "store/Table.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lumetra {

// What the setup window's boxes hold when Save is pressed.
struct MailAccountForm {
    QString AccountName;
    QString POPServer;
    QString POPPort;
    QString POPAccount;
    QString POPPassword;
    QString EMailAddress;
    QString SMTPServer;
    QString SMTPPort;
    QString SMTPType;
    QString SMTPAccount;
    QString SMTPPassword;
};

// The setup window's own view of the account table: adds, changes and deletes records, and keeps each
// record's passwords with that record's name (moved on a rename, removed on a delete). Opened when the
// window is shown and closed when it is closed; a change not saved is dropped then.
class MailAccountEditor {
public:
    using Server = MailAccountStore::Server;

    explicit MailAccountEditor(MailAccountStore& store);

    // FormShow: reads the table from its file (created empty when missing), ordered by name; an empty
    // table gets a new record, otherwise the first record is put into edit state.
    void open();
    // FormClose: drops a change that was not saved and closes the table.
    void close();
    Table& table() { return table_; }
    bool isOpen() const { return table_.isOpen(); }

    struct Outcome {
        bool done = false;   // the record was written (or moved to, or deleted)
        QString error;       // why nothing was done
        QStringList notices; // done, but the user must know (a password kept for this run only)
    };

    // AddBtnClick's new record (the new-record step), with an empty name; a pending edit is posted
    // first, and when that is refused there is no new record.
    Outcome append();
    // Puts the current record into edit state (a new record when the table is empty).
    void edit();
    bool inserting() const { return table_.state() == Table::State::Insert; }

    // A bound box was left: its text goes into the field (a port only when it is a whole number).
    void setBoundField(const QString& field, const QString& text);

    struct Passwords {
        QString pop;
        QString smtp;
    };
    // The current record's own passwords as stored (none: empty).
    Passwords recordPasswords();
    QString recordValue(const QString& field) const { return table_.value(field).toString(); }

    // SaveBtnClick: the boxes into the record, the passwords to the keyring (the password fields are
    // written empty), then the post. Refused with a message for a port outside 1..32767 or a name that
    // another account has.
    Outcome save(const MailAccountForm& form);
    // Next and Prior post a pending edit of the bound fields first (the passwords stay as stored).
    Outcome next();
    Outcome prior();
    // DeleteBtnClick after the user confirmed: the record and its passwords.
    Outcome remove();

    // Empty when text is a port (a whole number 1..32767), else the message to show.
    static QString portError(const QString& text, Server server);

private:
    Outcome postPending();
    Outcome post(const std::optional<Passwords>& given);
    int countNamed(const QString& name) const;
    QString currentName() const;

    MailAccountStore& store_;
    Table table_{mailAccountSchema()};
    QString editedFrom_; // the record's name when its edit began
};

} // namespace lumetra
