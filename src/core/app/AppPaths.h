#pragma once

#include <QString>
#include <QStringList>

namespace lumetra {

// Separators for composing paths and for splitting them with InStrRev.
inline const QString FILE_DELIM = QStringLiteral("/");
inline constexpr QChar FILE_DELIM2 = u'/';

// The data folders below ROOTPATH, in the order they are created at start.
inline const QStringList DATA_FOLDERS = {QStringLiteral("SlideShow"), QStringLiteral("Favorites"),
                                         QStringLiteral("EMailAttm"), QStringLiteral("Temp"),
                                         QStringLiteral("Styles"),    QStringLiteral("Pictures")};

// Where the program keeps its data and where its shipped files are.
struct AppPaths {
    QString rootPath;   // ROOTPATH: the working directory at start, no trailing separator
    QString macAppPath; // MACAPP_PATH: the program's installed data folder, with a trailing separator
    QString stylePath;  // STYLE_PATH: style files, with a trailing separator
    QString bmpPath;    // BMP_PATH: stock pictures, with a trailing separator

    // ROOTPATH from the current working directory, the installation folders from installDataDir.
    static AppPaths fromWorkingDirectory(const QString& installDataDir = installedDataDir());
    // The shipped data folder: share/lumetra beside the program's bin folder.
    static QString installedDataDir();

    // ROOTPATH + FILE_DELIM + name.
    QString dataPath(const QString& name) const { return rootPath + FILE_DELIM + name; }
    // PICTFOLDER: the snapshot folder, with a trailing separator.
    QString pictFolder() const { return dataPath(QStringLiteral("Temp")) + FILE_DELIM; }
    // COPYMOVETO_FOLDER (and the first SAVETOTRAN_FOLDER and WKDWNLD_PATH), with a trailing separator.
    QString picturesFolder() const { return dataPath(QStringLiteral("Pictures")) + FILE_DELIM; }

    // Creates each missing data folder in DATA_FOLDERS order (one level; ROOTPATH must exist).
    // Throws IoError naming the folder that cannot be created.
    void createDataFolders() const;
};

// Extension of the stock pictures in BMP_PATH.
inline const QString BMPFILE_EXT = QStringLiteral(".Bmp");

} // namespace lumetra
