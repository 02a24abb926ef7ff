#include "organizer/AlbumTable.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <sqlite3.h>

using namespace lumetra;

namespace {

TableSchema smallSchema() {
    return {{FieldDef::autoInc(QStringLiteral("ID")), FieldDef::text(QStringLiteral("Name"), 10),
             FieldDef::text(QStringLiteral("Path"), 20), FieldDef::int16(QStringLiteral("Count")),
             FieldDef::boolean(QStringLiteral("Flag")), FieldDef::memo(QStringLiteral("Notes"))},
            {QStringLiteral("Name;Path")}};
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TableTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString path(const QString& name) const { return dir_.filePath(name); }

    std::unique_ptr<Table> newTable(const QString& name, const TableSchema& schema = smallSchema()) {
        auto table = std::make_unique<Table>(schema);
        table->setFileName(path(name));
        table->createEmpty();
        return table;
    }

    static void add(Table& table, const QVariantList& values) {
        table.append();
        for (int i = 0; i < values.size(); ++i) {
            if (values[i].isValid()) {
                table.setValue(i + 1, values[i]);
            }
        }
        table.post();
    }

    static void addAlbumRecord(Table& table, const QString& type, const QString& name, const QString& link,
                               const QString& path) {
        table.append();
        table.setValue(QStringLiteral("RecordType"), type);
        table.setValue(QStringLiteral("Name"), name);
        table.setValue(QStringLiteral("LinkName"), link);
        table.setValue(QStringLiteral("Path"), path);
        table.post();
    }

    // The values of one field for every record the cursor visits from the first.
    static QStringList walk(Table& table, const QString& field) {
        QStringList seen;
        for (table.first(); !table.eof(); table.next()) {
            seen.append(table.value(field).isNull() ? QStringLiteral("<null>")
                                                    : table.value(field).toString());
        }
        return seen;
    }

    static QStringList walkBack(Table& table, const QString& field) {
        QStringList seen;
        for (table.last(); !table.bof(); table.prior()) {
            seen.append(table.value(field).isNull() ? QStringLiteral("<null>")
                                                    : table.value(field).toString());
        }
        return seen;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void orderingPutsHeadersBeforeEntries() {
        auto table = newTable(QStringLiteral("albums.cds"), albumTableSchema());
        addAlbumRecord(*table, QStringLiteral("DV"), QStringLiteral("clip.mp4"), QStringLiteral("Trips"),
                       QStringLiteral("/v/clip.mp4"));
        addAlbumRecord(*table, QStringLiteral("DA"), QStringLiteral("b.jpg"), QStringLiteral("Summer"),
                       QStringLiteral("/p/b.jpg"));
        addAlbumRecord(*table, QStringLiteral(" V"), QStringLiteral("Trips"), QStringLiteral("Summer"),
                       QString());
        addAlbumRecord(*table, QStringLiteral("DA"), QStringLiteral("a.jpg"), QStringLiteral("Summer"),
                       QStringLiteral("/p/a.jpg"));
        addAlbumRecord(*table, QStringLiteral("DM"), QStringLiteral("song.mp3"), QStringLiteral("Songs"),
                       QStringLiteral("/m/song.mp3"));
        addAlbumRecord(*table, QStringLiteral(" M"), QStringLiteral("Songs"), QStringLiteral("Summer"),
                       QString());
        addAlbumRecord(*table, QStringLiteral("DA"), QStringLiteral("c.jpg"), QStringLiteral("Autumn"),
                       QStringLiteral("/p/c.jpg"));
        addAlbumRecord(*table, QStringLiteral(" A"), QStringLiteral("Summer"), QStringLiteral("Summer"),
                       QString());
        addAlbumRecord(*table, QStringLiteral(" A"), QStringLiteral("Autumn"), QStringLiteral("Autumn"),
                       QString());

        table->setOrdering(QStringLiteral("RecordType;LinkName;Path"));
        QStringList visited;
        for (table->first(); !table->eof(); table->next()) {
            visited.append(table->value(1).toString() + u':' + table->value(2).toString());
        }
        QCOMPARE(visited, (QStringList{QStringLiteral(" A:Autumn"), QStringLiteral(" A:Summer"),
                                       QStringLiteral(" M:Songs"), QStringLiteral(" V:Trips"),
                                       QStringLiteral("DA:c.jpg"), QStringLiteral("DA:a.jpg"),
                                       QStringLiteral("DA:b.jpg"), QStringLiteral("DM:song.mp3"),
                                       QStringLiteral("DV:clip.mp4")}));
    }

    void emptyOrderingIsInsertionOrder() {
        auto table = newTable(QStringLiteral("insertion.cds"));
        for (const char* name : {"c", "a", "b"}) {
            add(*table, {QString::fromLatin1(name)});
        }
        QCOMPARE(walk(*table, QStringLiteral("Name")), (QStringList{"c", "a", "b"}));
        table->setOrdering(QStringLiteral("Name"));
        QCOMPARE(walk(*table, QStringLiteral("Name")), (QStringList{"a", "b", "c"}));
        table->setOrdering(QString());
        QCOMPARE(walk(*table, QStringLiteral("Name")), (QStringList{"c", "a", "b"}));
        QCOMPARE(walkBack(*table, QStringLiteral("Name")), (QStringList{"b", "a", "c"}));
    }

    void filterMatchesQuotedValuesExactly_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("expectedPaths");
        QTest::newRow("single quote") << QStringLiteral("O'Brien") << QStringList{"/1"};
        QTest::newRow("two quotes") << QStringLiteral("O''Brien") << QStringList{"/2"};
        QTest::newRow("other case") << QStringLiteral("o'brien") << QStringList{"/3"};
        QTest::newRow("trailing blank") << QStringLiteral("O'Brien ") << QStringList{"/4"};
        QTest::newRow("quote only") << QStringLiteral("'") << QStringList{"/5", "/6"};
        QTest::newRow("no match") << QStringLiteral("Brien") << QStringList{};
    }

    void filterMatchesQuotedValuesExactly() {
        QFETCH(QString, value);
        QFETCH(QStringList, expectedPaths);
        auto table = newTable(QStringLiteral("filter.cds"));
        add(*table, {QStringLiteral("O'Brien"), QStringLiteral("/1")});
        add(*table, {QStringLiteral("O''Brien"), QStringLiteral("/2")});
        add(*table, {QStringLiteral("o'brien"), QStringLiteral("/3")});
        add(*table, {QStringLiteral("O'Brien "), QStringLiteral("/4")});
        add(*table, {QStringLiteral("'"), QStringLiteral("/5")});
        add(*table, {QStringLiteral("'"), QStringLiteral("/6")});

        table->setFilter(QStringLiteral("[Name] = ") + quotedFilterValue(value));
        QCOMPARE(table->recordCount(), expectedPaths.size());
        QCOMPARE(walk(*table, QStringLiteral("Path")), expectedPaths);

        // Two terms joined by AND, and blanks around the parts of a term.
        table->setFilter(QStringLiteral("[Name] = ") + quotedFilterValue(value) +
                         QStringLiteral(" AND [Path]='/6'"));
        QCOMPARE(table->recordCount(), expectedPaths.contains(QStringLiteral("/6")) ? 1 : 0);
        table->setFilter(QString());
        QCOMPARE(table->recordCount(), 6);
    }

    void malformedFilterOrOrderingChangesNothing_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("ordering");
        QTest::newRow("unknown field") << QStringLiteral("[Nope] = 'x'") << QString();
        QTest::newRow("unterminated") << QStringLiteral("[Name] = 'x") << QString();
        QTest::newRow("value not quoted") << QStringLiteral("[Name] = x") << QString();
        QTest::newRow("missing AND") << QStringLiteral("[Name] = 'x' [Path] = 'y'") << QString();
        QTest::newRow("injection") << QStringLiteral("[Name] = 'a' OR 1=1 --'") << QString();
        QTest::newRow("number field") << QStringLiteral("[Count] = 'many'") << QString();
        QTest::newRow("unknown ordering") << QString() << QStringLiteral("Name;Size");
    }

    void malformedFilterOrOrderingChangesNothing() {
        QFETCH(QString, filter);
        QFETCH(QString, ordering);
        auto table = newTable(QStringLiteral("malformed.cds"));
        add(*table, {QStringLiteral("b")});
        add(*table, {QStringLiteral("a")});
        table->setFilter(QStringLiteral("[Name] = 'a'"));
        QVERIFY_THROWS_EXCEPTION(TableError,
                                 filter.isEmpty() ? table->setOrdering(ordering) : table->setFilter(filter));
        QCOMPARE(table->filter(), QStringLiteral("[Name] = 'a'"));
        QCOMPARE(table->ordering(), QString());
        QCOMPARE(walk(*table, QStringLiteral("Name")), QStringList{"a"});
    }

    void locateIsExactAndFollowsOrdering() {
        auto table = newTable(QStringLiteral("locate.cds"));
        add(*table, {QStringLiteral("abc"), QStringLiteral("/z")});
        add(*table, {QStringLiteral("ABC"), QStringLiteral("/y")});
        add(*table, {QStringLiteral("abc"), QStringLiteral("/a")});
        add(*table, {QStringLiteral("abc "), QStringLiteral("/b")});

        QVERIFY(table->locate(QStringLiteral("Name"), {QStringLiteral("ABC")}));
        QCOMPARE(table->value(QStringLiteral("Path")).toString(), QStringLiteral("/y"));
        QVERIFY(!table->locate(QStringLiteral("Name"), {QStringLiteral("Abc")}));
        QCOMPARE(table->value(QStringLiteral("Path")).toString(), QStringLiteral("/y")); // did not move

        // Insertion order finds the first one added; ordered by path, the smallest path.
        QVERIFY(table->locate(QStringLiteral("Name"), {QStringLiteral("abc")}));
        QCOMPARE(table->value(QStringLiteral("Path")).toString(), QStringLiteral("/z"));
        table->setOrdering(QStringLiteral("Name;Path"));
        QVERIFY(table->locate(QStringLiteral("Name"), {QStringLiteral("abc")}));
        QCOMPARE(table->value(QStringLiteral("Path")).toString(), QStringLiteral("/a"));
        // Walking on from a located record continues in the ordering.
        table->next();
        QCOMPARE(table->value(QStringLiteral("Path")).toString(), QStringLiteral("/z"));

        QVERIFY(table->locate(QStringLiteral("Name;Path"), {QStringLiteral("abc "), QStringLiteral("/b")}));
        table->setFilter(QStringLiteral("[Path] = '/z'"));
        QVERIFY(!table->locate(QStringLiteral("Path"), {QStringLiteral("/a")})); // the filter hides it
        QVERIFY_THROWS_EXCEPTION(TableError,
                                 table->locate(QStringLiteral("Name;Path"), {QStringLiteral("abc")}));
    }

    void recordsSurviveCloseAndReopen() {
        auto table = newTable(QStringLiteral("reopen.cds"));
        add(*table, {QStringLiteral("one"), QStringLiteral("/1"), 7, true, QStringLiteral("a long note")});
        add(*table, {QStringLiteral("two"), QString(), QVariant(), false});
        add(*table, {QStringLiteral("three")});
        QCOMPARE(table->value(0).toInt(), 3);
        table->remove();
        table->close();

        Table again(smallSchema());
        again.setFileName(path(QStringLiteral("reopen.cds")));
        again.open();
        QCOMPARE(again.recordCount(), 2);
        QCOMPARE(again.value(0).toInt(), 1);
        QCOMPARE(again.value(3).toInt(), 7);
        QCOMPARE(again.value(4).toBool(), true);
        QCOMPARE(again.value(5).toString(), QStringLiteral("a long note"));
        again.next();
        QCOMPARE(again.value(2).toString(), QString()); // set to an empty text: not null
        QVERIFY(!again.value(2).isNull());
        QVERIFY(again.value(3).isNull()); // never set
        QCOMPARE(again.value(4).toBool(), false);
        // A deleted number is not given again.
        add(again, {QStringLiteral("four")});
        QCOMPARE(again.value(0).toInt(), 4);
    }

    // A batch commits its posts once; one abandoned (an error on the way) takes all of them back.
    void batchCommitsOnceOrNotAtAll() {
        auto table = newTable(QStringLiteral("batch.cds"));
        add(*table, {QStringLiteral("before")});
        {
            Table::Batch batch(*table);
            add(*table, {QStringLiteral("one")});
            add(*table, {QStringLiteral("two")});
            batch.commit();
        }
        {
            Table::Batch batch(*table);
            add(*table, {QStringLiteral("lost")});
            table->first();
            table->remove();
        }
        QCOMPARE(walk(*table, QStringLiteral("Name")),
                 (QStringList{QStringLiteral("before"), QStringLiteral("one"), QStringLiteral("two")}));
        QCOMPARE(table->recordCount(), 3);
        table->close();

        Table again(smallSchema());
        again.setFileName(path(QStringLiteral("batch.cds")));
        again.open();
        QCOMPARE(walk(again, QStringLiteral("Name")),
                 (QStringList{QStringLiteral("before"), QStringLiteral("one"), QStringLiteral("two")}));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("batch.cds-journal"))));
    }

    void savedCopyRoundTrips() {
        auto table = newTable(QStringLiteral("source.cds"));
        for (int i = 0; i < 40; ++i) {
            add(*table, {QStringLiteral("n%1").arg(i), QStringLiteral("/p%1").arg(i), i});
        }
        table->setFilter(QStringLiteral("[Name] = 'n3'"));
        QDir().mkpath(path(QStringLiteral("backup")));
        const QString copy = path(QStringLiteral("backup/Copy.cds"));
        QFile::remove(copy);
        table->saveToFile(copy);
        QVERIFY(!QFile::exists(copy + QStringLiteral("-wal")));
        QVERIFY(!QFile::exists(copy + QStringLiteral(".partial")));

        auto other = newTable(QStringLiteral("target.cds"));
        add(*other, {QStringLiteral("gone")});
        other->loadFromFile(copy);
        QCOMPARE(other->recordCount(), 40); // the filter of the source did not limit the copy
        QStringList names = walk(*other, QStringLiteral("Name"));
        QCOMPARE(names.first(), QStringLiteral("n0"));
        QCOMPARE(names.last(), QStringLiteral("n39"));
        QVERIFY(other->locate(QStringLiteral("Name"), {QStringLiteral("n17")}));
        QCOMPARE(other->value(0).toInt(), 17 + 1);
        QCOMPARE(other->value(3).toInt(), 17);
        // The loaded records are in the target's own file.
        other->close();
        other->open();
        QCOMPARE(other->recordCount(), 40);

        // Saving over an existing copy replaces it.
        add(*table, {QStringLiteral("n40")});
        table->saveToFile(copy);
        Table check(smallSchema());
        check.setFileName(copy);
        check.open();
        QCOMPARE(check.recordCount(), 41);
    }

    void refusesFilesThatAreNotTableFiles_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << QByteArray("ID;Name\n1;x\n") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("random") << QByteArray(5000, '\x5a') << QString();
        QTest::newRow("other database") << QByteArray() << QStringLiteral("sqlite");
        QTest::newRow("other fields") << QByteArray() << QStringLiteral("fields");
    }

    void refusesFilesThatAreNotTableFiles() {
        QFETCH(QByteArray, content);
        QFETCH(QString, kind);
        const QString file =
            path(QStringLiteral("bad-%1.cds").arg(QTest::currentDataTag()).replace(u' ', u'_'));
        QFile::remove(file);
        if (kind == QLatin1String("sqlite")) {
            sqlite3* db = nullptr;
            sqlite3_open(QFile::encodeName(file).constData(), &db);
            sqlite3_exec(db, "CREATE TABLE records (ID INTEGER, Name TEXT)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else if (kind == QLatin1String("fields")) {
            Table albums(albumTableSchema());
            albums.setFileName(file);
            albums.createEmpty();
        } else {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        const QByteArray before = fileBytes(file);

        Table table(smallSchema());
        table.setFileName(file);
        QVERIFY_THROWS_EXCEPTION(TableError, table.open());
        QVERIFY(!table.isOpen());
        QCOMPARE(fileBytes(file), before);

        // Loading such a file into a table leaves the table's records as they were.
        auto target = newTable(QStringLiteral("load-target.cds"));
        add(*target, {QStringLiteral("kept")});
        QVERIFY_THROWS_EXCEPTION(TableError, target->loadFromFile(file));
        QCOMPARE(walk(*target, QStringLiteral("Name")), QStringList{"kept"});
        QCOMPARE(fileBytes(file), before);
    }

    void refusesValuesThatBreakTheirField_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text one too long")
            << QStringLiteral("Name") << QVariant(QStringLiteral("elevenchars"));
        QTest::newRow("not a number") << QStringLiteral("Count") << QVariant(QStringLiteral("12a"));
        QTest::newRow("out of 16 bits") << QStringLiteral("Count") << QVariant(70000);
        QTest::newRow("fraction") << QStringLiteral("Count") << QVariant(1.5);
        QTest::newRow("not a boolean") << QStringLiteral("Flag") << QVariant(QStringLiteral("maybe"));
        QTest::newRow("numbered field") << QStringLiteral("ID") << QVariant(99);
    }

    void refusesValuesThatBreakTheirField() {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        auto table = newTable(QStringLiteral("types.cds"));
        add(*table, {QStringLiteral("ten chars!"), QStringLiteral("/x"), 5, true});
        const QByteArray before = fileBytes(path(QStringLiteral("types.cds")));

        table->edit();
        QVERIFY_THROWS_EXCEPTION(TableError, table->setValue(field, value));
        table->post();
        QCOMPARE(fileBytes(path(QStringLiteral("types.cds"))), before);
        table->close();
        table->open();
        QCOMPARE(table->value(QStringLiteral("Name")).toString(), QStringLiteral("ten chars!"));
        QCOMPARE(table->value(QStringLiteral("Count")).toInt(), 5);
        QCOMPARE(table->value(QStringLiteral("Flag")).toBool(), true);

        // Values that fit are converted to the field's type.
        table->edit();
        table->setValue(QStringLiteral("Count"), QStringLiteral(" -12"));
        table->setValue(QStringLiteral("Flag"), QStringLiteral("False"));
        table->setValue(QStringLiteral("Name"), QStringLiteral("ééééééééé€")); // ten characters
        table->post();
        QCOMPARE(table->value(QStringLiteral("Count")), QVariant(-12));
        QCOMPARE(table->value(QStringLiteral("Flag")), QVariant(false));
    }

    void walksAcrossBatchesWithNullKeys() {
        auto table = newTable(QStringLiteral("batches.cds"));
        QList<std::pair<QString, QString>> expected; // (path or "" for null, name)
        for (int i = 0; i < 150; ++i) {
            // Paths and names repeat, so many records tie on both and only their order of insertion
            // tells them apart, across the batches the cursor reads.
            const QString name = QStringLiteral("n%1").arg(i % 6);
            const bool nullPath = i % 7 == 0;
            const QString pathText = QStringLiteral("/%1").arg((i * 37) % 12, 2, 10, QChar(u'0'));
            add(*table, {name, nullPath ? QVariant() : QVariant(pathText)});
            expected.append({nullPath ? QString() : pathText, name});
        }
        // Nulls sort first; ties keep insertion order.
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            if (a.first.isNull() != b.first.isNull()) {
                return a.first.isNull();
            }
            return a.first != b.first ? a.first < b.first : a.second < b.second;
        });
        QStringList expectedWalk;
        for (const auto& [pathText, name] : expected) {
            expectedWalk.append((pathText.isNull() ? QStringLiteral("<null>") : pathText) + u'|' + name);
        }

        table->setOrdering(QStringLiteral("Path;Name"));
        QStringList forward;
        QList<int> ids;
        for (table->first(); !table->eof(); table->next()) {
            const QVariant p = table->value(2);
            forward.append((p.isNull() ? QStringLiteral("<null>") : p.toString()) + u'|' +
                           table->value(1).toString());
            ids.append(table->value(0).toInt());
        }
        QCOMPARE(forward, expectedWalk);
        for (int i = 1; i < ids.size(); ++i) {
            if (forward[i] == forward[i - 1]) {
                QVERIFY(ids[i] > ids[i - 1]);
            }
        }
        QCOMPARE(walkBack(*table, QStringLiteral("Name")).size(), 150);

        // Deleting while walking: the record after a deleted one becomes current.
        int removed = 0;
        table->first();
        while (!table->eof()) {
            if (table->value(QStringLiteral("Name")).toString() == QLatin1String("n5")) {
                table->remove();
                ++removed;
            } else {
                table->next();
            }
        }
        QCOMPARE(table->recordCount(), 150 - removed);
        table->setFilter(QStringLiteral("[Name] = 'n5'"));
        QCOMPARE(table->recordCount(), 0);
        QVERIFY(table->eof() && table->bof());
    }

    void deleteAndEditKeepTheCursorSensible() {
        auto table = newTable(QStringLiteral("cursor.cds"));
        for (const char* name : {"a", "b", "c", "d"}) {
            add(*table, {QString::fromLatin1(name)});
        }
        table->setOrdering(QStringLiteral("Name"));
        QVERIFY(table->locate(QStringLiteral("Name"), {QStringLiteral("b")}));
        table->remove();
        QCOMPARE(table->value(1).toString(), QStringLiteral("c"));
        table->last();
        QVERIFY(table->eof());
        table->remove(); // the last one: the one before it becomes current
        QCOMPARE(table->value(1).toString(), QStringLiteral("c"));

        // An edited record takes its new place in the ordering.
        table->first();
        table->edit();
        table->setValue(1, QStringLiteral("z"));
        table->post();
        QCOMPARE(table->value(1).toString(), QStringLiteral("z"));
        table->next();
        QVERIFY(table->eof());
        QCOMPARE(walk(*table, QStringLiteral("Name")), (QStringList{"c", "z"}));

        // Moving posts a changed record and drops an untouched new one.
        table->first();
        table->edit();
        table->setValue(1, QStringLiteral("y"));
        table->next();
        table->append();
        table->first();
        QCOMPARE(walk(*table, QStringLiteral("Name")), (QStringList{"y", "z"}));
        table->append();
        table->setValue(1, QStringLiteral("x"));
        table->cancel();
        QCOMPARE(table->recordCount(), 2);
    }

    void hooksRunOnAppendAndPost() {
        auto table = newTable(QStringLiteral("hooks.cds"));
        table->setOnNewRecord([](Table& t) { t.setValue(QStringLiteral("Count"), 110); });
        table->setBeforePost([](Table& t) {
            if (t.value(QStringLiteral("Name")).toString() == QLatin1String("refuse")) {
                throw TableError(QStringLiteral("refused"));
            }
            t.setValue(QStringLiteral("Path"), t.value(QStringLiteral("Name")).toString().toUpper());
        });
        table->append();
        QCOMPARE(table->value(QStringLiteral("Count")).toInt(), 110);
        table->setValue(QStringLiteral("Name"), QStringLiteral("abc"));
        table->post();
        QCOMPARE(table->value(QStringLiteral("Path")).toString(), QStringLiteral("ABC"));

        table->append();
        table->setValue(QStringLiteral("Name"), QStringLiteral("refuse"));
        QVERIFY_THROWS_EXCEPTION(TableError, table->post());
        table->cancel();
        QCOMPARE(table->recordCount(), 1);
    }

    void emptyTableAndClosedTable() {
        auto table = newTable(QStringLiteral("empty.cds"));
        QVERIFY(table->eof() && table->bof());
        QCOMPARE(table->recordCount(), 0);
        QVERIFY(table->value(1).isNull());
        table->next();
        table->prior();
        QVERIFY(table->eof() && table->bof());
        QVERIFY_THROWS_EXCEPTION(TableError, table->edit());
        QVERIFY_THROWS_EXCEPTION(TableError, table->remove());
        table->close();
        QVERIFY(!table->isOpen());
        QVERIFY_THROWS_EXCEPTION(TableError, table->first());

        Table missing(smallSchema());
        missing.setFileName(path(QStringLiteral("missing.cds")));
        QVERIFY_THROWS_EXCEPTION(TableError, missing.open());
        QVERIFY(!QFile::exists(path(QStringLiteral("missing.cds"))));
    }

    void tablesOnOneFileShareItAndLeaveOneFileAtRest() {
        QDir().mkpath(path(QStringLiteral("shared")));
        const QString file = path(QStringLiteral("shared/Accounts.cds"));
        {
            Table writer(smallSchema());
            writer.setFileName(file);
            writer.createEmpty();
            writer.close();
        }
        const auto folderEntries = [&] {
            return QDir(path(QStringLiteral("shared"))).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        };
        QCOMPARE(folderEntries(), QStringList{"Accounts.cds"});
        const QByteArray atRest = fileBytes(file);

        Table reader(smallSchema());
        reader.setFileName(file);
        reader.open();
        reader.setOrdering(QStringLiteral("Name"));
        reader.first();
        // Opening and reading leaves the folder as it was.
        QCOMPARE(folderEntries(), QStringList{"Accounts.cds"});
        QCOMPARE(fileBytes(file), atRest);

        Table writer(smallSchema());
        writer.setFileName(file);
        writer.open();
        add(writer, {QStringLiteral("alice")});
        reader.first();
        QCOMPARE(reader.value(1).toString(), QStringLiteral("alice"));
        add(writer, {QStringLiteral("bob")});
        reader.close();
        writer.close();
        QCOMPARE(folderEntries(), QStringList{"Accounts.cds"});
    }
};

} // namespace

QTEST_GUILESS_MAIN(TableTest)
#include "tst_table.moc"
