#include "editor/EditSession.h"

#include "app/AppPaths.h"
#include "app/Helpers.h"
#include "app/IoError.h"
#include "app/Numbers.h"
#include "app/Session.h"
#include "editor/PictureFile.h"
#include "files/SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTransform>

#include <cmath>

namespace lumetra {

namespace {

// Rounds to the nearest integer, halves to the even neighbour.
int roundHalfEven(float value) {
    return static_cast<int>(std::nearbyint(value));
}

} // namespace

EditSession::EditSession(Session& session, qint64 snapshotBudgetBytes)
    : session_(session)
    , snapshots_(snapshotBudgetBytes) {
    DRWIMAGE_ARR = QStringList(MAX_SNAPSHOTS + 1);
}

QString EditSession::snapshotName(const QString& pictFileName, int n) {
    const qsizetype dot = pictFileName.lastIndexOf(u'.');
    if (dot < 0) {
        return pictFileName + u'@' + QString::number(n);
    }
    return pictFileName.left(dot) + u'@' + QString::number(n) + pictFileName.mid(dot);
}

int EditSession::saveFilterIndexFor(const QString& path, int current) {
    static const QStringList order = {QStringLiteral("bmp"),  QStringLiteral("ico"), QStringLiteral("jpg"),
                                      QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
                                      QStringLiteral("tif"),  QStringLiteral("wmf")};
    const qsizetype at = order.indexOf(QFileInfo(path).suffix().toLower());
    return at < 0 ? current : static_cast<int>(at) + 1;
}

void EditSession::loadFile(const QString& path, const QString& comparison) {
    const QImage picture = readPictureFile(path);
    QImage second = picture;
    if (!comparison.isEmpty() && comparison != path) {
        // The second picture only feeds two-picture filters: one that is gone by now is no reason to
        // refuse the picture the user asked for.
        try {
            second = readPictureFile(comparison);
        } catch (const IoError&) {
        }
    }
    Image1 = picture;
    Image2 = picture;
    Image3 = second;
}

void EditSession::LoadPicture() {
    Session& s = session_;
    s.VIEWED_LIST.append(s.CURRENT_PATH);
    s.VIEWED_POS = static_cast<int>(s.VIEWED_LIST.size()) - 1;
    Image6 = Image1;
    const int slash = InStrRev(s.CURRENT_PATH, FILE_DELIM2);
    PICTFILENAME = slash > 0 ? s.CURRENT_PATH.mid(slash) : s.CURRENT_PATH;
    s.LASTPICTURE = s.CURRENT_PATH;
    s.CURRENT_PHOTOPATH = s.CURRENT_PATH;
    SaveUndoImage();
}

void EditSession::SaveUndoImage() {
    Session& s = session_;
    if (s.IMAGE_ARRPOS >= MAX_SNAPSHOTS) {
        return;
    }
    ++s.IMAGE_ARRPOS;
    const QString name = snapshotName(PICTFILENAME, s.IMAGE_ARRPOS);
    DRWIMAGE_ARR[s.IMAGE_ARRPOS] = name;
    snapshots_.put(s.IMAGE_ARRPOS, s.PICTFOLDER + name, Image1);
}

void EditSession::UndoImage() {
    Session& s = session_;
    if (s.IMAGE_ARRPOS <= 0) {
        s.IMAGE_ARRPOS = 1;
    }
    if (DRWIMAGE_ARR[s.IMAGE_ARRPOS].trimmed().isEmpty()) {
        return;
    }
    const QString newest = s.PICTFOLDER + DRWIMAGE_ARR[s.IMAGE_ARRPOS];
    if (snapshots_.contains(s.IMAGE_ARRPOS, newest) && s.IMAGE_ARRPOS >= 2) {
        snapshots_.remove(s.IMAGE_ARRPOS, newest);
        DRWIMAGE_ARR[s.IMAGE_ARRPOS].clear();
    }
    --s.IMAGE_ARRPOS;
    if (s.IMAGE_ARRPOS <= 0) {
        s.IMAGE_ARRPOS = 1;
    }
    Image1 = snapshots_.picture(s.IMAGE_ARRPOS, s.PICTFOLDER + DRWIMAGE_ARR[s.IMAGE_ARRPOS]);
    Image6 = Image1;
}

void EditSession::RestoreNewestImage() {
    const Session& s = session_;
    if (s.IMAGE_ARRPOS < 1 || DRWIMAGE_ARR[s.IMAGE_ARRPOS].trimmed().isEmpty()) {
        return;
    }
    Image1 = snapshots_.picture(s.IMAGE_ARRPOS, s.PICTFOLDER + DRWIMAGE_ARR[s.IMAGE_ARRPOS]);
    Image6 = Image1;
}

void EditSession::ClearUndoImages() {
    snapshots_.clear(); // no write may land after the folder was emptied
    QDir temp(session_.paths().dataPath(QStringLiteral("Temp")));
    for (const QString& name : temp.entryList(QDir::Files | QDir::Hidden)) {
        temp.remove(name);
    }
    for (int i = 1; i <= MAX_SNAPSHOTS; ++i) {
        DRWIMAGE_ARR[i].clear();
    }
}

void EditSession::ChkSaveEdits(const Confirm& confirm) {
    Session& s = session_;
    const bool ask = s.NEEDSAVE_FLG && Image1.width() != 0;
    s.NEEDSAVE_FLG = false;
    if (ask && confirm(QStringLiteral("Do you want to Save Changes to the File - ") + PICTFILENAME +
                       QStringLiteral(" ?"))) {
        writePicture(Image1, s.CURRENT_PHOTOPATH);
    }
}

void EditSession::rotateLoaded(double degrees) {
    Image1 = Image2.transformed(QTransform().rotate(degrees), Qt::SmoothTransformation);
}

void EditSession::flip(bool vertical) {
    Image1 = Image1.mirrored(!vertical, vertical);
}

bool EditSession::ApplyResize(const QString& heightText, const QString& widthText) {
    Image6 = Image1;
    const int height = leadingInteger(heightText);
    const int width = leadingInteger(widthText);
    if (height < 1 || width < 1) {
        return false;
    }
    Image1 = Image1.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    session_.NEEDSAVE_FLG = true;
    return true;
}

int EditSession::aspectWidthFor(int height) const {
    if (Image1.height() == 0) {
        return 0;
    }
    const float ratio = static_cast<float>(Image1.width()) / static_cast<float>(Image1.height());
    return roundHalfEven(ratio * static_cast<float>(height));
}

int EditSession::aspectHeightFor(int width) const {
    if (Image1.width() == 0) {
        return 0;
    }
    const float ratio = static_cast<float>(Image1.height()) / static_cast<float>(Image1.width());
    return roundHalfEven(ratio * static_cast<float>(width));
}

void EditSession::writePicture(const QImage& image, const QString& path) const {
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    const bool jpeg = format == "jpg" || format == "jpeg" || format == "jpe";
    saveImageSafely(image, path, format, jpeg ? session_.JPG_QUAL : -1);
}

} // namespace lumetra
