#include "organizer/AlbumStore.h"

#include "app/Session.h"

#include <QFileInfo>

namespace lumetra {

AlbumStore::AlbumStore(Session& session)
    : session_(session) {}

void AlbumStore::OpenAlbumFile(const QString& path) {
    table_.close();
    table_.setFileName(path);
    if (QFileInfo::exists(path)) {
        table_.open();
    } else {
        table_.createEmpty();
    }
    table_.setOrdering(QStringLiteral("Name"));
    table_.first();
    Q_UNUSED(session_);
}

} // namespace lumetra
