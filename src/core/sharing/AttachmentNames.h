#pragma once

#include <QByteArray>
#include <QString>

namespace lumetra {

// A received attachment's name is whatever the sender wrote: it may hold folders ("../../.bashrc",
// "C:\\x\\y.exe"), control characters, a leading dot that hides the file, or be empty or very long.
// These turn it into one plain file name that stays inside the folder it is saved to.

// The last component after "/" or "\\", without control or format characters, without leading dots
// and blanks, at most maxAttachmentNameBytes in UTF-8 (the extension kept where it can be); empty
// gives "attachment".
QString cleanAttachmentName(const QString& name);

inline constexpr int maxAttachmentNameBytes = 200;

// A name in folder that nothing (file, folder or link, even a dangling one) uses yet: the cleaned
// name, else "stem (2).ext", "stem (3).ext", ... within the same byte limit.
QString unusedAttachmentName(const QString& folder, const QString& cleanName);

// Writes data into folder under the cleaned, unused form of name, through a temporary file renamed
// into place without replacing anything; returns the path written. Throws IoError.
QString saveAttachment(const QString& folder, const QString& name, const QByteArray& data);

} // namespace lumetra
