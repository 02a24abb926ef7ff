#pragma once

#include <QString>

namespace lumetra {

// The question asked before a package that arrived is merged; name is what followed "File" in the
// resource's description.
QString addReceivedPackageQuestion(const QString& name);

// The receiving step of a package, for the LAN and mail alike: the sender-side package files left in
// rootPath (ROOTPATH) by this copy's own last send ("Transfer.Zip", "Transfer2.Zip", "Transfer.cds",
// "Transfer2.cds") are removed, then the complete package at arrivedPath is flushed to the disk and
// moved to saveToFolder (SAVETOTRAN_FOLDER, with or without a trailing "/") + "Transfer.Zip",
// replacing one there. It stays there whether or not the user merges it, until the next one arrives.
//
// Returns that path. Throws IoError with the system's reason when the package cannot be put there; the
// arrived file is then where it was. Flushing a large package takes a moment: not on the UI thread.
QString keepReceivedPackage(const QString& arrivedPath, const QString& rootPath, const QString& saveToFolder);

} // namespace lumetra
