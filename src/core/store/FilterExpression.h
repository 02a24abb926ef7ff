#pragma once

#include "store/TableSchema.h"

#include <QList>
#include <QVariant>

namespace lumetra {

// One "[Field] = 'value'" term of a filter expression, with the value already converted to the
// field's type.
struct FilterTerm {
    int field = -1;
    QVariant value;
};

// Parses "[F1] = 'v1' AND [F2] = 'it''s'" against a schema. An empty or blank text is no filter.
// Throws TableError naming the position of the first thing it cannot read.
QList<FilterTerm> parseFilterExpression(const QString& text, const TableSchema& schema);

// Parses an ordering "F1;F2" into field positions; blanks around names are ignored, empty text is none.
QList<int> parseOrdering(const QString& text, const TableSchema& schema);

// Encloses value in single quotes, doubling every single quote inside it.
QString quotedFilterValue(const QString& value);

// Converts value to what the field stores, or throws TableError when it does not fit the field
// (too long a text, not a number, out of range). A null value stays null.
QVariant toFieldValue(const FieldDef& field, const QVariant& value);

} // namespace lumetra
