#include "editor/ShapesPanel.h"

#include "app/Named.h"
#include "app/Numbers.h"
#include "app/Session.h"
#include "app/StockIcons.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumetra {

ShapesPanel::ShapesPanel(Session& session, QWidget* parent)
    : QWidget(parent)
    , session_(session) {
    setObjectName(QStringLiteral("TabItem8"));
    ListBox8 = named<QListWidget>("ListBox8");
    ListBox8->setToolTip(QStringLiteral("Select Shape to Add to Photo"));
    ListBox8->addItems(shapeNames());
    Image7 = named<QLabel>("Image7");
    Image7->setFixedSize(90, 90);
    ColorPanel3 = named<QToolButton>("ColorPanel3");
    GRPSHAPE = named<QGroupBox>("GRPSHAPE", QStringLiteral(" Color "));
    GRPSHAPE->setToolTip(QStringLiteral("Add Fill to structure"));
    RDSHAPFILL = named<QRadioButton>("RDSHAPFILL", QStringLiteral("Fill"));
    RDSHAPFILL->setChecked(true);
    RDSHAPINN = named<QRadioButton>("RDSHAPINN", QStringLiteral("Inner"));
    RDSHAPOUT = named<QRadioButton>("RDSHAPOUT", QStringLiteral("Outer"));
    GRPSHPINN = named<QGroupBox>("GRPSHPINN", QStringLiteral(" INN "));
    RDINN1 = named<QRadioButton>("RDINN1", QStringLiteral("+"));
    RDINN1->setChecked(true);
    RDINN2 = named<QRadioButton>("RDINN2", QStringLiteral("x"));
    Edit2 = named<QLineEdit>("Edit2", QStringLiteral("-2"));
    GRPSHPOUT = named<QGroupBox>("GRPSHPOUT", QStringLiteral(" OUT "));
    RDOUT1 = named<QRadioButton>("RDOUT1", QStringLiteral("+"));
    RDOUT1->setChecked(true);
    RDOUT2 = named<QRadioButton>("RDOUT2", QStringLiteral("x"));
    Edit3 = named<QLineEdit>("Edit3", QStringLiteral("4"));
    TrackBar5 = named<QSlider>("TrackBar5", Qt::Horizontal);
    TrackBar5->setRange(1, 20);
    TDrwOnOffBtn = named<QToolButton>("TDrwOnOffBtn");
    TDrwOnOffBtn->setText(QStringLiteral("On / Off"));
    TDrwOnOffBtn->setToolTip(QStringLiteral("Activate add shape to Photo"));
    ImageOnOff2 = named<QLabel>("ImageOnOff2");
    ImageOnOff2->setToolTip(QStringLiteral("Activate add shape to Photo"));
    setShapeColor(Qt::white);
    showLamp(false);

    auto* layers = new QVBoxLayout(GRPSHAPE);
    layers->addWidget(RDSHAPFILL);
    layers->addWidget(RDSHAPINN);
    layers->addWidget(RDSHAPOUT);
    auto* inner = new QHBoxLayout(GRPSHPINN);
    inner->addWidget(RDINN1);
    inner->addWidget(RDINN2);
    inner->addWidget(Edit2);
    auto* outer = new QHBoxLayout(GRPSHPOUT);
    outer->addWidget(RDOUT1);
    outer->addWidget(RDOUT2);
    outer->addWidget(Edit3);
    // Below the catalogue: the colour layers and their groups on the left; the preview with the on/off
    // switch level with it, then the pen and the colour under the preview.
    auto* groups = new QVBoxLayout;
    groups->setSpacing(2);
    groups->addWidget(GRPSHAPE);
    groups->addWidget(GRPSHPINN);
    groups->addWidget(GRPSHPOUT);
    groups->addStretch(1);
    auto* onOff = new QHBoxLayout;
    onOff->setSpacing(2);
    onOff->addWidget(TDrwOnOffBtn);
    onOff->addWidget(ImageOnOff2);
    onOff->addStretch(1);
    auto* preview = new QGridLayout;
    preview->setContentsMargins(0, 0, 0, 0);
    preview->setVerticalSpacing(3);
    preview->setHorizontalSpacing(4);
    preview->addWidget(Image7, 0, 0, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    preview->addLayout(onOff, 0, 2, Qt::AlignTop);
    Label8 = named<QLabel>("Label8", QStringLiteral("Pen:"));
    Label8->setBuddy(TrackBar5);
    preview->addWidget(Label8, 1, 0);
    preview->addWidget(TrackBar5, 1, 1, 1, 2);
    preview->addWidget(ColorPanel3, 2, 0, 1, 3, Qt::AlignLeft);
    preview->setColumnStretch(2, 1);
    preview->setRowStretch(3, 1);
    auto* below = new QHBoxLayout;
    below->setSpacing(6);
    below->addLayout(groups);
    below->addLayout(preview, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(2); // the groups and the preview 2 below the catalogue
    layout->addWidget(ListBox8, 1);
    layout->addLayout(below);

    connect(ListBox8, &QListWidget::itemClicked, this, &ShapesPanel::ListBox8ItemClick);
    connect(RDSHAPFILL, &QRadioButton::clicked, this, [this] {
        PATHFILL_CLR = shapeColor;
        DRWFIL_FLG = true;
    });
    connect(RDSHAPINN, &QRadioButton::clicked, this, [this] { drawDerivedOutline(true, nullptr); });
    connect(RDSHAPOUT, &QRadioButton::clicked, this, [this] { drawDerivedOutline(false, nullptr); });
    connect(TrackBar5, &QSlider::valueChanged, this, [this](int size) { DRWSHPPEN_THK = size; });
    connect(ColorPanel3, &QToolButton::clicked, this, [this] {
        const QColor chosen =
            QColorDialog::getColor(shapeColor, this, QString(), QColorDialog::ShowAlphaChannel);
        if (chosen.isValid()) {
            setShapeColor(chosen);
        }
    });
    connect(TDrwOnOffBtn, &QToolButton::clicked, this,
            [this] { Q_EMIT placementSwitched(!session_.DRAW2_FLG); });
}

void ShapesPanel::showLamp(bool on) {
    ImageOnOff2->setPixmap(lampPixmap(on));
}

void ShapesPanel::setShapeColor(QColor color) {
    shapeColor = color;
    if (RDSHAPINN->isChecked()) {
        PATHINN_CLR = color;
    }
    if (RDSHAPOUT->isChecked()) {
        PATHOUT_CLR = color;
    }
    setColourSwatch(ColorPanel3, color);
}

int ShapesPanel::selected() const {
    return ListBox8->currentRow();
}

void ShapesPanel::SetShapePath() {
    const bool outlines = lumetra::SetShapePath(selected(), WkPathData);
    for (QWidget* control : {static_cast<QWidget*>(GRPSHPINN), static_cast<QWidget*>(GRPSHPOUT),
                             static_cast<QWidget*>(Edit2), static_cast<QWidget*>(Edit3)}) {
        control->setEnabled(outlines);
    }
}

void ShapesPanel::ListBox8ItemClick() {
    if (selected() < 0 || selected() >= ListBox8->count()) {
        return;
    }
    PreviewShape();
    drawDerivedOutline(true, nullptr);
}

void ShapesPanel::PreviewShape() {
    SetShapePath();
    if (selected() != HLDLIST8_INDEX) {
        preview_ = QImage(90, 90, QImage::Format_ARGB32_Premultiplied);
        preview_.fill(Qt::transparent);
        HLDLIST8_INDEX = selected();
        DRWFIL_FLG = RDSHAPFILL->isChecked();
        DRWINN_FLG = RDSHAPINN->isChecked();
        DRWOUT_FLG = RDSHAPOUT->isChecked();
    }
    if (DRWFIL_FLG) {
        PATHFILL_CLR = shapeColor;
    }
    const std::optional<ShapeInfo> info = shapeInfo(selected());
    if (!info) {
        return;
    }
    QPainter painter(&preview_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    const bool fill = RDSHAPFILL->isChecked();
    if (info->kind == ShapeKind::Ellipse) {
        const QRectF box = shapeEllipseRect(selected(), ShapeTarget::Preview);
        painter.drawEllipse(box);
        if (fill) {
            painter.setBrush(PATHFILL_CLR);
            painter.drawEllipse(box);
        }
    } else if (info->kind == ShapeKind::Arc) {
        painter.drawPath(shapeArcOutline(selected(), ShapeTarget::Preview));
        if (fill) {
            painter.fillPath(shapeArcFill(selected(), ShapeTarget::Preview), PATHFILL_CLR);
        }
    } else {
        const QPainterPath path = toPainterPath(WkPathData);
        painter.drawPath(path);
        if (fill) {
            painter.fillPath(path, PATHFILL_CLR);
        }
    }
    painter.end();
    showPreview();
}

void ShapesPanel::showPreview() {
    Image7->setPixmap(QPixmap::fromImage(preview_));
}

void ShapesPanel::drawDerivedOutline(bool inner, QPainter* picture) {
    const double f = leadingReal(inner ? Edit2->text() : Edit3->text());
    const int index = selected();
    if (index < 15 || index > 30) {
        const bool add = inner ? RDINN1->isChecked() : RDOUT1->isChecked();
        TransformShapePath(WkPathData, add ? PathTransform::Add : PathTransform::Multiply, f);
    }
    QColor& colour = inner ? PATHINN_CLR : PATHOUT_CLR;
    colour = shapeColor;
    const QPainterPath path = toPainterPath(WkPathData);
    if (picture) {
        picture->setBrush(Qt::NoBrush);
        picture->setPen(QPen(colour, DRWSHPPEN_THK));
        picture->drawPath(path);
        return;
    }
    if (preview_.isNull()) {
        preview_ = QImage(87, 83, QImage::Format_ARGB32_Premultiplied);
        preview_.fill(Qt::transparent);
    }
    QPainter painter(&preview_);
    painter.setPen(QPen(colour, 1));
    painter.drawPath(path);
    painter.end();
    showPreview();
    (inner ? DRWINN_FLG : DRWOUT_FLG) = true;
}

void ShapesPanel::DrawShape(QPainter& painter, QPointF at) {
    SetShapePath();
    const std::optional<ShapeInfo> info = shapeInfo(selected());
    if (!info) {
        return;
    }
    painter.setPen(QPen(painter.pen().color(), DRWSHPPEN_THK));
    if (info->kind == ShapeKind::Path) {
        translateShapePath(WkPathData, at);
        const QPainterPath path = toPainterPath(WkPathData);
        painter.drawPath(path);
        if (DRWFIL_FLG) {
            painter.fillPath(path, PATHFILL_CLR);
        }
    } else if (info->kind == ShapeKind::Ellipse) {
        const QRectF box = shapeEllipseRect(selected(), ShapeTarget::Picture, at);
        painter.drawEllipse(box);
        if (DRWFIL_FLG) {
            QPainterPath ellipse;
            ellipse.addEllipse(box);
            painter.fillPath(ellipse, PATHFILL_CLR);
        }
    } else {
        painter.drawPath(shapeArcOutline(selected(), ShapeTarget::Picture, at));
        if (DRWFIL_FLG) {
            painter.fillPath(shapeArcFill(selected(), ShapeTarget::Picture, at), PATHFILL_CLR);
        }
    }
    if (DRWINN_FLG) {
        drawDerivedOutline(true, &painter);
    }
    if (DRWOUT_FLG) {
        drawDerivedOutline(false, &painter);
    }
}

} // namespace lumetra
