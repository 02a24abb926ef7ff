#include "sharing/MailAccountEditor.h"

#include "sharing/SecretStore.h"
#include "store/TableError.h"

#include <QFileInfo>

#include <limits>

namespace lumetra {

namespace {

const QString kName = QStringLiteral("AccountName");

QString passwordField(MailAccountEditor::Server server) {
    return server == MailAccountEditor::Server::Pop ? QStringLiteral("POPPassword")
                                                    : QStringLiteral("SMTPPassword");
}

std::optional<int> portNumber(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > std::numeric_limits<qint16>::max()) {
        return std::nullopt;
    }
    return port;
}

} // namespace

MailAccountEditor::MailAccountEditor(MailAccountStore& store)
    : store_(store) {
    table_.setOnNewRecord(&MailAccountStore::ClientDataSet4NewRecord);
    table_.setBeforePost(&MailAccountStore::ClientDataSet4BeforePost);
}

QString MailAccountEditor::portError(const QString& text, Server server) {
    if (portNumber(text)) {
        return {};
    }
    return QStringLiteral("The %1 port must be a whole number from 1 to 32767.")
        .arg(server == Server::Pop ? QStringLiteral("POP") : QStringLiteral("SMTP"));
}

void MailAccountEditor::open() {
    if (table_.isOpen()) {
        table_.abandon();
    }
    table_.setFileName(store_.fileName());
    if (!QFileInfo::exists(store_.fileName())) {
        table_.createEmpty();
    } else {
        table_.open();
    }
    table_.setOrdering(kName);
    table_.first();
    edit();
}

void MailAccountEditor::close() {
    if (table_.isOpen()) {
        table_.cancel();
        table_.close();
    }
    editedFrom_.clear();
}

MailAccountEditor::Outcome MailAccountEditor::append() {
    Outcome outcome = postPending();
    if (outcome.error.isEmpty()) {
        table_.append();
        editedFrom_.clear();
        outcome.done = true;
    }
    return outcome;
}

void MailAccountEditor::edit() {
    if (table_.state() != Table::State::Browse) {
        return;
    }
    if (table_.isEmpty()) {
        table_.append();
        editedFrom_.clear();
        return;
    }
    editedFrom_ = table_.value(kName).toString();
    table_.edit();
}

QString MailAccountEditor::currentName() const {
    return table_.state() == Table::State::Edit ? editedFrom_ : table_.value(kName).toString();
}

void MailAccountEditor::setBoundField(const QString& field, const QString& text) {
    if (!table_.isOpen()) {
        return;
    }
    const int index = table_.schema().indexOf(field);
    if (index < 0) {
        return;
    }
    const FieldDef& def = table_.schema().fields[index];
    QVariant value = text;
    if (def.type == FieldType::Int16) {
        const std::optional<int> port = portNumber(text);
        if (!port) {
            return; // Save says what is wrong with it
        }
        value = *port;
    } else if (def.size > 0) {
        value = text.left(def.size);
    }
    if (table_.value(index) == value) {
        return;
    }
    edit();
    table_.setValue(index, value);
}

MailAccountEditor::Passwords MailAccountEditor::recordPasswords() {
    if (!table_.isOpen() || inserting() || table_.isEmpty()) {
        return {};
    }
    const QString name = currentName();
    return {
        store_.findPassword(name, Server::Pop, table_.value(passwordField(Server::Pop)).toString()).value,
        store_.findPassword(name, Server::Smtp, table_.value(passwordField(Server::Smtp)).toString()).value};
}

int MailAccountEditor::countNamed(const QString& name) const {
    if (!QFileInfo::exists(store_.fileName())) {
        return 0;
    }
    Table names(mailAccountSchema());
    names.setFileName(store_.fileName());
    names.openReadOnly();
    int count = 0;
    for (names.first(); !names.eof(); names.next()) {
        if (names.value(kName).toString() == name) {
            ++count;
        }
    }
    return count;
}

MailAccountEditor::Outcome MailAccountEditor::save(const MailAccountForm& form) {
    const std::pair<QString, Server> ports[] = {{form.POPPort, Server::Pop}, {form.SMTPPort, Server::Smtp}};
    for (const auto& [text, server] : ports) {
        if (const QString error = portError(text, server); !error.isEmpty()) {
            return {false, error, {}};
        }
    }
    try {
        edit();
        const std::pair<const char*, const QString*> fields[] = {
            {"AccountName", &form.AccountName},   {"POPServer", &form.POPServer},
            {"POPPort", &form.POPPort},           {"POPAccount", &form.POPAccount},
            {"EMailAddress", &form.EMailAddress}, {"SMTPServer", &form.SMTPServer},
            {"SMTPPort", &form.SMTPPort},         {"SMTPType", &form.SMTPType},
            {"SMTPAccount", &form.SMTPAccount},
        };
        for (const auto& [field, text] : fields) {
            setBoundField(QString::fromLatin1(field), *text);
        }
    } catch (const TableError& error) {
        return {false, error.message(), {}};
    }
    return post(Passwords{form.POPPassword, form.SMTPPassword});
}

MailAccountEditor::Outcome MailAccountEditor::postPending() {
    switch (table_.state()) {
    case Table::State::Browse:
    case Table::State::Inactive:
        return {true, {}, {}};
    case Table::State::Insert:
        if (!table_.isModified()) {
            // A new record nobody typed into is dropped rather than stored empty.
            table_.cancel();
            return {true, {}, {}};
        }
        break;
    case Table::State::Edit:
        break;
    }
    return post(std::nullopt);
}

MailAccountEditor::Outcome MailAccountEditor::post(const std::optional<Passwords>& given) {
    Outcome outcome;
    const bool inserted = inserting();
    const QString oldName = inserted ? QString() : editedFrom_;
    const QString newName = table_.value(kName).toString();
    const bool renamed = !inserted && oldName != newName;
    bool written = false;
    try {
        if ((inserted || renamed) && countNamed(newName) > 0) {
            outcome.error = newName.isEmpty()
                                ? QStringLiteral("An EMail Account without a name exists already: "
                                                 "enter a name for this one.")
                                : QStringLiteral("An EMail Account named \"%1\" exists already: "
                                                 "choose another name.")
                                      .arg(newName);
            return outcome;
        }
        bool oldEntriesFree = true; // the old name's entries may go once the record is written
        for (const Server server : {Server::Pop, Server::Smtp}) {
            const QString field = passwordField(server);
            const QString scrambled = table_.value(field).toString();
            QString plain;
            if (given) {
                plain = server == Server::Pop ? given->pop : given->smtp;
            } else if (!scrambled.isEmpty()) {
                plain = store_.scrambler().UnConvertPassword(scrambled);
            } else if (renamed) {
                const MailAccountStore::Lookup moved = store_.findPassword(oldName, server, {});
                if (!moved.error.isEmpty()) {
                    oldEntriesFree = false;
                }
                if (!moved.found) {
                    continue;
                }
                plain = moved.value;
            } else {
                continue; // nothing stored in the record, nothing to move
            }
            QString notice;
            if (store_.storePassword(newName, server, plain, &notice)) {
                // In the keyring and read back (or nothing to keep): the field may lose its copy.
                if (!scrambled.isEmpty()) {
                    table_.setValue(field, QString());
                }
            } else {
                // The old field, if any, stays as it was: the next run still has that password.
                outcome.notices.append(notice);
            }
        }
        written = inserted || table_.isModified();
        table_.post();
        if (renamed && oldEntriesFree && countNamed(oldName) == 0) {
            if (const QString error = store_.forgetPasswords(oldName); !error.isEmpty()) {
                outcome.notices.append(
                    QStringLiteral("The keyring could not remove the passwords under the old name (%1).")
                        .arg(error));
            }
        }
    } catch (const TableError& error) {
        outcome.error = error.message();
        return outcome;
    }
    editedFrom_.clear();
    outcome.done = true;
    if (!written && !given) {
        return outcome; // a move past an unchanged record
    }
    try {
        store_.accountsEdited(oldName, newName, false);
    } catch (const TableError& error) {
        outcome.notices.append(error.message());
    }
    return outcome;
}

MailAccountEditor::Outcome MailAccountEditor::next() {
    Outcome outcome = postPending();
    if (outcome.error.isEmpty()) {
        table_.next();
        outcome.done = true;
    }
    return outcome;
}

MailAccountEditor::Outcome MailAccountEditor::prior() {
    Outcome outcome = postPending();
    if (outcome.error.isEmpty()) {
        table_.prior();
        outcome.done = true;
    }
    return outcome;
}

MailAccountEditor::Outcome MailAccountEditor::remove() {
    Outcome outcome;
    if (!table_.isOpen()) {
        return outcome;
    }
    if (inserting()) {
        table_.cancel();
        outcome.done = true;
        return outcome;
    }
    table_.cancel();
    editedFrom_.clear();
    if (table_.isEmpty()) {
        return outcome;
    }
    const QString name = table_.value(kName).toString();
    try {
        table_.remove();
        // An older table may list a name twice: its other record keeps the entries.
        if (countNamed(name) == 0) {
            if (const QString error = store_.forgetPasswords(name); !error.isEmpty()) {
                outcome.notices.append(
                    QStringLiteral("The keyring could not remove the account's passwords (%1).").arg(error));
            }
        }
        outcome.done = true;
        store_.accountsEdited(name, {}, true);
    } catch (const TableError& error) {
        if (outcome.done) {
            outcome.notices.append(error.message());
        } else {
            outcome.error = error.message();
        }
    }
    return outcome;
}

} // namespace lumetra
