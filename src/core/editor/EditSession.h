#pragma once

#include "editor/SnapshotStore.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

namespace lumetra {

class Session;

// The picture being edited and its undo history.
//
// Image1 is the picture shown and edited; Image2 the picture as loaded (rotation and filters start
// from it); Image3 the second picture of two-picture filters; Image6 a clean copy the drawing tools
// paint their rubber bands over. Every recorded edit becomes a snapshot "base@n.ext" in the snapshot
// folder; the history is one sequence for the whole run, at most 301 snapshots long. Snapshots are
// kept in memory while they fit and written in the background (SnapshotStore), so recording and
// undoing cost no more than a copy of the picture, and an undone picture has exactly its old pixels.
class EditSession {
public:
    static constexpr int MAX_SNAPSHOTS = 301;
    // Asks the confirmation question; true when the user agreed.
    using Confirm = std::function<bool(const QString& question)>;

    // snapshotBudgetBytes: how many bytes of snapshot pixels stay in memory.
    explicit EditSession(Session& session, qint64 snapshotBudgetBytes = SnapshotStore::kDefaultBudgetBytes);

    QImage Image1;
    QImage Image2;
    QImage Image3;
    QImage Image6;
    QString PICTFILENAME;      // file name of the current picture, without folder
    QStringList DRWIMAGE_ARR;  // snapshot names by index, 0 unused
    bool RESIZEON_FLG = false; // the resize fields are shown and Resize applies

    // Puts a picture into the editor the way every loader does: Image1 and Image2 from the file at
    // CURRENT_PATH, Image3 from comparison (or the same picture). Throws IoError when it cannot be read.
    void loadFile(const QString& path, const QString& comparison = QString());
    // LoadPicture: the session step after a picture was loaded into Image1, Image2 and Image3.
    void LoadPicture();
    // SaveUndoImage: Image1 becomes the newest snapshot (nothing past the 301st). Its file is written
    // in the background; a failure is reported by snapshots().writeFailed.
    void SaveUndoImage();
    // UndoImage: drops the newest snapshot and shows the one before; the first is kept. Throws IoError
    // when the snapshot before has to be read from its file and cannot be; Image1 stays as it was.
    void UndoImage();
    // Shows the newest snapshot again (Image1 and Image6), dropping edits made since; throws IoError.
    void RestoreNewestImage();
    // Returns once every snapshot file recorded so far is written (or failed).
    void waitForSnapshotFiles() { snapshots_.waitForWrites(); }
    SnapshotStore& snapshots() { return snapshots_; }
    // ClearUndoImages: empties the snapshot folder and the names.
    void ClearUndoImages();
    // ChkSaveEdits: asks once whether to save an edited picture, and writes it when the user agrees.
    void ChkSaveEdits(const Confirm& confirm);

    // TrackBar1Change: the loaded picture turned about its centre by degrees (angles do not add up).
    void rotateLoaded(double degrees);
    // FlipBtnClick: top to bottom when vertical, else left to right.
    void flip(bool vertical);
    // ApplyResize: Image1 resampled to the typed size; sizes below 1 are refused (returns false).
    bool ApplyResize(const QString& heightText, const QString& widthText);
    // The other side of the size while the aspect is kept, from Image1's size: the ratio in single
    // precision, the product rounded half to even.
    int aspectWidthFor(int height) const;
    int aspectHeightFor(int width) const;

    // Writes image to path in the format of its extension (JPEG at JPG_QUAL) so that the file holds
    // either its old bytes or the whole new picture; throws IoError with the reason.
    void writePicture(const QImage& image, const QString& path) const;

    // The name of snapshot n of a picture file: base + "@" + n + extension.
    static QString snapshotName(const QString& pictFileName, int n);
    // The Save dialog's 1-based filter index for path's extension, or current for others.
    static int saveFilterIndexFor(const QString& path, int current);

private:
    Session& session_;
    SnapshotStore snapshots_;
};

} // namespace lumetra
