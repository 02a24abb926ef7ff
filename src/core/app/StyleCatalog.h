#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace lumetra {

// The window styles the user can choose from, and the look behind each.
//
// The style folder (STYLE_PATH) holds Qt style sheets and the map "styles.ini", which lists every
// style name in the order of the style list together with the sheet it uses ("Air.Style = dark.qss").
// Several names may share one sheet. Names are matched exactly as written, case included.
class StyleCatalog {
public:
    // The map file inside the style folder.
    static inline const QString MAP_FILE = QStringLiteral("styles.ini");
    // The style of a fresh session and the one a retired style name falls back to.
    static inline const QString DEFAULT_STYLE = QStringLiteral("Air.Style");
    // Text colour of the cloud lists under the four coloured styles (see usesAquaCloudText).
    static constexpr quint32 AQUA = 0xFF00FFFF;

    // Reads the map from stylePath (with or without a trailing separator). A missing or unreadable
    // map gives an empty catalog.
    explicit StyleCatalog(const QString& stylePath);

    const QString& stylePath() const { return m_stylePath; }

    // The style names in list order.
    const QStringList& names() const { return m_names; }

    // Position of name in the list (the first match), -1 when it is not listed.
    int indexOf(const QString& name) const;

    // Full path of the sheet file behind name; empty when the name is not listed.
    QString sheetPath(const QString& name) const;

    // The text of the sheet behind name; empty when the name is not listed or its file cannot be read.
    QString styleSheet(const QString& name) const;

    // A style name as read from the options: "Vapor.Style" is no longer offered and reads as
    // "Air.Style"; every other name is returned unchanged.
    static QString normalizedStyleName(const QString& stored);

    // Text colour (ARGB) of the mail and cloud lists for the style at styleIndex; -1 means no style
    // is selected. Indexes outside the list get the colour of no selection.
    static quint32 textColor(int styleIndex);

    // Whether the cloud album and photo lists show their text in AQUA under this style.
    static bool usesAquaCloudText(const QString& styleName);

private:
    QString m_stylePath;
    QStringList m_names;
    QStringList m_sheets; // sheet file name for each entry of m_names
};

} // namespace lumetra
