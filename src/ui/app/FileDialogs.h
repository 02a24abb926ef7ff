#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace lumetra {

// What a file dialog is asked: title, filters in Qt's form, the 0-based filter shown first, the
// folder or file name it starts with.
struct FileDialogRequest {
    QString title;
    QStringList nameFilters;
    int filterIndex = 0;
    QString initialPath;
    QString defaultSuffix; // added to a typed name without one
};

// What the user chose: the files (empty when cancelled) and the filter the dialog ended on.
struct FileDialogAnswer {
    QStringList files;
    int filterIndex = 0;
    bool cancelled() const { return files.isEmpty(); }
};

// The program's file dialogs. The windows ask through this, so tests can answer in their place.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual FileDialogAnswer openFiles(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual FileDialogAnswer openFile(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual FileDialogAnswer saveFile(QWidget* parent, const FileDialogRequest& request) = 0;
};

// The toolkit's dialogs.
class QtFileDialogs : public FileDialogs {
public:
    FileDialogAnswer openFiles(QWidget* parent, const FileDialogRequest& request) override;
    FileDialogAnswer openFile(QWidget* parent, const FileDialogRequest& request) override;
    FileDialogAnswer saveFile(QWidget* parent, const FileDialogRequest& request) override;
};

} // namespace lumetra
