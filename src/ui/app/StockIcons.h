#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QToolButton;

namespace lumetra {

// The small symbols of the trees: a picture, a video and a music note, from the desktop's icon
// theme with the toolkit's own as a fallback. Made once per run and shared by every caller.
enum class StockIcon { Picture, Video, Music };
QIcon stockIcon(StockIcon which);

// The editor's on/off lamp: a lit green disc while a tool waits for a press, a dark grey one otherwise.
QPixmap lampPixmap(bool on);

// Shows the chosen colour as a flat swatch on a colour button.
void setColourSwatch(QToolButton* button, const QColor& colour);

} // namespace lumetra
