#include "slideshow/SlideShowStore.h"

#include "app/Session.h"

#include <QFileInfo>

namespace lumetra {

SlideShowStore::SlideShowStore(Session& session)
    : session_(session) {}

void SlideShowStore::OpenShowTables(const QString& folder) {
    OpenShowTable(pictures_, folder + FILE_DELIM + session_.CURRENT_SLIDESHOWFILE,
                  QStringLiteral("Name;Path"));
    OpenShowTable(audio_, folder + FILE_DELIM + session_.CURRENT_SLIDESHOWAUDFILE,
                  QStringLiteral("Name;Path"));
    OpenShowTable(headers_, folder + FILE_DELIM + session_.CURRENT_SLIDESHOWHDRFILE, QStringLiteral("Name"));
}

void SlideShowStore::OpenShowTable(Table& table, const QString& path, const QString& ordering) {
    table.close();
    table.setFileName(path);
    if (QFileInfo::exists(path)) {
        table.open();
    } else {
        table.createEmpty();
    }
    table.setOrdering(ordering);
    table.first();
}

} // namespace lumetra
