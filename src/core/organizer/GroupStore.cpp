#include "organizer/GroupStore.h"

#include "app/Helpers.h"
#include "app/Session.h"
#include "app/TableRecovery.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

namespace lumetra {

TableSchema GroupStore::schema() {
    return {{FieldDef::autoInc(QStringLiteral("ID")), FieldDef::text(QStringLiteral("Name"), 20),
             FieldDef::text(QStringLiteral("Description"), 200),
             FieldDef::text(QStringLiteral("DateCreated"), 25)},
            {QStringLiteral("Name")}};
}

const QStringList& GroupStore::defaultGroups() {
    static const QStringList groups = {
        QStringLiteral("Family"),  QStringLiteral("Friends"), QStringLiteral("Associates"),
        QStringLiteral("Doctor"),  QStringLiteral("Dentist"), QStringLiteral("Vacation"),
        QStringLiteral("Holiday"), QStringLiteral("Church"),  QStringLiteral("Work")};
    return groups;
}

GroupStore::GroupStore(Session& session)
    : session_(session)
    , table_(schema()) {
    // Every new group records when it was started.
    table_.setOnNewRecord([](Table& table) {
        table.setValue(QStringLiteral("DateCreated"), FlopDate(QDateTime::currentDateTime()));
    });
}

QStringList GroupStore::OpenDataFile() {
    return openOrRecover(table_, session_.tablePrompter, [&] { return readDataFile(); });
}

QStringList GroupStore::readDataFile() {
    const QString file = session_.paths().dataPath(QStringLiteral("Groups.cds"));
    table_.close();
    table_.setFileName(file);
    if (QFileInfo::exists(file)) {
        table_.open();
    } else {
        table_.createEmpty();
    }
    table_.setOrdering(QStringLiteral("Name"));
    table_.first();
    if (table_.isEmpty()) {
        const QLocale locale;
        Table::Batch batch(table_);
        for (const QString& group : defaultGroups()) {
            const QDateTime now = QDateTime::currentDateTime();
            table_.append();
            table_.setValue(QStringLiteral("Name"), group);
            table_.setValue(QStringLiteral("Description"),
                            QString(locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
                                    locale.toString(now.time(), QLocale::LongFormat)));
            table_.post();
        }
        batch.commit();
        table_.first();
        return defaultGroups();
    }
    QStringList names;
    for (table_.first(); !table_.eof(); table_.next()) {
        names.append(table_.value(QStringLiteral("Name")).toString());
    }
    table_.first();
    return names;
}

} // namespace lumetra
