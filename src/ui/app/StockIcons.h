#pragma once

#include <QIcon>

namespace lumetra {

// The small symbols of the trees: a picture, a video and a music note, from the desktop's icon
// theme with the toolkit's own as a fallback.
enum class StockIcon { Picture, Video, Music };
QIcon stockIcon(StockIcon which);

} // namespace lumetra
