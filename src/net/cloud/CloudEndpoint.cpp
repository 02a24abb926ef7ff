/*
 * Moves an absolute address under the base from the environment, its host becoming a path segment;
 * otherwise returns it unchanged.
 */
#include "cloud/CloudEndpoint.h"

namespace lumetra::cloud {

QUrl cloudUrl(const QUrl& address) {
    const QString base = qEnvironmentVariable(kBaseVariable);
    if (base.isEmpty() || address.isRelative()) {
        return address;
    }
    QUrl local(base);
    QString path = local.path();
    if (path.endsWith(u'/')) {
        path.chop(1);
    }
    // The parts go in still encoded, so percent escapes survive as they were.
    local.setPath(path + u'/' + address.host() + address.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    local.setQuery(address.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    return local;
}

QUrl cloudUrl(const QString& address) {
    return cloudUrl(QUrl(address));
}

} // namespace lumetra::cloud
