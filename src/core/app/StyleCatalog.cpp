#include "app/StyleCatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <array>

namespace lumetra {

namespace {

constexpr quint32 WHITE = 0xFFFFFFFF;
constexpr quint32 BLACK = 0xFF000000;
constexpr quint32 BLUE = 0xFF0000FF;
constexpr quint32 ORANGE = 0xFFFFA500;
constexpr quint32 BLUE_VIOLET = 0xFF8A2BE2;
constexpr quint32 TOMATO = 0xFFFF6347;
constexpr quint32 ALICE_BLUE = 0xFFF0FBFF;
constexpr quint32 GREEN = 0xFF008000;
constexpr quint32 GRAY = 0xFF808080;

// Text colour by position in the style list. From Calypso (26) on the colour is chosen to read well
// on the sheet the style maps to: white on the dark looks, black on the light ones.
constexpr std::array<quint32, 35> TEXT_COLORS = {
    WHITE,       WHITE,       WHITE,      WHITE, WHITE, // Air .. Dark
    BLUE,        BLUE,        BLUE,                     // FMX.Platform.*
    ORANGE,                                             // GoldenGraphite
    BLACK,       BLACK,       BLACK,      BLACK,        // iOS .. Mac
    BLUE_VIOLET, BLUE_VIOLET,                           // MacBlue, MacGraphite
    TOMATO,                                             // RubyGraphite
    BLUE_VIOLET,                                        // Windows7
    ALICE_BLUE,  BLACK,       ALICE_BLUE, BLACK,        // Coral/Emerald Crystal and Dark
    ALICE_BLUE,                                         // Jet
    BLUE,                                               // Radiant
    GREEN,                                              // Sterling
    GRAY,                                               // Vapor
    ALICE_BLUE,                                         // Transparent
    WHITE,       BLACK,       WHITE,      BLACK,        // Calypso .. WedgeWoodLight
    WHITE,       WHITE,       WHITE,      WHITE, WHITE, // Purple .. Blue
};

} // namespace

StyleCatalog::StyleCatalog(const QString& stylePath)
    : m_stylePath(stylePath) {
    QFile map(QDir(stylePath).filePath(MAP_FILE));
    if (!map.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return;
    }
    QTextStream in(&map);
    QString line;
    while (in.readLineInto(&line)) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';') || line.startsWith(u'[')) {
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) {
            continue;
        }
        const QString name = line.left(eq).trimmed();
        const QString sheet = line.mid(eq + 1).trimmed();
        // A sheet is a plain file of the style folder, never a path leading elsewhere.
        if (name.isEmpty() || sheet.isEmpty() || QFileInfo(sheet).fileName() != sheet || sheet == u"..") {
            continue;
        }
        m_names.append(name);
        m_sheets.append(sheet);
    }
}

int StyleCatalog::indexOf(const QString& name) const {
    return static_cast<int>(m_names.indexOf(name));
}

QString StyleCatalog::sheetPath(const QString& name) const {
    const int index = indexOf(name);
    if (index < 0) {
        return {};
    }
    return QDir(m_stylePath).filePath(m_sheets.at(index));
}

QString StyleCatalog::styleSheet(const QString& name) const {
    const QString path = sheetPath(name);
    if (path.isEmpty()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QString StyleCatalog::normalizedStyleName(const QString& stored) {
    return stored == u"Vapor.Style" ? DEFAULT_STYLE : stored;
}

quint32 StyleCatalog::textColor(int styleIndex) {
    if (styleIndex < 0 || styleIndex >= static_cast<int>(TEXT_COLORS.size())) {
        return WHITE;
    }
    return TEXT_COLORS[static_cast<std::size_t>(styleIndex)];
}

bool StyleCatalog::usesAquaCloudText(const QString& styleName) {
    return styleName == u"Blue.Style" || styleName == u"Green.Style" || styleName == u"Purple.Style" ||
           styleName == u"Gray.Style";
}

} // namespace lumetra
