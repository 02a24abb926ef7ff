#include "store/Table.h"

#include "app/IoError.h"
#include "files/SafeFile.h"
#include "store/TableError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace lumetra {

namespace {

// "LMTR": marks an SQLite file as one of our table files.
constexpr int kApplicationId = 0x4C4D5452;
constexpr int kFormatVersion = 1;
constexpr int kFirstBatch = 4;
constexpr int kLargestBatch = 4096;
constexpr qint64 kStepsBeforeCounting = 1024;

QString quotedName(const QString& name) {
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The declared type of a field's column. Standard SQL names, so any SQLite tool shows the table as it
// is, and our own reading of a file needs nothing but the table's declaration.
QString declaredType(const FieldDef& field) {
    switch (field.type) {
    case FieldType::Text:
        return QStringLiteral("VARCHAR(%1)").arg(field.size);
    case FieldType::Memo:
        return QStringLiteral("TEXT");
    case FieldType::Int32:
        return QStringLiteral("INTEGER");
    case FieldType::Int16:
        return QStringLiteral("SMALLINT");
    case FieldType::Int64:
        return QStringLiteral("BIGINT");
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    case FieldType::AutoInc:
        return QStringLiteral("INTEGER");
    }
    return {};
}

QString indexName(const QList<int>& fields, const TableSchema& schema) {
    QStringList names;
    for (int field : fields) {
        names.append(schema.fields[field].name);
    }
    return QStringLiteral("ix_") + names.join(u'_');
}

void bindValue(sqlite3_stmt* statement, int index, const QVariant& value) {
    if (value.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int64(statement, index, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        break;
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(statement, index, text.constData(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        break;
    }
    }
}

// Why the system refuses to let us read path ("Permission denied"), or empty when it does not.
QString readRefusal(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return QString::fromLocal8Bit(strerror(errno));
    }
    ::close(fd);
    return {};
}

// What an interrupted save leaves beside a table file: the copies older versions built under
// ".partial" with their journals, and the temporary files of a replacement that never got renamed.
// None of them holds a record the table file lacks. A rollback journal of the file itself is not
// among them: SQLite plays it back when the file is first read.
void removeLeftovers(const QString& file) {
    // One pass over the folder with plain calls: this runs at every open, which must stay cheap.
    const QFileInfo info(file);
    const QByteArray name = QFile::encodeName(info.fileName());
    const QByteArray partial = name + ".partial";
    const QByteArray temporary = '.' + name + '.'; // and six characters
    DIR* folder = ::opendir(QFile::encodeName(info.absolutePath()).constData());
    if (!folder) {
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view entryName(entry->d_name);
        bool leftover = false;
        if (entryName.starts_with(std::string_view(partial.constData(), partial.size()))) {
            const std::string_view rest = entryName.substr(partial.size());
            leftover = rest.empty() || rest == "-journal" || rest == "-wal" || rest == "-shm";
        } else if (entryName.size() == static_cast<size_t>(temporary.size()) + 6) {
            leftover = entryName.starts_with(std::string_view(temporary.constData(), temporary.size()));
        }
        if (leftover) {
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

// A value as a filter or locate compares it: the type of the field matters, its length does not.
QVariant comparableValue(const FieldDef& field, const QVariant& value) {
    if (value.isNull()) {
        return {};
    }
    switch (field.type) {
    case FieldType::Text:
    case FieldType::Memo:
        return value.toString();
    case FieldType::AutoInc:
        return toFieldValue(FieldDef::int32(field.name), value);
    default:
        return toFieldValue(field, value);
    }
}

} // namespace

// Resets a cached statement when the code that used it is done, so that no read stays open between
// calls and other tables on the same file can write.
class Table::Statement {
public:
    explicit Statement(sqlite3_stmt* statement)
        : statement_(statement) {}
    ~Statement() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(const QVariantList& values) {
        for (int i = 0; i < values.size(); ++i) {
            bindValue(statement_, i + 1, values[i]);
        }
    }
    sqlite3_stmt* get() const { return statement_; }

private:
    sqlite3_stmt* statement_;
};

Table::Table(TableSchema schema)
    : schema_(std::move(schema)) {
    QStringList columns{QStringLiteral("rowid")};
    for (int i = 0; i < schema_.fields.size(); ++i) {
        columns.append(quotedName(schema_.fields[i].name));
        if (schema_.fields[i].type == FieldType::AutoInc) {
            autoIncField_ = i;
        }
    }
    columnList_ = columns.join(QStringLiteral(", "));
}

Table::~Table() {
    try {
        close();
    } catch (const TableError&) {
        // A pending edit that cannot be posted is dropped with the table.
        closeConnection();
    }
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void Table::requireFile() const {
    if (fileName_.isEmpty()) {
        throw TableError(QStringLiteral("The table has no file name."));
    }
    if (!QFileInfo::exists(fileName_)) {
        throw TableError(
            QStringLiteral("The table file \"%1\" does not exist.").arg(QDir::toNativeSeparators(fileName_)));
    }
}

void Table::open() {
    if (isOpen()) {
        return;
    }
    requireFile();
    removeLeftovers(fileName_);
    openFile(fileName_, false);
    try {
        verifyTableFile();
        // A file written in write-ahead-log mode (by an older version) needs two more files to be
        // read; it is folded back into one file, where the folder lets us write.
        if (queryText(QStringLiteral("PRAGMA journal_mode"))
                .compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
            sqlite3_exec(db_, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
        }
        // SQLite played back a hot journal on the first read above. One that is still there was
        // left by a program killed as it began to write: SQLite found nothing in it to play back, and once
        // we hold the write lock no one else can be writing it.
        const QString journal = fileName_ + QStringLiteral("-journal");
        if (QFileInfo::exists(journal) &&
            sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
            QFile::remove(journal);
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        }
    } catch (...) {
        closeConnection();
        throw;
    }
    state_ = State::Browse;
    first();
}

void Table::openReadOnly() {
    if (isOpen()) {
        return;
    }
    requireFile();
    openFile(fileName_, false, true);
    try {
        verifyTableFile();
    } catch (...) {
        closeConnection();
        throw;
    }
    state_ = State::Browse;
    first();
}

void Table::createEmpty() {
    if (fileName_.isEmpty()) {
        throw TableError(QStringLiteral("The table has no file name."));
    }
    close();
    removeLeftovers(fileName_);
    // Built in memory and written whole through a safe replacement: a failure leaves whatever was
    // there before, and an interruption leaves at most a temporary file that the next open removes.
    QByteArray image;
    openFile(QStringLiteral(":memory:"), true);
    try {
        QStringList columns;
        for (const FieldDef& field : schema_.fields) {
            columns.append(quotedName(field.name) + u' ' + declaredType(field) +
                           (field.type == FieldType::AutoInc ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT")
                                                             : QString()));
        }
        exec(QStringLiteral("BEGIN"));
        exec(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId)); // for file(1) and friends
        exec(QStringLiteral("PRAGMA user_version = %1").arg(kFormatVersion));
        exec(QStringLiteral("CREATE TABLE records (%1)").arg(columns.join(QStringLiteral(", "))));
        createIndexes();
        exec(QStringLiteral("COMMIT"));
        image = serialized();
    } catch (...) {
        closeConnection();
        throw;
    }
    closeConnection();
    writeImage(fileName_, image);
    open();
}

void Table::close() {
    if (!isOpen()) {
        return;
    }
    requireBrowse();
    closeConnection();
    state_ = State::Inactive;
    current_.reset();
    invalidateCursor();
    count_.reset();
    eof_ = bof_ = true;
}

void Table::abandon() noexcept {
    cancel();
    closeConnection();
    state_ = State::Inactive;
    current_.reset();
    invalidateCursor();
    count_.reset();
    eof_ = bof_ = true;
}

void Table::openFile(const QString& path, bool create, bool readOnly) {
    const int flags =
        readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        QString reason = readRefusal(path);
        if (reason.isEmpty()) {
            reason = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        }
        closeConnection();
        throw TableError(QStringLiteral("Cannot open the table file \"%1\": %2.")
                             .arg(QDir::toNativeSeparators(path), reason),
                         TableError::Kind::Unreadable);
    }
    sqlite3_extended_result_codes(db_, 1);
    // Table files travel between machines: a file from elsewhere may read and write only its own
    // table, never run code of its own.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_busy_timeout(db_, 5000);
    // Walks in an ordering visit the records out of file order: a page cache that holds a large table
    // reads each page once instead of once per record. It grows only as pages are used.
    sqlite3_exec(db_, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
    // Each commit goes through a rollback journal that is flushed before the file is touched and
    // deleted once the file is flushed: after every commit the table file alone holds every record,
    // so a copy of it, a full disk or a read-only folder never needs a second file to read it.
    sqlite3_exec(db_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
}

void Table::verifyTableFile() {
    // Checked against the file's own declaration of its table, which SQLite has read anyway: a file
    // that is not SQLite, has no such table, or declares other fields is refused. Views and triggers
    // are switched off on every connection, so a file from elsewhere holds nothing that runs.
    if (sqlite3_table_column_metadata(db_, "main", "records", nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr) != SQLITE_OK) {
        // SQLite's word says why: "file is not a database", "disk I/O error"; an empty or foreign
        // database just lacks the table.
        const int code = sqlite3_errcode(db_) & 0xff;
        const QString reason = code == SQLITE_ERROR ? QStringLiteral("it holds no table of records")
                                                    : QString::fromUtf8(sqlite3_errmsg(db_));
        throw TableError(QStringLiteral("\"%1\" is not a table file (%2).")
                             .arg(QDir::toNativeSeparators(fileName_), reason),
                         TableError::Kind::Unreadable);
    }
    bool matches = true;
    for (const FieldDef& field : schema_.fields) {
        const char* type = nullptr;
        int primaryKey = 0;
        int autoIncrement = 0;
        const int rc = sqlite3_table_column_metadata(db_, "main", "records", field.name.toUtf8().constData(),
                                                     &type, nullptr, nullptr, &primaryKey, &autoIncrement);
        if (rc != SQLITE_OK) {
            matches = false;
            break;
        }
        const bool isAutoInc = primaryKey && autoIncrement;
        if (QString::fromUtf8(type).compare(declaredType(field), Qt::CaseInsensitive) != 0 ||
            isAutoInc != (field.type == FieldType::AutoInc)) {
            matches = false;
            break;
        }
    }
    if (matches) {
        return;
    }
    QStringList stored;
    {
        Statement use(
            prepare(QStringLiteral("SELECT name, type FROM pragma_table_info('records') ORDER BY cid")));
        while (sqlite3_step(use.get()) == SQLITE_ROW) {
            stored.append(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(use.get(), 0))) + u' ' +
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(use.get(), 1))));
        }
    }
    QStringList expected;
    for (const FieldDef& field : schema_.fields) {
        expected.append(field.name + u' ' + declaredType(field));
    }
    throw TableError(QStringLiteral("The table file \"%1\" holds the fields %2, not %3.")
                         .arg(QDir::toNativeSeparators(fileName_), stored.join(QStringLiteral(", ")),
                              expected.join(QStringLiteral(", "))),
                     TableError::Kind::Unreadable);
}

void Table::createIndexes() {
    for (const QString& ordering : schema_.indexedOrderings) {
        const QList<int> fields = parseOrdering(ordering, schema_);
        const QString name = indexName(fields, schema_);
        if (fields.isEmpty()) {
            continue;
        }
        QStringList columns;
        for (int field : fields) {
            columns.append(quotedName(schema_.fields[field].name));
        }
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON records (%2)")
                 .arg(quotedName(name), columns.join(QStringLiteral(", "))));
    }
}

void Table::closeConnection() noexcept {
    if (!db_) {
        return;
    }
    for (sqlite3_stmt* statement : std::as_const(statements_)) {
        sqlite3_finalize(statement);
    }
    statements_.clear();
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Navigation

int Table::recordCount() {
    requireOpen("count the records");
    if (!count_) {
        QVariantList binds;
        Statement use(prepare(QStringLiteral("SELECT COUNT(*) FROM records") +
                              whereClause(Direction::Forward, nullptr, binds)));
        use.bind(binds);
        if (sqlite3_step(use.get()) != SQLITE_ROW) {
            fail(QStringLiteral("cannot count the records"));
        }
        count_ = sqlite3_column_int(use.get(), 0);
    }
    return *count_;
}

bool Table::isEmpty() {
    return recordCount() == 0;
}

void Table::first() {
    requireBrowse();
    invalidateCursor();
    std::vector<Row> rows = fetch(Direction::Forward, nullptr, batchSize_);
    bof_ = true;
    if (rows.empty()) {
        current_.reset();
        eof_ = true;
        return;
    }
    aheadReachesEnd_ = static_cast<int>(rows.size()) < batchSize_;
    current_ = std::move(rows.front());
    ahead_.assign(std::make_move_iterator(rows.begin() + 1), std::make_move_iterator(rows.end()));
    eof_ = false;
}

void Table::next() {
    requireBrowse();
    if (!current_) {
        eof_ = true;
        return;
    }
    if (ahead_.empty()) {
        if (aheadReachesEnd_) {
            eof_ = true;
            return;
        }
        batchSize_ = std::min(batchSize_ * 2, kLargestBatch);
        std::vector<Row> rows = fetch(Direction::Forward, &*current_, batchSize_);
        aheadReachesEnd_ = static_cast<int>(rows.size()) < batchSize_;
        if (rows.empty()) {
            eof_ = true;
            return;
        }
        ahead_.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    if (!walkMovesOn(Direction::Forward, ahead_.front().rowid)) {
        endWalk();
        eof_ = true;
        return;
    }
    current_ = std::move(ahead_.front());
    ahead_.pop_front();
    eof_ = bof_ = false;
}

void Table::prior() {
    requireBrowse();
    if (!current_) {
        bof_ = true;
        return;
    }
    std::optional<Row> row = fetchOne(Direction::Backward, &*current_);
    if (!row || !walkMovesOn(Direction::Backward, row->rowid)) {
        bof_ = true;
        return;
    }
    ahead_.push_front(std::move(*current_));
    current_ = std::move(row);
    eof_ = bof_ = false;
}

void Table::last() {
    requireBrowse();
    invalidateCursor();
    current_ = fetchOne(Direction::Backward, nullptr);
    aheadReachesEnd_ = true;
    eof_ = true;
    bof_ = !current_;
}

// ---------------------------------------------------------------------------------------------
// Fields

QVariant Table::value(int field) const {
    if (field < 0 || field >= schema_.fields.size()) {
        throw TableError(QStringLiteral("The table has no field number %1.").arg(field));
    }
    if (state_ == State::Edit || state_ == State::Insert) {
        return buffer_[field];
    }
    return current_ ? current_->values[field] : QVariant();
}

QVariant Table::value(const QString& field) const {
    const int index = schema_.indexOf(field);
    if (index < 0) {
        throw TableError(QStringLiteral("The table has no field \"%1\".").arg(field));
    }
    return value(index);
}

void Table::setValue(int field, const QVariant& value) {
    requireEditing("change a field");
    if (field < 0 || field >= schema_.fields.size()) {
        throw TableError(QStringLiteral("The table has no field number %1.").arg(field));
    }
    buffer_[field] = toFieldValue(schema_.fields[field], value);
    modified_ = true;
}

void Table::setValue(const QString& field, const QVariant& value) {
    const int index = schema_.indexOf(field);
    if (index < 0) {
        throw TableError(QStringLiteral("The table has no field \"%1\".").arg(field));
    }
    setValue(index, value);
}

// ---------------------------------------------------------------------------------------------
// Changes

void Table::append() {
    requireBrowse();
    buffer_ = QVariantList(schema_.fields.size());
    state_ = State::Insert;
    if (onNewRecord_) {
        onNewRecord_(*this);
    }
    modified_ = false;
}

void Table::edit() {
    requireOpen("edit");
    if (state_ != State::Browse) {
        return;
    }
    if (!current_) {
        throw TableError(QStringLiteral("The table has no current record to edit."));
    }
    buffer_ = current_->values;
    state_ = State::Edit;
    modified_ = false;
}

void Table::post() {
    requireOpen("post");
    if (state_ == State::Browse) {
        return;
    }
    if (beforePost_) {
        beforePost_(*this);
    }
    if (state_ == State::Edit && !modified_) {
        // Nothing changed: the file is left untouched (not even its change counter moves).
        cancel();
        return;
    }
    QVariantList binds;
    QStringList columns;
    for (int i = 0; i < schema_.fields.size(); ++i) {
        if (i != autoIncField_) {
            columns.append(quotedName(schema_.fields[i].name));
            binds.append(buffer_[i]);
        }
    }
    qint64 rowid = 0;
    if (state_ == State::Insert) {
        QStringList marks(columns.size(), QStringLiteral("?"));
        Statement use(
            prepare(QStringLiteral("INSERT INTO records (%1) VALUES (%2)")
                        .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))));
        use.bind(binds);
        if (sqlite3_step(use.get()) != SQLITE_DONE) {
            fail(QStringLiteral("cannot add the record"));
        }
        rowid = sqlite3_last_insert_rowid(db_);
        if (autoIncField_ >= 0) {
            buffer_[autoIncField_] = static_cast<int>(rowid);
        }
    } else {
        rowid = current_->rowid;
        QStringList assignments;
        for (const QString& column : std::as_const(columns)) {
            assignments.append(column + QStringLiteral(" = ?"));
        }
        binds.append(rowid);
        Statement use(prepare(QStringLiteral("UPDATE records SET %1 WHERE rowid = ?")
                                  .arg(assignments.join(QStringLiteral(", ")))));
        use.bind(binds);
        if (sqlite3_step(use.get()) != SQLITE_DONE) {
            fail(QStringLiteral("cannot change the record"));
        }
        if (sqlite3_changes(db_) == 0) {
            throw TableError(QStringLiteral("The record being edited in \"%1\" no longer exists.")
                                 .arg(QDir::toNativeSeparators(fileName_)));
        }
    }
    current_ = Row{rowid, std::move(buffer_)};
    buffer_.clear();
    invalidateCursor();
    count_.reset();
    eof_ = bof_ = false;
    state_ = State::Browse;
    modified_ = false;
}

void Table::cancel() {
    if (state_ == State::Edit || state_ == State::Insert) {
        state_ = State::Browse;
        buffer_.clear();
        modified_ = false;
    }
}

void Table::remove() {
    requireOpen("delete");
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    cancel();
    if (!current_) {
        throw TableError(QStringLiteral("The table has no current record to delete."));
    }
    {
        Statement use(prepare(QStringLiteral("DELETE FROM records WHERE rowid = ?")));
        use.bind({current_->rowid});
        if (sqlite3_step(use.get()) != SQLITE_DONE) {
            fail(QStringLiteral("cannot delete the record"));
        }
    }
    const Row deleted = std::move(*current_);
    invalidateCursor();
    count_.reset();
    // The record after the deleted one becomes current; past the end, the one before it.
    current_ = fetchOne(Direction::Forward, &deleted);
    if (current_) {
        eof_ = bof_ = false;
        return;
    }
    current_ = fetchOne(Direction::Backward, &deleted);
    eof_ = true;
    bof_ = !current_;
}

void Table::removeAll() {
    requireOpen("delete");
    cancel();
    exec(QStringLiteral("DELETE FROM records"));
    current_.reset();
    invalidateCursor();
    count_ = 0;
    eof_ = bof_ = true;
}

// ---------------------------------------------------------------------------------------------
// Ordering, filter, locate

void Table::setOrdering(const QString& ordering) {
    QList<int> fields = parseOrdering(ordering, schema_);
    if (isOpen()) {
        requireBrowse();
    }
    orderingText_ = ordering;
    ordering_ = std::move(fields);
    invalidateCursor();
    if (current_) {
        eof_ = bof_ = false;
    }
}

void Table::setFilter(const QString& expression) {
    QList<FilterTerm> terms = parseFilterExpression(expression, schema_);
    if (isOpen()) {
        requireBrowse();
    }
    filterText_ = expression;
    filterTerms_ = std::move(terms);
    count_.reset();
    if (isOpen()) {
        first();
    }
}

bool Table::locate(const QString& fields, const QVariantList& values) {
    requireBrowse();
    const QList<int> keys = parseOrdering(fields, schema_);
    if (keys.isEmpty() || keys.size() != values.size()) {
        throw TableError(QStringLiteral("Locate needs one value for each of the fields \"%1\".").arg(fields));
    }
    QVariantList binds;
    QString where = whereClause(Direction::Forward, nullptr, binds);
    for (int i = 0; i < keys.size(); ++i) {
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
                 quotedName(schema_.fields[keys[i]].name) + QStringLiteral(" IS ?");
        binds.append(comparableValue(schema_.fields[keys[i]], values[i]));
    }
    Statement use(prepare(QStringLiteral("SELECT ") + columnList_ + QStringLiteral(" FROM records") + where +
                          orderClause(Direction::Forward) + QStringLiteral(" LIMIT 1")));
    use.bind(binds);
    const int step = sqlite3_step(use.get());
    if (step == SQLITE_DONE) {
        return false;
    }
    if (step != SQLITE_ROW) {
        fail(QStringLiteral("cannot search the records"));
    }
    current_ = readRow(use.get());
    invalidateCursor();
    eof_ = bof_ = false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Batches

Table::Batch::Batch(Table& table)
    : table_(table) {
    table_.requireBrowse();
    table_.exec(QStringLiteral("BEGIN IMMEDIATE"));
    open_ = true;
}

Table::Batch::~Batch() {
    if (open_ && table_.db_) {
        sqlite3_exec(table_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // The cursor may hold records that were taken back.
        table_.invalidateCursor();
        table_.count_.reset();
        try {
            if (table_.state_ == State::Browse) {
                table_.first();
            }
        } catch (const TableError&) {
            // The next move reads the file again and reports what is wrong with it.
        }
    }
}

void Table::Batch::commit() {
    if (!open_) {
        return;
    }
    table_.requireBrowse();
    table_.exec(QStringLiteral("COMMIT"));
    open_ = false;
}

// ---------------------------------------------------------------------------------------------
// Copies

void Table::saveToFile(const QString& path) {
    requireBrowse();
    const QFileInfo target(path);
    if (target.exists() && target.canonicalFilePath() == QFileInfo(fileName_).canonicalFilePath()) {
        return; // every change is in the file already
    }
    writeImage(path, serialized());
}

QByteArray Table::serialized() {
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(db_, "main", &size, 0);
    if (!bytes) {
        fail(QStringLiteral("cannot read the table"));
    }
    QByteArray image(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    sqlite3_free(bytes);
    return image;
}

void Table::writeImage(const QString& path, const QByteArray& image) {
    try {
        writeFileSafely(path, image);
    } catch (const IoError& error) {
        throw TableError(error.message());
    }
}

void Table::loadFromFile(const QString& path) {
    requireBrowse();
    if (QFileInfo(path).canonicalFilePath() == QFileInfo(fileName_).canonicalFilePath()) {
        first(); // the file holds these very records
        return;
    }
    Table source(schema_);
    source.setFileName(path);
    source.open();

    QStringList columns{QStringLiteral("rowid")};
    for (const FieldDef& field : schema_.fields) {
        columns.append(quotedName(field.name));
    }
    QStringList marks(columns.size(), QStringLiteral("?"));
    const QString insert = QStringLiteral("INSERT INTO records (%1) VALUES (%2)")
                               .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        exec(QStringLiteral("DELETE FROM records"));
        Statement read(source.prepare(QStringLiteral("SELECT ") + source.columnList_ +
                                      QStringLiteral(" FROM records ORDER BY rowid")));
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(read.get())) == SQLITE_ROW) {
            Row row = source.readRow(read.get());
            QVariantList binds{row.rowid};
            for (int i = 0; i < schema_.fields.size(); ++i) {
                // The copy may come from elsewhere: every value must fit its field here too.
                binds.append(i == autoIncField_ ? row.values[i]
                                                : toFieldValue(schema_.fields[i], row.values[i]));
            }
            Statement write(prepare(insert));
            write.bind(binds);
            if (sqlite3_step(write.get()) != SQLITE_DONE) {
                fail(QStringLiteral("cannot copy a record"));
            }
        }
        if (step != SQLITE_DONE) {
            source.fail(QStringLiteral("cannot read the records"));
        }
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    count_.reset();
    first();
}

// ---------------------------------------------------------------------------------------------
// Internals

void Table::requireOpen(const char* operation) const {
    if (!isOpen()) {
        throw TableError(QStringLiteral("Cannot %1: the table \"%2\" is not open.")
                             .arg(QLatin1String(operation), QDir::toNativeSeparators(fileName_)));
    }
}

void Table::requireBrowse() {
    requireOpen("move in the table");
    if (state_ == State::Edit || state_ == State::Insert) {
        if (modified_) {
            post();
        } else {
            cancel();
        }
    }
}

void Table::requireEditing(const char* operation) const {
    if (state_ != State::Edit && state_ != State::Insert) {
        throw TableError(QStringLiteral("Cannot %1: the table is not being edited or appended to.")
                             .arg(QLatin1String(operation)));
    }
}

void Table::invalidateCursor() {
    ahead_.clear();
    aheadReachesEnd_ = false;
    batchSize_ = kFirstBatch;
    walkSteps_ = 0;
}

// A sound file gives every record one place in the ordering, so a walk in one direction meets each
// record once. A damaged one may not: a value stored with a type other than its field's, or an index
// out of step with its records, can lead prior() or next() back to a record already passed, and the
// walk would go round for ever. It ends instead when a step stays on the same record, or when it has
// taken more steps than there are records (counted once, when a walk gets long).
bool Table::walkMovesOn(Direction direction, qint64 rowid) {
    if (walkSteps_ == 0 || walkDirection_ != direction) {
        walkDirection_ = direction;
        walkSteps_ = 0;
    }
    if (current_ && current_->rowid == rowid) {
        return false;
    }
    ++walkSteps_;
    return walkSteps_ <= kStepsBeforeCounting || walkSteps_ <= recordCount();
}

void Table::endWalk() {
    ahead_.clear();
    aheadReachesEnd_ = true;
}

sqlite3_stmt* Table::prepare(const QString& sql) {
    if (sqlite3_stmt* cached = statements_.value(sql)) {
        return cached;
    }
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(db_, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK) {
        fail(QStringLiteral("cannot read the table"));
    }
    statements_.insert(sql, statement);
    return statement;
}

void Table::exec(const QString& sql) {
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(QStringLiteral("cannot write the table"));
    }
}

QString Table::queryText(const QString& sql) {
    Statement use(prepare(sql));
    if (sqlite3_step(use.get()) != SQLITE_ROW) {
        return {};
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(use.get(), 0)));
}

void Table::fail(const QString& what) const {
    // A full disk, a busy file or a refused write says nothing about the file; anything else that
    // stops a statement on a file that opened means the file is damaged.
    const int code = db_ ? sqlite3_errcode(db_) & 0xff : SQLITE_MISUSE;
    const bool damaged = code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_FORMAT ||
                         code == SQLITE_RANGE || code == SQLITE_CANTOPEN || code == SQLITE_PERM ||
                         code == SQLITE_AUTH || code == SQLITE_SCHEMA ||
                         (db_ && (sqlite3_extended_errcode(db_) == SQLITE_IOERR_READ ||
                                  sqlite3_extended_errcode(db_) == SQLITE_IOERR_SHORT_READ));
    throw TableError(QStringLiteral("Table \"%1\": %2 (%3).")
                         .arg(QDir::toNativeSeparators(fileName_), what,
                              db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("closed")),
                     damaged ? TableError::Kind::Unreadable : TableError::Kind::Other);
}

Table::Row Table::readRow(sqlite3_stmt* statement) const {
    Row row;
    row.rowid = sqlite3_column_int64(statement, 0);
    row.values.reserve(schema_.fields.size());
    for (int i = 0; i < schema_.fields.size(); ++i) {
        const int column = i + 1;
        if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
            row.values.append(QVariant());
            continue;
        }
        switch (schema_.fields[i].type) {
        case FieldType::Text:
        case FieldType::Memo:
            row.values.append(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                  sqlite3_column_bytes(statement, column)));
            break;
        case FieldType::Boolean:
            row.values.append(sqlite3_column_int64(statement, column) != 0);
            break;
        case FieldType::Int64:
            row.values.append(static_cast<qlonglong>(sqlite3_column_int64(statement, column)));
            break;
        default:
            row.values.append(static_cast<int>(sqlite3_column_int64(statement, column)));
            break;
        }
    }
    return row;
}

QString Table::orderClause(Direction direction) const {
    const QString sense = direction == Direction::Forward ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    QStringList keys;
    for (int field : ordering_) {
        keys.append(quotedName(schema_.fields[field].name) + sense);
    }
    keys.append(QStringLiteral("rowid") + sense);
    return QStringLiteral(" ORDER BY ") + keys.join(QStringLiteral(", "));
}

// The filter terms and, when from is given, "comes after (or before) from in the ordering".
// The ordering always ends with the rowid, so every record has exactly one place.
QString Table::whereClause(Direction direction, const Row* from, QVariantList& binds) const {
    QStringList conditions;
    for (const FilterTerm& term : filterTerms_) {
        conditions.append(quotedName(schema_.fields[term.field].name) + QStringLiteral(" = ?"));
        binds.append(term.value);
    }
    if (from) {
        const int keyCount = static_cast<int>(ordering_.size()) + 1;
        const auto key = [&](int i) {
            return i < ordering_.size() ? quotedName(schema_.fields[ordering_[i]].name)
                                        : QStringLiteral("rowid");
        };
        const auto keyValue = [&](int i) {
            return i < ordering_.size() ? from->values[ordering_[i]] : QVariant(from->rowid);
        };
        bool anyNull = false;
        for (int i = 0; i < keyCount; ++i) {
            anyNull = anyNull || keyValue(i).isNull();
        }
        if (direction == Direction::Forward && !anyNull) {
            // A row value comparison the index can seek on. Nulls sort first, so a record with a
            // null where from has a value is before from, and the comparison leaves it out.
            QStringList keys;
            QStringList marks;
            for (int i = 0; i < keyCount; ++i) {
                keys.append(key(i));
                marks.append(QStringLiteral("?"));
                binds.append(keyValue(i));
            }
            conditions.append(
                keyCount == 1 ? QStringLiteral("rowid > ?")
                              : QStringLiteral("(%1) > (%2)")
                                    .arg(keys.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        } else {
            // Spelled out term by term, with nulls sorting before every value.
            QStringList alternatives;
            for (int i = 0; i < keyCount; ++i) {
                QStringList parts;
                QVariantList partBinds;
                for (int j = 0; j < i; ++j) {
                    if (keyValue(j).isNull()) {
                        parts.append(key(j) + QStringLiteral(" IS NULL"));
                    } else {
                        parts.append(key(j) + QStringLiteral(" = ?"));
                        partBinds.append(keyValue(j));
                    }
                }
                const QVariant value = keyValue(i);
                if (direction == Direction::Forward) {
                    if (value.isNull()) {
                        parts.append(key(i) + QStringLiteral(" IS NOT NULL"));
                    } else {
                        parts.append(key(i) + QStringLiteral(" > ?"));
                        partBinds.append(value);
                    }
                } else {
                    if (value.isNull()) {
                        continue; // nothing sorts before a null
                    }
                    parts.append(QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(key(i)));
                    partBinds.append(value);
                }
                alternatives.append(u'(' + parts.join(QStringLiteral(" AND ")) + u')');
                binds.append(partBinds);
            }
            conditions.append(alternatives.isEmpty()
                                  ? QStringLiteral("0")
                                  : u'(' + alternatives.join(QStringLiteral(" OR ")) + u')');
        }
    }
    return conditions.isEmpty() ? QString()
                                : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

std::vector<Table::Row> Table::fetch(Direction direction, const Row* from, int limit) {
    QVariantList binds;
    const QString where = whereClause(direction, from, binds);
    Statement use(prepare(QStringLiteral("SELECT ") + columnList_ + QStringLiteral(" FROM records") + where +
                          orderClause(direction) + QStringLiteral(" LIMIT ?")));
    binds.append(limit);
    use.bind(binds);
    std::vector<Row> rows;
    rows.reserve(limit);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(use.get())) == SQLITE_ROW) {
        rows.push_back(readRow(use.get()));
    }
    if (step != SQLITE_DONE) {
        fail(QStringLiteral("cannot read the records"));
    }
    return rows;
}

std::optional<Table::Row> Table::fetchOne(Direction direction, const Row* from) {
    std::vector<Row> rows = fetch(direction, from, 1);
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::move(rows.front());
}

} // namespace lumetra
