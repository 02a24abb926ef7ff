#pragma once

#include "slideshow/SlideShowTables.h"
#include "store/Table.h"

namespace lumetra {

class Session;

// The three slide-show tables: pictures, music and one header per show.
class SlideShowStore {
public:
    explicit SlideShowStore(Session& session);

    // OpenShowTable for the three tables, from the files in folder.
    void OpenShowTables(const QString& folder);

    Table& pictures() { return pictures_; }
    Table& audio() { return audio_; }
    Table& headers() { return headers_; }

private:
    static void OpenShowTable(Table& table, const QString& path, const QString& ordering);

    Session& session_;
    Table pictures_{slideShowPicturesSchema()};
    Table audio_{slideShowAudioSchema()};
    Table headers_{slideShowHeaderSchema()};
};

} // namespace lumetra
