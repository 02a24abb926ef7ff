#include "sharing/AttachmentNames.h"

#include "app/IoError.h"
#include "files/SafeFile.h"

#include <QChar>
#include <QFileInfo>

namespace lumetra {

namespace {

qsizetype utf8Size(const QString& text) {
    return text.toUtf8().size();
}

bool hidden(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format ||
           category == QChar::Other_Surrogate;
}

// stem and ".ext"; a dot that starts the name or an overlong extension is part of the stem.
std::pair<QString, QString> splitExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || utf8Size(name.mid(dot)) > 20) {
        return {name, QString()};
    }
    return {name.left(dot), name.mid(dot)};
}

// stem shortened by whole characters until stem + tail fits the limit.
QString fitted(QString stem, const QString& tail) {
    const qsizetype room = maxAttachmentNameBytes - utf8Size(tail);
    while (!stem.isEmpty() && utf8Size(stem) > room) {
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    }
    return stem + tail;
}

bool taken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString cleanAttachmentName(const QString& name) {
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    QString kept;
    for (const char32_t c : name.mid(cut + 1).toUcs4()) {
        if (!hidden(c)) {
            kept += QString::fromUcs4(&c, 1);
        }
    }
    qsizetype start = 0;
    while (start < kept.size() && (kept[start] == u'.' || kept[start].isSpace())) {
        ++start;
    }
    kept = kept.mid(start).trimmed();
    if (utf8Size(kept) > maxAttachmentNameBytes) {
        const auto [stem, extension] = splitExtension(kept);
        kept = fitted(stem, extension).trimmed();
    }
    return kept.isEmpty() ? QStringLiteral("attachment") : kept;
}

QString unusedAttachmentName(const QString& folder, const QString& cleanName) {
    if (!taken(folder + u'/' + cleanName)) {
        return cleanName;
    }
    const auto [stem, extension] = splitExtension(cleanName);
    for (int n = 2; n < 100000; ++n) {
        const QString candidate = fitted(stem, QStringLiteral(" (%1)").arg(n) + extension);
        if (!taken(folder + u'/' + candidate)) {
            return candidate;
        }
    }
    throw IoError(
        QStringLiteral("Cannot write \"%1\" in \"%2\": too many files of that name.").arg(cleanName, folder));
}

QString saveAttachment(const QString& folder, const QString& name, const QByteArray& data) {
    const QString clean = cleanAttachmentName(name);
    // Another program may take the name between the check and the rename: the rename never replaces,
    // so a lost race only means trying the next name.
    for (int attempt = 0;; ++attempt) {
        const QString path = folder + u'/' + unusedAttachmentName(folder, clean);
        try {
            SafeFile file(path, SafeFile::Existing::Keep);
            file.write(data);
            file.commit();
            return path;
        } catch (const IoError&) {
            if (attempt >= 3 || !taken(path)) {
                throw;
            }
        }
    }
}

} // namespace lumetra
