/*
 * Turns filter and ordering texts into field positions and typed values, and converts single
 * values to what a field stores. A filter text goes to a FilterReader, which moves one position
 * forward through it and throws TableError at the first mismatch. Number and boolean terms then
 * pass through toFieldValue, the conversion Table also applies when a field is set, and toInteger
 * does its whole-number and range checks. No state is kept between calls.
 */
#include "store/FilterExpression.h"

#include "store/TableError.h"

#include <limits>

namespace lumetra {

namespace {

// A single-use reader: pos_ only moves forward, so a second read() would start where the first one
// stopped. It keeps references to the text and the schema, so both must outlive it.
class FilterReader {
public:
    FilterReader(const QString& text, const TableSchema& schema)
        : text_(text)
        , schema_(schema) {}

    // Terms and AND alternate, and an AND commits the loop to another term: a text ending in AND
    // fails in readTerm, which expects "[".
    QList<FilterTerm> read() {
        QList<FilterTerm> terms;
        skipBlanks();
        if (atEnd()) {
            return terms;
        }
        for (;;) {
            terms.append(readTerm());
            skipBlanks();
            if (atEnd()) {
                return terms;
            }
            if (!readKeyword(QStringLiteral("AND"))) {
                fail(QStringLiteral("expected AND"));
            }
        }
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }

    void skipBlanks() {
        while (!atEnd() && text_[pos_].isSpace()) {
            ++pos_;
        }
    }

    // pos_ counts from 0, the reported position from 1.
    [[noreturn]] void fail(const QString& what) const {
        throw TableError(QStringLiteral("Filter %1: %2 at position %3.")
                             .arg(quotedFilterValue(text_), what)
                             .arg(pos_ + 1));
    }

    void expect(QChar ch) {
        skipBlanks();
        if (atEnd() || text_[pos_] != ch) {
            fail(QStringLiteral("expected \"%1\"").arg(ch));
        }
        ++pos_;
    }

    // Matches a whole word in any case and leaves pos_ alone when it fails. The word must be
    // followed by a blank, "[" or the end, so "and [Path]" and "AND[Path]" match but "ANDY" does
    // not.
    bool readKeyword(const QString& word) {
        if (text_.mid(pos_, word.size()).compare(word, Qt::CaseInsensitive) != 0) {
            return false;
        }
        const qsizetype after = pos_ + word.size();
        if (after < text_.size() && !text_[after].isSpace() && text_[after] != u'[') {
            return false;
        }
        pos_ = after;
        return true;
    }

    FilterTerm readTerm() {
        expect(u'[');
        // The name runs to the first "]", so a field whose name contains that character cannot be
        // filtered on.
        const qsizetype close = text_.indexOf(u']', pos_);
        if (close < 0) {
            fail(QStringLiteral("expected \"]\""));
        }
        const QString name = text_.mid(pos_, close - pos_).trimmed();
        const int field = schema_.indexOf(name);
        if (field < 0) {
            fail(QStringLiteral("unknown field \"%1\"").arg(name));
        }
        pos_ = close + 1;
        expect(u'=');
        expect(u'\'');
        QString value;
        for (;;) {
            if (atEnd()) {
                fail(QStringLiteral("unterminated text"));
            }
            const QChar ch = text_[pos_++];
            if (ch == u'\'') {
                // Two quotes in a row stand for one, and a lone quote ends the value: 'it''s'
                // gives it's. Blanks inside the quotes are kept, unlike those between tokens.
                if (!atEnd() && text_[pos_] == u'\'') {
                    value.append(u'\'');
                    ++pos_;
                    continue;
                }
                break;
            }
            value.append(ch);
        }
        const FieldDef& def = schema_.fields[field];
        // A filter compares with what the field can hold: the length limit does not apply to the value
        // looked for, only its type does.
        if (def.type == FieldType::Text || def.type == FieldType::Memo) {
            return {field, value};
        }
        if (def.type == FieldType::AutoInc) {
            return {field, toFieldValue(FieldDef::int32(def.name), value)};
        }
        return {field, toFieldValue(def, value)};
    }

    const QString& text_;
    const TableSchema& schema_;
    qsizetype pos_ = 0;
};

// Reads value as a whole number and requires it to lie between min and max, both included. The
// field serves only to name the culprit in the error.
qint64 toInteger(const FieldDef& field, const QVariant& value, qint64 min, qint64 max) {
    bool ok = false;
    qint64 number = 0;
    switch (value.typeId()) {
    case QMetaType::Bool:
        number = value.toBool() ? 1 : 0;
        ok = true;
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        ok = d == static_cast<double>(static_cast<qint64>(d));
        number = static_cast<qint64>(d);
        break;
    }
    case QMetaType::QString:
        // Blanks around the digits are accepted, so " 42 " gives 42, while an empty text leaves ok
        // false and is refused below.
        number = value.toString().trimmed().toLongLong(&ok);
        break;
    default:
        number = value.toLongLong(&ok);
        break;
    }
    if (!ok) {
        throw TableError(QStringLiteral("\"%1\" is not a valid whole number for field \"%2\".")
                             .arg(value.toString(), field.name));
    }
    if (number < min || number > max) {
        throw TableError(QStringLiteral("%1 is out of range for field \"%2\" (%3 to %4).")
                             .arg(number)
                             .arg(field.name)
                             .arg(min)
                             .arg(max));
    }
    return number;
}

} // namespace

QList<FilterTerm> parseFilterExpression(const QString& text, const TableSchema& schema) {
    return FilterReader(text, schema).read();
}

// The result keeps the order of the names, which is the order of the sort keys, and repeats a name
// given twice. Empty pieces are skipped, so "Name;;Path;" gives just Name and Path.
QList<int> parseOrdering(const QString& text, const TableSchema& schema) {
    QList<int> fields;
    if (text.trimmed().isEmpty()) {
        return fields;
    }
    for (const QString& part : text.split(u';')) {
        const QString name = part.trimmed();
        if (name.isEmpty()) {
            continue;
        }
        const int field = schema.indexOf(name);
        if (field < 0) {
            throw TableError(QStringLiteral("Ordering \"%1\": unknown field \"%2\".").arg(text, name));
        }
        fields.append(field);
    }
    return fields;
}

// The inverse of what readTerm does with a quoted value: it's becomes 'it''s' and reads back
// unchanged.
QString quotedFilterValue(const QString& value) {
    QString quoted = value;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

QVariant toFieldValue(const FieldDef& field, const QVariant& value) {
    if (value.isNull()) {
        if (field.type == FieldType::AutoInc) {
            throw TableError(QStringLiteral("Field \"%1\" is numbered automatically.").arg(field.name));
        }
        return {};
    }
    switch (field.type) {
    case FieldType::Text: {
        const QString text = value.toString();
        // Counts code points rather than UTF-16 units, so a character stored as a surrogate pair
        // uses up one place of the limit, not two.
        const qsizetype length = text.toUcs4().size();
        if (length > field.size) {
            throw TableError(
                QStringLiteral("A text of %1 characters is too long for field \"%2\", which holds %3.")
                    .arg(length)
                    .arg(field.name)
                    .arg(field.size));
        }
        return text;
    }
    case FieldType::Memo:
        return value.toString();
    case FieldType::Int32:
        return static_cast<int>(
            toInteger(field, value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    // Int16 values are also returned as int; only the range passed to toInteger tells them from
    // Int32.
    case FieldType::Int16:
        return static_cast<int>(
            toInteger(field, value, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
    case FieldType::Int64:
        return toInteger(field, value, std::numeric_limits<qint64>::min(),
                         std::numeric_limits<qint64>::max());
    case FieldType::Boolean: {
        // Text other than true or false falls through to the number check: "1" gives true, "2" is
        // out of range and "yes" is not a whole number.
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                return true;
            }
            if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                return false;
            }
        }
        return toInteger(field, value, 0, 1) != 0;
    }
    case FieldType::AutoInc:
        throw TableError(QStringLiteral("Field \"%1\" is numbered automatically.").arg(field.name));
    }
    return {};
}

} // namespace lumetra
