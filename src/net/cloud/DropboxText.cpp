/*
 * Encodes call arguments for an HTTP header and turns Dropbox's failures into sentences for the
 * user. The encoder stands alone. The failure path starts at dropboxFailureText(), which hands a
 * JSON error's summary to dropboxSummaryText() and otherwise chooses between the plain body and
 * the failure's own message. Nothing is kept between calls.
 */
#include "cloud/DropboxText.h"

#include <QJsonDocument>
#include <QStringList>

namespace lumetra::cloud {

QByteArray dropboxApiArg(const QJsonObject& arg) {
    const QString json = QString::fromUtf8(QJsonDocument(arg).toJson(QJsonDocument::Compact));
    QByteArray ascii;
    ascii.reserve(json.size() + 16);
    for (const QChar c : json) {
        const char16_t unit = c.unicode();
        if (unit < 0x7F) {
            ascii += static_cast<char>(unit);
        } else {
            // UTF-16 units, so characters beyond the first plane become surrogate pairs, as JSON wants.
            ascii += "\\u" + QByteArray::number(unit, 16).rightJustified(4, '0');
        }
    }
    return ascii;
}

QString dropboxSummaryText(const QString& summary) {
    QStringList parts = summary.split(u'/', Qt::SkipEmptyParts);
    while (!parts.isEmpty() && parts.last().startsWith(u'.')) {
        parts.removeLast(); // the ".." / "..." Dropbox appends
    }
    const QString code = parts.join(u'/');
    struct Known {
        const char* tag;
        const char* text;
    };
    static const Known kKnown[] = {
        {"not_found", "Dropbox has no file or folder at that place"},
        {"conflict", "Dropbox already has a file or folder of that name there"},
        {"insufficient_space", "Your Dropbox is full"},
        {"no_write_permission", "Dropbox does not allow writing there"},
        {"disallowed_name", "Dropbox does not allow that name"},
        {"malformed_path", "Dropbox cannot use that name or path"},
        {"not_folder", "That is a file, not a folder"},
        {"not_file", "That is a folder, not a file"},
        {"incorrect_offset", "Dropbox lost track of the upload"},
        {"too_many_write_operations", "Dropbox is busy with other changes; try again in a moment"},
        {"too_many_requests", "Dropbox asks to slow down; try again in a moment"},
        {"payload_too_large", "The file is too large for one upload"},
        {"unsupported_extension", "Dropbox makes no preview of this kind of file"},
        {"unsupported_image", "Dropbox makes no preview of this picture"},
        {"expired_access_token", "Dropbox ended the sign-in; please connect again"},
        {"invalid_access_token", "Dropbox refused the sign-in; please connect again"},
        {"missing_scope", "This program was not allowed to do that; please connect again"},
    };
    // The table's order decides, not the summary's, and whole segments are compared:
    // "path/conflict/file/.." is cut to path, conflict and file, and the "conflict" entry matches.
    for (const auto& known : kKnown) {
        if (parts.contains(QLatin1StringView(known.tag))) {
            return QStringLiteral("%1 (%2).").arg(QString::fromLatin1(known.text), code);
        }
    }
    // A code outside the table is still shown: "other/..." gives "Dropbox refused the request:
    // other."
    QString words = code;
    words.replace(u'/', u' ').replace(u'_', u' ');
    return words.isEmpty() ? QStringLiteral("Dropbox refused the request.")
                           : QStringLiteral("Dropbox refused the request: %1.").arg(words);
}

QString dropboxFailureText(const Failure& failure, const QByteArray& body) {
    // A body that is not JSON gives a null document with an empty object, so the summary stays
    // empty and the checks below decide.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QString summary = document.object().value(u"error_summary").toString();
    if (!summary.isEmpty()) {
        return dropboxSummaryText(summary);
    }
    // A call Dropbox cannot parse is answered 400 with one line of plain text.
    const QString text = QString::fromUtf8(body).trimmed();
    // A leading "<" points to an HTML page, which is no sentence for the user; such a body, or a
    // long one, falls through to the failure's own message.
    if (failure.httpStatus == 400 && !text.isEmpty() && !text.startsWith(u'<') && text.size() < 500 &&
        !document.isObject()) {
        return QStringLiteral("Dropbox refused the request: %1").arg(text);
    }
    return failure.message;
}

} // namespace lumetra::cloud
