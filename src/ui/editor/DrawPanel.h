#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class QCheckBox;
class QLabel;
class QMouseEvent;
class QSlider;
class QToolButton;

namespace lumetra {

class EditSession;
class PictureView;
class Prompter;
class Session;
class MergePanel;
class ShapesPanel;
class TextPanel;

// The Draw sub-tab and the pointer on the picture: lines, rectangles, rounded rectangles, ellipses,
// arcs and dots, drawn with the chosen pen and colour, each finished figure an undo snapshot.
class DrawPanel : public QWidget {
    Q_OBJECT
public:
    DrawPanel(Session& session, EditSession& edit, PictureView* view, Prompter& prompter,
              QWidget* parent = nullptr);

    // ResetDrawModes: every drawing mode off.
    void ResetDrawModes();
    void setDrawColor(QColor color);
    // Text placement: the Text sub-tab supplies the rectangle and writes the text.
    void setTextPanel(TextPanel* text) { text_ = text; }
    void setShapesPanel(ShapesPanel* shapes) { shapes_ = shapes; }
    void setMergePanel(MergePanel* merge) { merge_ = merge; }
    // TDMergeBtnClick: merge placement on or off.
    void switchMergePlacement(bool on);
    // TDrwOnOffBtnClick: shape placement on or off.
    void switchShapePlacement(bool on);
    // TDrwOnOffBtn2Click: text placement on or off.
    void switchTextPlacement(bool on);
    const QRectF& textRectangle() const { return WKRECT; }

    // The pointer on the picture, in the picture's own pixels.
    void Image1MouseDown(Qt::MouseButton button, QPointF at);
    void Image1MouseMove(QPointF at);
    void Image1MouseUp(QPointF at);

    QToolButton* TDLine = nullptr;
    QToolButton* TDRect = nullptr;
    QToolButton* TDRndRect = nullptr;
    QToolButton* TDEclipse = nullptr;
    QToolButton* TDArch = nullptr;
    QToolButton* TDDots = nullptr;
    QToolButton* TDOnOff = nullptr;
    QLabel* ImageOnOff = nullptr; // the drawing lamp
    QSlider* TrackBar2 = nullptr; // pen size
    QToolButton* ColorPanel1 = nullptr;
    QLabel* Label5 = nullptr;     // the colour panel's caption
    QSlider* TrackBar3 = nullptr; // arc start angle
    QSlider* TrackBar4 = nullptr; // arc sweep
    QCheckBox* CHKFILL = nullptr;

    QColor DRAW_COLOR = Qt::black;
    double DRAWPEN_THK = 1;
    double WKARCANGLE = 180;
    double WKARCANGLE2 = 180;

Q_SIGNALS:
    // Image1 holds a new picture; the status bar shows text.
    void pictureChanged();
    void statusText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseTool(const QString& mode, bool arc);
    void showLamp(bool on);
    // The rectangle from the press point to the pointer, whichever way it was dragged.
    QRectF dragRect(QPointF to) const;
    void drawFigure(QPainter& painter, bool rubberBand);

    Session& session_;
    EditSession& edit_;
    PictureView* view_;
    Prompter& prompter_;
    TextPanel* text_ = nullptr;
    ShapesPanel* shapes_ = nullptr;
    MergePanel* merge_ = nullptr;
    bool mouseDown_ = false;
    bool firstPressLatch_ = false; // FRSTRECT_FLG and its two companions
    QPointF press_;                // WKBGNREG
    QPointF P1;
    QPointF P2;
    QRectF WKRECT;
};

} // namespace lumetra
