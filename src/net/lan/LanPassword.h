#pragma once

#include <QString>

namespace lumetra::lan {

// The LAN password is a setting kept in the keyring, the same on every copy that is to pair; a copy
// proves it knows it without sending it. Until the user picks another, every copy has the same four
// digits, so that two fresh installs can pair at once.
inline const QString kDefaultPassword = QStringLiteral("2413");
inline const QString kPasswordKey = QStringLiteral("lan/password");

} // namespace lumetra::lan
