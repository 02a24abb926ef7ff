#pragma once

#include "app/Helpers.h"

#include <QString>

namespace lumetra {

// Hands a finished page to the system to show. Tests put a recording one in its place.
class PageOpener {
public:
    virtual ~PageOpener() = default;
    virtual bool openPage(const QString& path) = 0;
};

// The desktop's default handler (ShellOpen).
class ShellPageOpener final : public PageOpener {
public:
    bool openPage(const QString& path) override { return ShellOpen(path); }
};

} // namespace lumetra
