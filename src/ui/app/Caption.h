#pragma once

#include <QString>

namespace lumetra {

// The caption every title of the main window starts with.
inline const QString HLDCAPTION = QStringLiteral("Lumetra 8 for Linux");

} // namespace lumetra
