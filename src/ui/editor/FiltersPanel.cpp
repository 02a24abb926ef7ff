#include "editor/FiltersPanel.h"

#include "app/Named.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "editor/EditSession.h"
#include "editor/PictureView.h"
#include "filters/FilterRegistry.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace lumetra {

namespace {

constexpr int kSliderSteps = 1000;
const QString kIndent = QStringLiteral("  ");

// A small square on the picture that the user drags to move a point parameter.
class PointHandle : public QWidget {
public:
    PointHandle(int param, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("handle"));
        setProperty("param", param);
        setFixedSize(2 * kGrip + 1, 2 * kGrip + 1);
        setCursor(Qt::SizeAllCursor);
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 200); border: 1px solid black;"));
    }
    std::function<void(QPoint centre)> moved;
    void centreOn(QPoint centre) { move(centre - QPoint(kGrip, kGrip)); }
    QPoint centre() const { return pos() + QPoint(kGrip, kGrip); }

protected:
    void mousePressEvent(QMouseEvent* event) override { grab_ = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) {
            move(mapToParent(event->position().toPoint()) - grab_);
            if (moved) {
                moved(centre());
            }
        }
    }

private:
    static constexpr int kGrip = 7;
    QPoint grab_;
};

QString rangeText(const FilterParam& param) {
    const QLocale locale;
    return param.name + u'(' + locale.toString(param.minimum.toDouble(), 'f', 2) + u'-' +
           locale.toString(param.maximum.toDouble(), 'f', 2) + u')';
}

} // namespace

FiltersPanel::FiltersPanel(Session& session, EditSession& edit, PictureView* view, Prompter& prompter,
                           QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , edit_(edit)
    , view_(view)
    , prompter_(prompter) {
    setObjectName(QStringLiteral("FiltersPanel"));
    ListBox1 = named<QListWidget>("ListBox1");
    ListBox2 = named<QListWidget>("ListBox2");
    ListBox3 = named<QListWidget>("ListBox3");
    ListBox1->setSortingEnabled(true);
    ListBox2->setSortingEnabled(true);
    ListBox3->setSelectionMode(QAbstractItemView::NoSelection);
    ListBox3->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The two lists share the width equally, 3 apart; the parameter rows fill what is below them, and
    // the split between the two may be dragged.
    auto* listsPart = new QWidget;
    auto* lists = new QHBoxLayout(listsPart);
    lists->setContentsMargins(0, 0, 0, 0);
    lists->setSpacing(3);
    lists->addWidget(ListBox1, 1);
    lists->addWidget(ListBox2, 1);
    Layout1 = named<QWidget>("Layout1");
    auto* rows = new QVBoxLayout(Layout1);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(ListBox3);
    for (QWidget* part : {static_cast<QWidget*>(ListBox1), static_cast<QWidget*>(ListBox2),
                          static_cast<QWidget*>(ListBox3)}) {
        part->setMinimumHeight(48);
    }
    Splitter5 = named<QSplitter>("Splitter5", Qt::Vertical);
    Splitter5->addWidget(listsPart);
    Splitter5->addWidget(Layout1);
    Splitter5->setChildrenCollapsible(false);
    Splitter5->setStretchFactor(0, 2);
    Splitter5->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter5);
    connect(ListBox1, &QListWidget::itemClicked, this, &FiltersPanel::ListBox1Click);
    connect(ListBox2, &QListWidget::itemClicked, this, &FiltersPanel::ListBox2Click);
    connect(&watcher_, &QFutureWatcher<QImage>::finished, this, &FiltersPanel::finishRun);
}

void FiltersPanel::setLayout1Height(int height) {
    const QList<int> sizes = Splitter5->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total <= 0) {
        return; // not laid out yet
    }
    // Both parts keep their smallest usable height.
    const int lowest = Layout1->minimumSizeHint().height();
    const int highest = total - Splitter5->widget(0)->minimumSizeHint().height();
    const int fitted = std::clamp(height, lowest, std::max(lowest, highest));
    Splitter5->setSizes({total - fitted, fitted});
}

void FiltersPanel::fillCategories() {
    ListBox1->clear();
    for (const QString& category : FilterRegistry::instance().categories()) {
        ListBox1->addItem(kIndent + category);
    }
}

void FiltersPanel::ListBox1Click() {
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item) {
        return;
    }
    ListBox2->clearSelection();
    ListBox2->clear();
    for (const QString& name : FilterRegistry::instance().filtersIn(item->text().trimmed())) {
        ListBox2->addItem(kIndent + name);
    }
}

void FiltersPanel::ListBox2Click() {
    QListWidgetItem* item = ListBox2->currentItem();
    if (!item) {
        return;
    }
    clearRowsAndHandles();
    currentFilter = FilterRegistry::instance().create(item->text().trimmed());
    if (!currentFilter) {
        return;
    }
    Rec = currentFilter->description();
    int position = 0;
    for (int i = 0; i < Rec.params.size(); ++i) {
        const FilterParam& param = Rec.params[i];
        switch (param.kind) {
        case ParamKind::Float:
            addFloatRow(i, param);
            fadeIn(ListBox3->itemWidget(ListBox3->item(ListBox3->count() - 1)), position++);
            break;
        case ParamKind::Color:
            addColorRow(i, param);
            fadeIn(ListBox3->itemWidget(ListBox3->item(ListBox3->count() - 1)), position++);
            break;
        case ParamKind::Point:
            addPointHandle(i, param);
            break;
        case ParamKind::Bitmap:
            break;
        }
    }
    // The full-size run goes to a worker like every parameter change; its result, with the default
    // parameters, becomes the newest snapshot when it arrives.
    snapshotWanted_ = true;
    requestApply();
}

void FiltersPanel::ApplyFilter() {
    if (!currentFilter) {
        return;
    }
    currentFilter->setInput(QStringLiteral("Input"), edit_.Image2);
    currentFilter->setInput(QStringLiteral("Target"), edit_.Image3);
    const QImage output = currentFilter->output();
    if (!output.isNull()) {
        edit_.Image1 = output;
    }
    session_.NEEDSAVE_FLG = true;
    Q_EMIT pictureChanged();
}

double FiltersPanel::rowValue(int param) const {
    return currentFilter ? currentFilter->values().number(param) : 0.0;
}

void FiltersPanel::addFloatRow(int index, const FilterParam& param) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("trackitem"));
    row->setAutoFillBackground(true);
    auto* title = named<QLabel>("text", rangeText(param));
    auto* description = named<QLabel>("desc", param.description);
    description->setAlignment(Qt::AlignCenter);
    QFont small = description->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    description->setFont(small);
    auto* slider = named<QSlider>("track", Qt::Horizontal);
    slider->setProperty("param", index);
    const double minimum = param.minimum.toDouble();
    const double maximum = param.maximum.toDouble();
    slider->setRange(0, kSliderSteps);
    slider->setValue(static_cast<int>(std::lround((param.defaultValue.toDouble() - minimum) /
                                                  std::max(1e-9, maximum - minimum) * kSliderSteps)));
    auto* layout = new QGridLayout(row);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(title, 0, 0);
    layout->addWidget(slider, 0, 1);
    layout->addWidget(description, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);

    auto* item = new QListWidgetItem(rangeText(param), ListBox3);
    item->setSizeHint(QSize(0, 45));
    ListBox3->setItemWidget(item, row);
    connect(slider, &QSlider::valueChanged, this, [this, minimum, maximum, name = param.name](int step) {
        if (!currentFilter) {
            return;
        }
        currentFilter->setFloat(name, minimum + (maximum - minimum) * step / kSliderSteps);
        requestApply();
    });
}

void FiltersPanel::addColorRow(int index, const FilterParam& param) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("coloritem"));
    row->setAutoFillBackground(true);
    auto* title = named<QLabel>("text", param.name);
    auto* description = named<QLabel>("desc", param.description);
    description->setAlignment(Qt::AlignCenter);
    auto* colors = named<QComboBox>("color");
    colors->setProperty("param", index);
    const QRgb initial = param.defaultValue.isValid() ? param.defaultValue.toUInt() : 0xFFFFFFFF;
    QList<QColor> choices = {QColor(initial)};
    for (Qt::GlobalColor color :
         {Qt::white, Qt::black, Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow, Qt::gray,
          Qt::darkRed, Qt::darkGreen, Qt::darkBlue, Qt::darkYellow}) {
        if (QColor(color).rgba() != initial) {
            choices.append(QColor(color));
        }
    }
    for (const QColor& color : choices) {
        QPixmap swatch(16, 16);
        swatch.fill(color);
        colors->addItem(QIcon(swatch), color.name(QColor::HexArgb), QVariant::fromValue<uint>(color.rgba()));
    }
    auto* layout = new QGridLayout(row);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(title, 0, 0);
    layout->addWidget(colors, 0, 1);
    layout->addWidget(description, 1, 0, 1, 2);
    auto* item = new QListWidgetItem(param.name, ListBox3);
    item->setSizeHint(QSize(0, 64));
    ListBox3->setItemWidget(item, row);
    connect(colors, &QComboBox::currentIndexChanged, this, [this, colors, name = param.name] {
        if (currentFilter) {
            currentFilter->setColor(name, colors->currentData().toUInt());
            requestApply();
        }
    });
}

void FiltersPanel::addPointHandle(int index, const FilterParam& param) {
    auto* handle = new PointHandle(index, view_);
    handle->centreOn(view_->fromPicture(param.defaultValue.toPointF()).toPoint());
    handle->show();
    handle->moved = [this, name = param.name](QPoint centre) {
        if (currentFilter) {
            currentFilter->setPoint(name, view_->toPicture(centre));
            requestApply();
        }
    };
}

void FiltersPanel::fadeIn(QWidget* row, int position) {
    auto* effect = new QGraphicsOpacityEffect(row);
    effect->setOpacity(0.0);
    row->setGraphicsEffect(effect);
    auto* sequence = new QSequentialAnimationGroup(row);
    sequence->addPause(100 * position);
    auto* fade = new QPropertyAnimation(effect, "opacity");
    fade->setDuration(500);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    sequence->addAnimation(fade);
    sequence->start(QAbstractAnimation::DeleteWhenStopped);
}

void FiltersPanel::clearRowsAndHandles() {
    const QList<QWidget*> handles = view_->findChildren<QWidget*>(QStringLiteral("handle"));
    for (QWidget* handle : handles) {
        delete handle;
    }
    ListBox3->clear();
}

void FiltersPanel::showPreview() {
    const QSize size = view_->displaySize();
    if (size.isEmpty() || edit_.Image2.isNull() ||
        (size.width() >= edit_.Image2.width() && size.height() >= edit_.Image2.height())) {
        return; // the full picture is small: it comes quickly anyway
    }
    if (previewKey_ != edit_.Image2.cacheKey() || previewSize_ != size) {
        previewKey_ = edit_.Image2.cacheKey();
        previewSize_ = size;
        previewInput_ = edit_.Image2.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        previewTarget_ = edit_.Image3.isNull()
                             ? previewInput_
                             : edit_.Image3.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    Filter preview = *currentFilter;
    // Point parameters are picture pixels: move them into the smaller picture.
    const double sx = static_cast<double>(size.width()) / edit_.Image2.width();
    const double sy = static_cast<double>(size.height()) / edit_.Image2.height();
    for (const FilterParam& param : Rec.params) {
        if (param.kind == ParamKind::Point) {
            const QPointF at = preview.values().point(Rec.indexOf(param.name));
            preview.setPoint(param.name, QPointF(at.x() * sx, at.y() * sy));
        }
    }
    preview.setInput(QStringLiteral("Input"), previewInput_);
    preview.setInput(QStringLiteral("Target"), previewTarget_);
    view_->setPreview(preview.output());
}

void FiltersPanel::requestApply() {
    // While dragging, a quick answer at display size; a choice shows one only when it costs nothing
    // (the shrunken inputs are ready), since shrinking a large picture takes longer than a frame.
    if (!snapshotWanted_ || previewReady()) {
        showPreview();
    }
    if (running_) {
        pending_ = true;
        return;
    }
    startRun();
}

bool FiltersPanel::previewReady() const {
    return previewKey_ == edit_.Image2.cacheKey() && previewSize_ == view_->displaySize();
}

void FiltersPanel::startRun() {
    running_ = true;
    pending_ = false;
    runRecords_ = snapshotWanted_;
    snapshotWanted_ = false;
    runInputKey_ = edit_.Image2.cacheKey();
    Filter filter = *currentFilter; // a copy: the UI may change the original meanwhile
    filter.setInput(QStringLiteral("Input"), edit_.Image2);
    filter.setInput(QStringLiteral("Target"), edit_.Image3);
    view_->setCursor(Qt::BusyCursor);
    watcher_.setFuture(QtConcurrent::run([filter] { return filter.output(); }));
}

bool FiltersPanel::dropRuns() {
    const bool unrecorded = snapshotWanted_ || (running_ && runRecords_);
    discarding_ = running_;
    pending_ = false;
    snapshotWanted_ = false;
    return unrecorded;
}

void FiltersPanel::finishRun() {
    const QImage output = watcher_.result();
    running_ = false;
    view_->unsetCursor();
    if (discarding_) {
        discarding_ = false;
    } else if (!output.isNull() && runInputKey_ == edit_.Image2.cacheKey()) {
        // (A run begun on a picture that has since been replaced is stale: the next run starts from
        // the new one.)
        edit_.Image1 = output;
        session_.NEEDSAVE_FLG = true;
        Q_EMIT pictureChanged();
        if (runRecords_) {
            edit_.SaveUndoImage();
        }
    } else if (runRecords_) {
        snapshotWanted_ = true; // the choice is still to be recorded
        pending_ = true;
    }
    if (pending_ && currentFilter) {
        startRun();
    }
}

} // namespace lumetra
