#pragma once

#include <QString>
#include <QUrl>

namespace lumetra::cloud {

// The environment variable that points every service at one local server, for tests and benchmarks:
// "https://api.dropboxapi.com/2/files/list_folder" becomes
// "<base>/api.dropboxapi.com/2/files/list_folder". Unset in the program.
inline constexpr char kBaseVariable[] = "LUMETRA_CLOUD_BASE";

// The address to use for one of a service's real addresses.
QUrl cloudUrl(const QString& address);
QUrl cloudUrl(const QUrl& address);

} // namespace lumetra::cloud
