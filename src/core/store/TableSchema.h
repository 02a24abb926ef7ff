#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace lumetra {

enum class FieldType { Text, Memo, Int32, Int16, Int64, Boolean, AutoInc };

// One column of a table. Text fields carry their maximum length in characters.
struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;

    static FieldDef text(const QString& name, int size) { return {name, FieldType::Text, size}; }
    static FieldDef memo(const QString& name) { return {name, FieldType::Memo, 0}; }
    static FieldDef int32(const QString& name) { return {name, FieldType::Int32, 0}; }
    static FieldDef int16(const QString& name) { return {name, FieldType::Int16, 0}; }
    static FieldDef int64(const QString& name) { return {name, FieldType::Int64, 0}; }
    static FieldDef boolean(const QString& name) { return {name, FieldType::Boolean, 0}; }
    static FieldDef autoInc(const QString& name) { return {name, FieldType::AutoInc, 0}; }

    friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

// The fixed field list of a table, and the orderings its owner walks often enough to deserve an index
// (each written like an ordering, "RecordType;LinkName;Path").
struct TableSchema {
    QList<FieldDef> fields;
    QStringList indexedOrderings;

    int indexOf(const QString& name) const {
        for (int i = 0; i < fields.size(); ++i) {
            if (fields[i].name == name) {
                return i;
            }
        }
        return -1;
    }
};

} // namespace lumetra
