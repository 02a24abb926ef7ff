#include "editor/DrawPanel.h"

#include "app/IoError.h"
#include "app/Named.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "app/StockIcons.h"
#include "editor/EditSession.h"
#include "editor/MergePanel.h"
#include "editor/PictureView.h"
#include "editor/ShapesPanel.h"
#include "editor/TextPanel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumetra {

namespace {

QToolButton* toolButton(const char* name, const QString& text, const QString& hint) {
    auto* button = named<QToolButton>(name);
    button->setText(text);
    button->setToolTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

DrawPanel::DrawPanel(Session& session, EditSession& edit, PictureView* view, Prompter& prompter,
                     QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , edit_(edit)
    , view_(view)
    , prompter_(prompter) {
    setObjectName(QStringLiteral("TabItem7"));
    TDLine = toolButton("TDLine", QStringLiteral("Line"), QStringLiteral("Line to Draw"));
    TDRect = toolButton("TDRect", QStringLiteral("Rectangle"), QStringLiteral("Rectangle to Draw"));
    TDRndRect = toolButton("TDRndRect", QStringLiteral("Rounded"), QStringLiteral("Ellipse to Draw"));
    TDEclipse = toolButton("TDEclipse", QStringLiteral("Ellipse"), QStringLiteral("Circle to Draw"));
    TDArch = toolButton("TDArch", QStringLiteral("Arc"), QStringLiteral("Arc to Draw"));
    TDDots = toolButton("TDDots", QStringLiteral("Dot"), QStringLiteral("Add Dot to Photo"));
    TDOnOff = toolButton("TDOnOff", QStringLiteral("On / Off"), QStringLiteral("Activate Draw on Photo"));
    ImageOnOff = named<QLabel>("ImageOnOff");
    ImageOnOff->setToolTip(QStringLiteral("Activate Draw on Photo"));
    TrackBar2 = named<QSlider>("TrackBar2", Qt::Horizontal);
    TrackBar2->setRange(1, 50);
    TrackBar2->setToolTip(QStringLiteral("Adjust Pen Size"));
    ColorPanel1 = toolButton("ColorPanel1", QString(), QStringLiteral("Select Pen Color:"));
    TrackBar3 = named<QSlider>("TrackBar3", Qt::Horizontal);
    TrackBar4 = named<QSlider>("TrackBar4", Qt::Horizontal);
    for (QSlider* arc : {TrackBar3, TrackBar4}) {
        arc->setRange(0, 360);
        arc->setValue(10);
        arc->hide();
    }
    CHKFILL = named<QCheckBox>("CHKFILL", QStringLiteral("Fill Rectangle or Circle"));
    CHKFILL->setToolTip(QStringLiteral("Fill Circle or Box with Pen Color"));
    setDrawColor(Qt::black);
    showLamp(false);

    auto* tools = new QGridLayout;
    const QList<QToolButton*> buttons = {TDLine, TDRect, TDRndRect, TDEclipse, TDArch, TDDots};
    for (int i = 0; i < buttons.size(); ++i) {
        tools->addWidget(buttons[i], i / 3, i % 3);
    }
    auto* onOff = new QHBoxLayout;
    onOff->addWidget(TDOnOff);
    onOff->addWidget(ImageOnOff);
    onOff->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addLayout(onOff);
    layout->addWidget(new QLabel(QStringLiteral("Adjust Pen or Brush Size")));
    layout->addWidget(TrackBar2);
    // The colour's caption sits over the colour panel, as wide as it.
    Label5 = named<QLabel>("Label5", QStringLiteral("Select Pen Color:"));
    Label5->setBuddy(ColorPanel1);
    auto* colourPart = new QWidget;
    colourPart->setFixedWidth(140);
    auto* colour = new QVBoxLayout(colourPart);
    colour->setContentsMargins(0, 0, 0, 0);
    colour->setSpacing(2);
    for (QWidget* part : {static_cast<QWidget*>(Label5), static_cast<QWidget*>(ColorPanel1)}) {
        part->setSizePolicy(QSizePolicy::Expanding, part->sizePolicy().verticalPolicy());
        colour->addWidget(part);
    }
    layout->addWidget(colourPart);
    layout->addWidget(CHKFILL);
    layout->addWidget(TrackBar3);
    layout->addWidget(TrackBar4);
    layout->addStretch(1);

    const auto tool = [this](QToolButton* button, const char* mode) {
        connect(button, &QToolButton::clicked, this, [this, mode] {
            chooseTool(QString::fromLatin1(mode), QLatin1String(mode) == QLatin1String("ARC"));
        });
    };
    tool(TDLine, "LINE");
    tool(TDRect, "RECTANGLE");
    tool(TDRndRect, "RNDRECTANGLE");
    tool(TDEclipse, "ELLIPSE");
    tool(TDArch, "ARC");
    tool(TDDots, "POINT");
    connect(TDOnOff, &QToolButton::clicked, this, [this] {
        if (!session_.DRAW_FLG) {
            ResetDrawModes();
            showLamp(true);
            session_.DRAW_FLG = true;
        } else {
            showLamp(false);
            session_.DRAW_FLG = false;
        }
    });
    connect(TrackBar2, &QSlider::valueChanged, this, [this](int size) {
        DRAWPEN_THK = size;
        Q_EMIT statusText(QString::number(static_cast<double>(size), 'e', 16).rightJustified(23));
    });
    connect(TrackBar3, &QSlider::valueChanged, this, [this](int angle) { WKARCANGLE = angle; });
    connect(TrackBar4, &QSlider::valueChanged, this, [this](int angle) { WKARCANGLE2 = angle; });
    connect(ColorPanel1, &QToolButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(DRAW_COLOR, this, QStringLiteral("Select Pen Color:"),
                                                     QColorDialog::ShowAlphaChannel);
        if (chosen.isValid()) {
            setDrawColor(chosen);
        }
    });
    view_->installEventFilter(this);
}

void DrawPanel::setDrawColor(QColor color) {
    DRAW_COLOR = color;
    setColourSwatch(ColorPanel1, color);
}

void DrawPanel::showLamp(bool on) {
    ImageOnOff->setPixmap(lampPixmap(on));
}

void DrawPanel::chooseTool(const QString& mode, bool arc) {
    session_.DRAW_MODE = mode;
    session_.DRAW_FLG = true;
    showLamp(true);
    TrackBar3->setVisible(arc);
    TrackBar4->setVisible(arc);
}

void DrawPanel::switchMergePlacement(bool on) {
    if (!on) {
        session_.DRAW_FLG = false;
        session_.DRAW2_FLG = false;
        session_.DRAW_MODE.clear();
    } else {
        ResetDrawModes();
        session_.DRAW_FLG = true;
        session_.DRAW2_FLG = true;
        session_.DRAW_MODE = QStringLiteral("MERGE");
    }
    if (merge_) {
        merge_->showLamps();
    }
}

void DrawPanel::switchShapePlacement(bool on) {
    if (!on) {
        if (shapes_) {
            shapes_->showLamp(false);
        }
        session_.DRAW_FLG = false;
        session_.DRAW2_FLG = false;
        session_.DRAW_MODE.clear();
        return;
    }
    ResetDrawModes();
    if (shapes_) {
        shapes_->showLamp(true);
    }
    session_.DRAW_FLG = true;
    session_.DRAW2_FLG = true;
    session_.DRAW_MODE = QStringLiteral("SHAPE");
}

void DrawPanel::switchTextPlacement(bool on) {
    if (!on) {
        if (text_) {
            text_->showLamp(false);
        }
        session_.DRAW_FLG = false;
        session_.DRAW_MODE.clear();
        session_.DRAW4_FLG = false;
        return;
    }
    ResetDrawModes();
    if (text_) {
        text_->showLamp(true);
    }
    session_.DRAW_FLG = true;
    session_.DRAW_MODE = QStringLiteral("FONT");
    session_.DRAW4_FLG = true;
}

void DrawPanel::ResetDrawModes() {
    showLamp(false);
    if (text_) {
        text_->showLamp(false);
    }
    if (shapes_) {
        shapes_->showLamp(false);
    }
    session_.DRAW_FLG = false;
    session_.DRAW2_FLG = false;
    session_.DRAW4_FLG = false;
    session_.DRAW_MODE.clear();
    if (merge_) {
        merge_->showLamps();
    }
}

QRectF DrawPanel::dragRect(QPointF to) const {
    return QRectF(press_, to).normalized();
}

bool DrawPanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched != view_ || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
                             type != QEvent::MouseButtonRelease)) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF at = view_->toPicture(mouse->position());
    if (type == QEvent::MouseButtonPress) {
        Image1MouseDown(mouse->button(), at);
    } else if (type == QEvent::MouseMove) {
        Image1MouseMove(at);
    } else if (mouse->button() == Qt::LeftButton) {
        Image1MouseUp(at);
    }
    return false;
}

void DrawPanel::Image1MouseDown(Qt::MouseButton button, QPointF at) {
    if (button == Qt::RightButton) {
        // Every drawing mode off; the picture's own menu opens as well.
        session_.DRAW_FLG = session_.DRAW2_FLG = session_.DRAW3_FLG = session_.DRAW4_FLG = false;
        showLamp(false);
        if (shapes_) {
            shapes_->showLamp(false);
        }
        if (text_) {
            text_->showLamp(false);
        }
        if (merge_) {
            merge_->showLamps();
        }
        return;
    }
    if (!session_.DRAW_FLG) {
        return;
    }
    press_ = at;
    mouseDown_ = true;
    const QString& mode = session_.DRAW_MODE;
    if (mode == QLatin1String("LINE") || mode == QLatin1String("ARC") || mode == QLatin1String("POINT")) {
        P1 = at;
    }
    if (!firstPressLatch_ && (mode == QLatin1String("RECTANGLE") || mode == QLatin1String("RNDRECTANGLE") ||
                              mode == QLatin1String("ELLIPSE") || mode == QLatin1String("FONT"))) {
        WKRECT = QRectF(at, QSizeF(1, 1));
        firstPressLatch_ = true;
        if (mode == QLatin1String("FONT") && text_) {
            WKRECT = text_->textRect(at);
        }
    }
    if (!firstPressLatch_ && mode == QLatin1String("MERGE") && merge_) {
        WKRECT = merge_->targetRect(at);
    }
    Q_EMIT statusText(QStringLiteral("%1 x %2").arg(qRound(at.x()), 6).arg(qRound(at.y()), 6));
}

void DrawPanel::Image1MouseMove(QPointF at) {
    if (!session_.DRAW_FLG || !mouseDown_ || edit_.Image6.isNull()) {
        return;
    }
    edit_.Image1 = edit_.Image6; // erases the previous rubber band
    const QString& mode = session_.DRAW_MODE;
    if (mode == QLatin1String("RECTANGLE") || mode == QLatin1String("RNDRECTANGLE") ||
        mode == QLatin1String("ELLIPSE")) {
        WKRECT = dragRect(at);
        QPainter painter(&edit_.Image1);
        painter.setPen(QPen(DRAW_COLOR, DRAWPEN_THK));
        drawFigure(painter, true);
    }
    Q_EMIT pictureChanged();
    Q_EMIT statusText(QStringLiteral("%1 x %2").arg(qRound(at.x()), 6).arg(qRound(at.y()), 6));
}

void DrawPanel::drawFigure(QPainter& painter, bool rubberBand) {
    const QString& mode = session_.DRAW_MODE;
    const bool fill = !rubberBand && CHKFILL->isChecked();
    if (mode == QLatin1String("POINT") || mode == QLatin1String("LINE")) {
        painter.drawLine(P1, P2);
    } else if (mode == QLatin1String("RECTANGLE")) {
        painter.drawRect(WKRECT);
        if (fill) {
            painter.fillRect(WKRECT, DRAW_COLOR);
        }
    } else if (mode == QLatin1String("RNDRECTANGLE")) {
        if (fill) {
            painter.setBrush(DRAW_COLOR);
        }
        painter.drawRoundedRect(WKRECT, 10, 10);
    } else if (mode == QLatin1String("ELLIPSE")) {
        if (fill) {
            painter.setBrush(DRAW_COLOR);
        }
        painter.drawEllipse(WKRECT);
    } else if (mode == QLatin1String("MERGE") && !rubberBand && session_.DRAW2_FLG && merge_) {
        merge_->drawMerge(painter, WKRECT);
    } else if (mode == QLatin1String("SHAPE") && !rubberBand && session_.DRAW2_FLG && shapes_) {
        shapes_->DrawShape(painter, press_);
    } else if (mode == QLatin1String("FONT") && !rubberBand && session_.DRAW4_FLG && text_) {
        text_->drawText(painter, WKRECT);
    } else if (mode == QLatin1String("ARC")) {
        // Centre P1; the release point's coordinates are the two radii. Angles run clockwise from
        // three o'clock, as on the canvas the figures come from.
        const QRectF box(P1.x() - P2.x(), P1.y() - P2.y(), 2 * P2.x(), 2 * P2.y());
        painter.drawArc(box, qRound(-WKARCANGLE * 16), qRound(-WKARCANGLE2 * 16));
    }
}

void DrawPanel::Image1MouseUp(QPointF at) {
    if (!session_.DRAW_FLG) {
        return;
    }
    P2 = at;
    const QString& mode = session_.DRAW_MODE;
    const bool rectangular = mode == QLatin1String("RECTANGLE") || mode == QLatin1String("RNDRECTANGLE") ||
                             mode == QLatin1String("ELLIPSE");
    if (!edit_.Image6.isNull()) {
        edit_.Image1 = edit_.Image6;
    }
    if (rectangular && mouseDown_ && at != press_) {
        WKRECT = dragRect(at);
    }
    if (!edit_.Image1.isNull()) {
        QPainter painter(&edit_.Image1);
        painter.setPen(QPen(DRAW_COLOR, DRAWPEN_THK, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        drawFigure(painter, false);
    }
    edit_.Image6 = edit_.Image1;
    mouseDown_ = false;
    Q_EMIT statusText(QStringLiteral("%1 x %2").arg(qRound(at.x()), 6).arg(qRound(at.y()), 6));
    try {
        edit_.SaveUndoImage();
    } catch (const IoError& error) {
        prompter_.warn(error.message());
    }
    if (mode == QLatin1String("SHAPE") || mode == QLatin1String("MERGE") || mode == QLatin1String("FONT")) {
        firstPressLatch_ = false;
    }
    session_.NEEDSAVE_FLG = true;
    Q_EMIT pictureChanged();
}

} // namespace lumetra
