#pragma once

#include "store/FilterExpression.h"
#include "store/TableSchema.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <deque>
#include <functional>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace lumetra {

// A table of records with a fixed field list, stored in one file.
//
// The file is an SQLite database holding this one table. Every post and delete is committed to the
// file before it returns, so nothing is lost if the program dies; closing writes nothing new. After
// each commit the file alone holds every record: a copy of it is a whole table, and reading it needs
// no other file (a full disk or a read-only folder can still be read).
// The table is a cursor over the file: one record is current, records are visited in the order of
// the ordering (insertion order when it is empty) and only those that match the filter are seen.
// Records are read from the file in growing batches as the cursor moves, so a table of any size
// opens at once and memory stays small.
class Table {
public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Hook = std::function<void(Table&)>;

    explicit Table(TableSchema schema);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const TableSchema& schema() const { return schema_; }

    void setFileName(const QString& path) { fileName_ = path; }
    const QString& fileName() const { return fileName_; }

    // Loads the table from its file; throws TableError when the file is missing, is not a table file
    // or holds other fields. Opening an open table does nothing.
    void open();
    // Loads the table from its file for reading only: nothing is ever written, created or removed
    // beside it (a reader of another program's live tables). Throws TableError like open(); posts and
    // deletes on such a table fail.
    void openReadOnly();
    // Writes a new, empty table file with the field list under the file name (replacing any file
    // there) and opens it.
    void createEmpty();
    // Posts a pending edit that changed something, then closes the file.
    void close();
    // Drops a pending edit and closes the file; for giving up on a table that failed.
    void abandon() noexcept;
    bool isOpen() const { return state_ != State::Inactive; }
    State state() const { return state_; }

    int recordCount();
    bool isEmpty();
    void first();
    void next();
    void prior();
    void last();
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }

    // Field values of the current record (or of the record being edited), null when never set or
    // when the table has no current record.
    QVariant value(int field) const;
    QVariant value(const QString& field) const;
    // Changes a field of the record being edited or appended. Throws TableError when the value does
    // not fit the field; the record keeps its old value.
    void setValue(int field, const QVariant& value);
    void setValue(const QString& field, const QVariant& value);

    void append();
    void edit();
    void post();
    void cancel();
    void remove();
    void removeAll();
    bool isModified() const { return modified_; }

    // "F1;F2": ascending by those fields, insertion order among equals. The current record stays.
    void setOrdering(const QString& ordering);
    const QString& ordering() const { return orderingText_; }
    // "[F1] = 'v1' AND [F2] = 'v2'", empty for none. Moves to the first matching record.
    void setFilter(const QString& expression);
    const QString& filter() const { return filterText_; }

    // Makes the first record (in the current ordering, among those the filter lets through) whose
    // fields equal values exactly the current one. Returns false and leaves the cursor where it was
    // when there is none.
    bool locate(const QString& fields, const QVariantList& values);

    // Groups the posts and deletes made while it lives into one commit: a first start that fills a new
    // table with its defaults then waits for one flush to the disk, not one per record. commit() makes
    // them durable (throws TableError); a batch left without commit() takes them all back. Batches do
    // not nest.
    class Batch {
    public:
        explicit Batch(Table& table);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        void commit();

    private:
        Table& table_;
        bool open_ = false;
    };

    void setOnNewRecord(Hook hook) { onNewRecord_ = std::move(hook); }
    void setBeforePost(Hook hook) { beforePost_ = std::move(hook); }

    // Writes every record, whatever the filter, to a new table file at path, replacing it at once.
    void saveToFile(const QString& path);
    // Replaces every record with those of the table file at path. The file must be a table file with
    // this table's fields; otherwise nothing changes.
    void loadFromFile(const QString& path);

private:
    // Throws TableError when the table has no file name or its file is missing.
    void requireFile() const;
    struct Row {
        qint64 rowid = 0;
        QVariantList values;
    };
    enum class Direction { Forward, Backward };
    class Statement;

    void openFile(const QString& path, bool create, bool readOnly = false);
    void verifyTableFile();
    void createIndexes();
    void closeConnection() noexcept;
    QByteArray serialized();
    static void writeImage(const QString& path, const QByteArray& image);
    void requireOpen(const char* operation) const;
    void requireBrowse();
    void requireEditing(const char* operation) const;
    void invalidateCursor();
    bool walkMovesOn(Direction direction, qint64 rowid);
    void endWalk();

    sqlite3_stmt* prepare(const QString& sql);
    std::vector<Row> fetch(Direction direction, const Row* from, int limit);
    std::optional<Row> fetchOne(Direction direction, const Row* from);
    Row readRow(sqlite3_stmt* statement) const;
    QString orderClause(Direction direction) const;
    QString whereClause(Direction direction, const Row* from, QVariantList& binds) const;
    void exec(const QString& sql);
    QString queryText(const QString& sql);
    [[noreturn]] void fail(const QString& what) const;

    TableSchema schema_;
    QString fileName_;
    QString columnList_;
    int autoIncField_ = -1;
    sqlite3* db_ = nullptr;
    QHash<QString, sqlite3_stmt*> statements_;

    State state_ = State::Inactive;
    QString orderingText_;
    QList<int> ordering_;
    QString filterText_;
    QList<FilterTerm> filterTerms_;

    std::optional<Row> current_;
    std::deque<Row> ahead_; // records that follow the current one, already read
    bool aheadReachesEnd_ = false;
    int batchSize_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    std::optional<int> count_;
    qint64 walkSteps_ = 0; // steps of the walk under way, in walkDirection_
    Direction walkDirection_ = Direction::Forward;

    QVariantList buffer_;
    bool modified_ = false;
    Hook onNewRecord_;
    Hook beforePost_;
};

} // namespace lumetra
