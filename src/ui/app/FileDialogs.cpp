/*
 * Each of the three dialog calls goes through run, which sets up a modal QFileDialog, waits for it
 * and turns the result into an answer; only the accept mode and file mode differ.
 */
#include "app/FileDialogs.h"

#include <QFileDialog>

namespace lumetra {

namespace {

FileDialogAnswer run(QWidget* parent, const FileDialogRequest& request, QFileDialog::AcceptMode accept,
                     QFileDialog::FileMode mode) {
    QFileDialog dialog(parent, request.title, request.initialPath);
    dialog.setAcceptMode(accept);
    dialog.setFileMode(mode);
    if (!request.defaultSuffix.isEmpty()) {
        dialog.setDefaultSuffix(request.defaultSuffix);
    }
    if (!request.nameFilters.isEmpty()) {
        dialog.setNameFilters(request.nameFilters);
        // An index outside the list, say 5 with three filters or -1, falls back to the first
        // filter.
        dialog.selectNameFilter(request.nameFilters.value(request.filterIndex, request.nameFilters.first()));
    }
    FileDialogAnswer answer;
    if (dialog.exec() == QDialog::Accepted) {
        answer.files = dialog.selectedFiles();
        // Comes out as -1 when the chosen filter is not in the request's list, as when no filters
        // were given.
        answer.filterIndex = static_cast<int>(request.nameFilters.indexOf(dialog.selectedNameFilter()));
    }
    return answer;
}

} // namespace

FileDialogAnswer QtFileDialogs::openFiles(QWidget* parent, const FileDialogRequest& request) {
    return run(parent, request, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles);
}

FileDialogAnswer QtFileDialogs::openFile(QWidget* parent, const FileDialogRequest& request) {
    return run(parent, request, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

FileDialogAnswer QtFileDialogs::saveFile(QWidget* parent, const FileDialogRequest& request) {
    return run(parent, request, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

} // namespace lumetra
