#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

class QLabel;
class QPainter;
class QToolButton;

namespace lumetra {

class FileDialogs;
class PictureView;
class Session;

// The Merge sub-tab: a second picture, an area selected on it, and the switch that makes a press on
// the edited picture copy that area there, scaled into a rectangle around the press point.
class MergePanel : public QWidget {
    Q_OBJECT
public:
    MergePanel(Session& session, FileDialogs& dialogs, QWidget* parent = nullptr);

    void TDMergeOpnBtnClick();
    void setSecondPicture(const QImage& picture);
    // The target rectangle for a press at at: 50 wider and higher than the area.
    QRectF targetRect(QPointF at) const;
    // Copies the selected area of the second picture into target, smoothly scaled.
    void drawMerge(QPainter& painter, const QRectF& target) const;
    void showLamps();

    QToolButton* TDMergeOpnBtn = nullptr;
    QLabel* Image9 = nullptr; // the clean second picture, fitted
    QToolButton* TDrwOnOffBtn3 = nullptr;
    QLabel* ImageOnOff5 = nullptr;
    QToolButton* TDMergeBtn = nullptr;
    QLabel* ImageOnOff4 = nullptr;
    PictureView* Image8 = nullptr; // the second picture, with the selection outline
    QRectF WKRECT2;                // the selected area, in the second picture's pixels

Q_SIGNALS:
    // Merge placement was switched on (true) or off.
    void placementSwitched(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawSelection();

    Session& session_;
    FileDialogs& dialogs_;
    QImage clean_; // Image9's picture
    QPointF press_;
    bool mouseDown_ = false;
};

} // namespace lumetra
