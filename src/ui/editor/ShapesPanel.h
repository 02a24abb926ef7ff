#pragma once

#include "editor/ShapeCatalogue.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPainter;
class QRadioButton;
class QSlider;
class QToolButton;

namespace lumetra {

class Session;

// The Shapes sub-tab: a catalogue of 68 outlines, previewed and then placed on the picture where the
// user presses, filled and with an inner and an outer outline derived from the same path.
class ShapesPanel : public QWidget {
    Q_OBJECT
public:
    explicit ShapesPanel(Session& session, QWidget* parent = nullptr);

    // ListBox8ItemClick: previews the shape with its inner outline.
    void ListBox8ItemClick();
    // DrawShape: the selected shape placed by the press point at on the picture.
    void DrawShape(QPainter& painter, QPointF at);
    void setShapeColor(QColor color);

    QListWidget* ListBox8 = nullptr;
    QLabel* Image7 = nullptr;
    QToolButton* ColorPanel3 = nullptr;
    QGroupBox* GRPSHAPE = nullptr;
    QRadioButton* RDSHAPFILL = nullptr;
    QRadioButton* RDSHAPINN = nullptr;
    QRadioButton* RDSHAPOUT = nullptr;
    QGroupBox* GRPSHPINN = nullptr;
    QRadioButton* RDINN1 = nullptr;
    QRadioButton* RDINN2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QGroupBox* GRPSHPOUT = nullptr;
    QRadioButton* RDOUT1 = nullptr;
    QRadioButton* RDOUT2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QSlider* TrackBar5 = nullptr;
    QLabel* Label8 = nullptr; // the pen slider's caption
    QToolButton* TDrwOnOffBtn = nullptr;
    QLabel* ImageOnOff2 = nullptr;

    ShapePath WkPathData;
    QColor shapeColor = Qt::white; // ColorPanel3
    QColor PATHFILL_CLR = QColor(0xFF008000);
    QColor PATHINN_CLR = Qt::black;
    QColor PATHOUT_CLR = QColor(0xFF808080);
    bool DRWFIL_FLG = true;
    bool DRWINN_FLG = false;
    bool DRWOUT_FLG = false;
    double DRWSHPPEN_THK = 1;

Q_SIGNALS:
    // Shape placement was switched on (true) or off.
    void placementSwitched(bool on);

public:
    void showLamp(bool on);

private:
    int selected() const;
    void SetShapePath();
    void PreviewShape();
    // DrawShapeInner and DrawShapeOuter, on the picture's painter or on the preview.
    void drawDerivedOutline(bool inner, QPainter* picture);
    void showPreview();

    Session& session_;
    QImage preview_;
    int HLDLIST8_INDEX = -1;
};

} // namespace lumetra
