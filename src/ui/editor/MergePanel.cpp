#include "editor/MergePanel.h"

#include "app/FileDialogs.h"
#include "app/IoError.h"
#include "app/Named.h"
#include "app/Session.h"
#include "app/StockIcons.h"
#include "editor/PictureFile.h"
#include "editor/PictureView.h"
#include "filetypes/DialogFilters.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumetra {

namespace {

const QString kMergeFilter = QStringLiteral(
    "Bitmap Format Files | *.bmp;|Icon Files| *.ico;|Jpg Files| *.jpg;|Jpeg Files| *.jpeg;|Portable Network "
    "Graphics Format Files| *.png;|Graphic Interchange Format Files| *.gif;|TIFF Format Files| "
    "*.tif;|Windows Media "
    "Format Files| *.wmf;|All Files | *.bmp;*.ico;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.wmf");

} // namespace

MergePanel::MergePanel(Session& session, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , dialogs_(dialogs) {
    setObjectName(QStringLiteral("TabItem10"));
    TDMergeOpnBtn = named<QToolButton>("TDMergeOpnBtn");
    TDMergeOpnBtn->setText(QStringLiteral("Open"));
    TDMergeOpnBtn->setToolTip(QStringLiteral("Open Photo to Merge with current Photo"));
    Image9 = named<QLabel>("Image9");
    // Both pictures take the tool panel's width; the second picture also its spare height.
    Image9->setFixedHeight(155);
    Image9->setMinimumWidth(100);
    Image9->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Image9->setAlignment(Qt::AlignCenter);
    TDrwOnOffBtn3 = named<QToolButton>("TDrwOnOffBtn3");
    TDrwOnOffBtn3->setText(QStringLiteral("Draw"));
    TDrwOnOffBtn3->setToolTip(QStringLiteral("Activate Area on Photo to Select for Merge"));
    ImageOnOff5 = named<QLabel>("ImageOnOff5");
    TDMergeBtn = named<QToolButton>("TDMergeBtn");
    TDMergeBtn->setText(QStringLiteral("Merge"));
    TDMergeBtn->setToolTip(QStringLiteral("Activate Merge with Photo"));
    ImageOnOff4 = named<QLabel>("ImageOnOff4");
    Image8 = new PictureView;
    Image8->setObjectName(QStringLiteral("Image8"));
    Image8->setToolTip(QString());
    Image8->setMinimumSize(100, 80);
    Image8->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Image8->setMode(PictureView::Mode::Original);
    Image8->installEventFilter(this);
    showLamps();

    auto* switches = new QHBoxLayout;
    switches->addWidget(TDMergeOpnBtn);
    switches->addWidget(TDrwOnOffBtn3);
    switches->addWidget(ImageOnOff5);
    switches->addWidget(TDMergeBtn);
    switches->addWidget(ImageOnOff4);
    switches->addStretch(1);
    auto* panel = named<QWidget>("Panel13");
    auto* layout = new QVBoxLayout(panel);
    layout->addLayout(switches);
    layout->addWidget(Image9);
    layout->addWidget(Image8, 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    connect(TDMergeOpnBtn, &QToolButton::clicked, this, &MergePanel::TDMergeOpnBtnClick);
    connect(TDrwOnOffBtn3, &QToolButton::clicked, this, [this] {
        session_.DRAW3_FLG = !session_.DRAW3_FLG;
        showLamps();
    });
    connect(TDMergeBtn, &QToolButton::clicked, this,
            [this] { Q_EMIT placementSwitched(!session_.DRAW2_FLG); });
    connect(Image8, &PictureView::clicked, this, [this] { Image8->zoomBy(0.01); });
    connect(Image8, &PictureView::doubleClicked, this, [this] {
        Image8->setMode(Image8->mode() == PictureView::Mode::Stretch ? PictureView::Mode::Original
                                                                     : PictureView::Mode::Stretch);
    });
}

void MergePanel::showLamps() {
    ImageOnOff5->setPixmap(lampPixmap(session_.DRAW3_FLG));
    ImageOnOff4->setPixmap(lampPixmap(session_.DRAW2_FLG && session_.DRAW_MODE == QLatin1String("MERGE")));
}

void MergePanel::TDMergeOpnBtnClick() {
    const QStringList filters = toQtNameFilters(kMergeFilter);
    const FileDialogAnswer answer =
        dialogs_.openFile(this, {QStringLiteral("Open Pictures To Merge with Picture Above"), filters,
                                 qtFilterIndex(session_.HLDFILTER_INDEX2, static_cast<int>(filters.size())),
                                 session_.HLDPATH2, QString()});
    if (answer.cancelled()) {
        return;
    }
    try {
        setSecondPicture(readPictureFile(answer.files.first()));
    } catch (const IoError&) {
        // Not a picture this program can open: the merge keeps the second picture it had.
    }
    session_.HLDFILTER_INDEX2 = answer.filterIndex + 1;
}

void MergePanel::setSecondPicture(const QImage& picture) {
    clean_ = picture;
    Image8->setPicture(picture);
    Image9->setPixmap(
        QPixmap::fromImage(picture.scaled(Image9->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QRectF MergePanel::targetRect(QPointF at) const {
    return QRectF(QPointF(at.x() - 50, at.y() - 50),
                  QPointF(at.x() + WKRECT2.width(), at.y() + WKRECT2.height()));
}

void MergePanel::drawMerge(QPainter& painter, const QRectF& target) const {
    if (Image8->picture().isNull() || WKRECT2.isEmpty()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, Image8->picture(), WKRECT2);
}

void MergePanel::drawSelection() {
    // The outline goes onto the second picture; the clean copy stays as it was.
    QImage marked = clean_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&marked);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(WKRECT2);
    painter.end();
    Image8->setPicture(marked);
}

bool MergePanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched != Image8 || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
                              type != QEvent::MouseButtonRelease)) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF at = Image8->toPicture(mouse->position());
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() == Qt::RightButton) {
            session_.DRAW3_FLG = false;
            showLamps();
        } else if (session_.DRAW3_FLG && !clean_.isNull()) {
            mouseDown_ = true;
            press_ = at;
            WKRECT2 = QRectF(at, QSizeF(1, 1));
        }
    } else if (session_.DRAW3_FLG && mouseDown_) {
        // From the press point to the pointer, whichever way it was dragged.
        WKRECT2 = QRectF(press_, at).normalized();
        drawSelection();
        if (type == QEvent::MouseButtonRelease) {
            mouseDown_ = false;
        }
    }
    return false;
}

} // namespace lumetra
