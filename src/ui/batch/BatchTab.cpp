#include "batch/BatchTab.h"

#include "app/FileDialogs.h"
#include "app/Helpers.h"
#include "app/Named.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "batch/BatchRunner.h"
#include "batch/PageOpener.h"
#include "batch/WebAlbumPanel.h"
#include "filetypes/DialogFilters.h"
#include "organizer/EntryPictures.h"
#include "sharing/MailComposer.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace lumetra {

namespace {

const QString kPictureFilter = QStringLiteral(
    "Bitmap | *.bmp;|Icon | *.ico;|Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|Gif | *.gif;|Tif | *.tif;|Wmf | "
    "*.wmf;|All Files | *.bmp;*.ico;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.wmf");
const QString kPageFilter = QStringLiteral("Html Page|*.htm;*.html");

// Until the mail client exists, "Send" says so and keeps the list.
class MailNotSetUp : public MailComposer {
public:
    explicit MailNotSetUp(Prompter* prompter)
        : prompter_(prompter) {}
    bool composeWithAttachments(const QStringList&) override {
        if (prompter_) {
            prompter_->warn(QStringLiteral("Mail is not set up yet: the files were not sent."));
        }
        return false;
    }

private:
    Prompter* prompter_;
};

// The album panel keeps the opener it was given; this one passes pages on to whichever the tab has now.
class OpenerForwarder : public PageOpener {
public:
    explicit OpenerForwarder(PageOpener** current)
        : current_(current) {}
    bool openPage(const QString& path) override { return (*current_)->openPage(path); }

private:
    PageOpener** current_;
};

struct SliderRange {
    double minimum;
    double maximum;
    double start;
};

// The sliders move in hundredths of their unit.
constexpr int kSteps = 100;

} // namespace

BatchTab::BatchTab(Session& session, BatchServices services, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , services_(std::move(services))
    , noMail_(std::make_unique<MailNotSetUp>(services_.prompter))
    , shellOpener_(std::make_unique<ShellPageOpener>())
    , opener_(std::make_unique<OpenerForwarder>(&pageOpener_))
    , runner_(std::make_unique<BatchRunner>()) {
    setObjectName(QStringLiteral("TabBatch"));
    mail_ = noMail_.get();
    pageOpener_ = shellOpener_.get();
    buildControls();
    connect(runner_.get(), &BatchRunner::itemStarted, this, [this](int index, int started, int count) {
        const QString path =
            index < ListBox11->count() ? ListBox11->item(index)->data(Qt::UserRole).toString() : QString();
        progressLabel->setText(QStringLiteral("%1 of %2: %3").arg(started).arg(count).arg(path));
    });
    connect(runner_.get(), &BatchRunner::finished, this,
            [this](const QList<ItemResult>& results, bool cancelled) {
                if (auto finished = std::exchange(onFinished_, {})) {
                    finished(results, cancelled);
                }
            });
}

BatchTab::~BatchTab() {
    runner_->cancel();
    Panel7->cancel();
    runner_->wait();
    Panel7->cancelAndWait();
}

void BatchTab::buildControls() {
    ListBox11 = named<QListWidget>("ListBox11");
    ListBox11->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox11->setWordWrap(true);
    ListBox11->setIconSize(QSize(56, 56));
    ListBox11->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu5 = named<QMenu>("PopupMenu5", this);
    QAction* remove = PopupMenu5->addAction(QStringLiteral("Delete"), this, &BatchTab::MenuItem21Click);
    remove->setObjectName(QStringLiteral("MenuItem21"));
    QAction* removeAll =
        PopupMenu5->addAction(QStringLiteral("Delete All"), this, &BatchTab::MenuItem22Click);
    removeAll->setObjectName(QStringLiteral("MenuItem22"));
    connect(ListBox11, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu5->popup(ListBox11->viewport()->mapToGlobal(at)); });
    connect(ListBox11, &QListWidget::itemClicked, this, [this] { ListBox11Click(); });
    connect(ListBox11, &QListWidget::itemDoubleClicked, this, [this] { ListBox11DblClick(); });

    RDBTMODE = named<QGroupBox>("RDBTMODE", QStringLiteral(" Mode "));
    auto* modes = new QGridLayout(RDBTMODE);
    const struct {
        QRadioButton** button;
        const char* name;
        const char* caption;
        const char* mode;
    } buttons[] = {{&RDBTCOPY, "RDBTCOPY", "Copy", "C"},       {&RDBTMOVE, "RDBTMOVE", "Move", "M"},
                   {&RDBTRENAME, "RDBTRENAME", "Rename", "R"}, {&RDBTSEND, "RDBTSEND", "Send", "S"},
                   {&RDBTEDIT, "RDBTEDIT", "Edit", "E"},       {&RDBTHTML, "RDBTHTML", "HTML", "H"},
                   {&RDBImport, "RDBImport", "Import", "I"},   {&RDBExport, "RDBExport", "Export", "X"},
                   {&RDBMERG, "RDBMERG", "Merge 12", "V"}};
    int position = 0;
    for (const auto& entry : buttons) {
        *entry.button = named<QRadioButton>(entry.name, QString::fromLatin1(entry.caption));
        modes->addWidget(*entry.button, position / 3, position % 3);
        const QString mode = QString::fromLatin1(entry.mode);
        connect(*entry.button, &QRadioButton::clicked, this, [this, mode] { modeClicked(mode); });
        ++position;
    }
    RDBTCOPY->setChecked(true);

    Panel6 = buildAdjustPanel();
    Panel6->hide();

    Panel7 = new WebAlbumPanel(session_.paths().rootPath, *services_.prompter, *opener_);
    Panel7->hide();
    connect(Panel7, &WebAlbumPanel::useClicked, this, [this] { modeClicked(QStringLiteral("H")); });
    connect(Panel7, &WebAlbumPanel::statusChanged, this, &BatchTab::statusChanged);
    connect(Panel7, &WebAlbumPanel::progress, this, [this](int done, int total, const QString& status) {
        progressLabel->setText(QStringLiteral("%1 of %2: %3").arg(done).arg(total).arg(status));
    });
    connect(Panel7, &WebAlbumPanel::finished, this, [this](bool, const QString& status) {
        setLocked(false);
        progressLabel->setText(status);
    });

    Image5 = named<QLabel>("Image5");
    Image5->setMinimumSize(261, 191);
    Image5->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Image5->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image5->setFrameShape(QFrame::StyledPanel);
    Image5->installEventFilter(this);

    Label9 = named<QLabel>("Label9", QStringLiteral("Save Files to Location:"));
    Label9->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Edit4 = named<QLineEdit>("Edit4");
    Edit4->setToolTip(QStringLiteral("Double Click to locate Folder or File Location"));
    Edit4->installEventFilter(this);
    BTOKBtn = named<QPushButton>("BTOKBtn", QStringLiteral("OK"));
    BTOKBtn->setToolTip(QStringLiteral("Run the Process"));
    connect(BTOKBtn, &QPushButton::clicked, this, &BatchTab::BTOKBtnClick);
    progressLabel = named<QLabel>("BatchProgress");
    progressLabel->setWordWrap(true);
    progressLabel->setTextFormat(Qt::PlainText);
    cancelButton = named<QPushButton>("BatchCancel", QStringLiteral("Cancel"));
    cancelButton->hide();
    connect(cancelButton, &QPushButton::clicked, this, &BatchTab::cancelRun);

    Panel4 = named<QWidget>("Panel4");
    auto* location = new QHBoxLayout;
    location->addWidget(Label9);
    location->addWidget(Edit4, 1);
    location->addWidget(BTOKBtn);
    auto* progress = new QHBoxLayout;
    progress->addWidget(progressLabel, 1);
    progress->addWidget(cancelButton);
    auto* panel = new QVBoxLayout(Panel4);
    panel->addWidget(RDBTMODE);
    panel->addWidget(Panel6);
    panel->addWidget(Panel7);
    panel->addWidget(Image5, 1);
    panel->addLayout(location);
    panel->addLayout(progress);

    auto* splitter = named<QSplitter>("Splitter6", Qt::Horizontal);
    splitter->addWidget(ListBox11);
    splitter->addWidget(Panel4);
    splitter->setSizes({500, 560});
    connect(splitter, &QSplitter::splitterMoved, this, &BatchTab::LayoutBatchPanel); // Splitter6Resize
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

QWidget* BatchTab::buildAdjustPanel() {
    auto* panel = named<QWidget>("Panel6");
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(1);
    grid->setColumnStretch(0, 1);
    const struct {
        QSlider** slider;
        const char* name;
        QCheckBox** box;
        const char* boxName;
        const char* caption;
        SliderRange range;
    } rows[] = {{&TrackBar6, "TrackBar6", &CHKBRIGHT, "CHKBRIGHT", "Brightness", {-1, 1, 0}},
                {&TrackBar7, "TrackBar7", &CHKCONTRAST, "CHKCONTRAST", "Contrast", {0, 2, 1}},
                {&TrackBar8, "TrackBar8", &CHKHUE, "CHKHUE", "Hue", {-1, 1, 0}},
                {&TrackBar9, "TrackBar9", &CHKBLUR, "CHKBLUR", "Blur", {0.01, 10, 1}}};
    int row = 0;
    for (const auto& entry : rows) {
        auto* slider = named<QSlider>(entry.name, Qt::Horizontal);
        slider->setRange(static_cast<int>(std::lround(entry.range.minimum * kSteps)),
                         static_cast<int>(std::lround(entry.range.maximum * kSteps)));
        slider->setValue(static_cast<int>(std::lround(entry.range.start * kSteps)));
        slider->setProperty("start", entry.range.start);
        *entry.slider = slider;
        *entry.box = named<QCheckBox>(entry.boxName, QStringLiteral("Apply"));
        // The caption over its slider, as wide as it; the check box beside the slider.
        grid->addWidget(new QLabel(QString::fromLatin1(entry.caption)), 2 * row, 0);
        grid->addWidget(slider, 2 * row + 1, 0);
        grid->addWidget(*entry.box, 2 * row + 1, 1);
        connect(slider, &QSlider::valueChanged, this, [this, slider] { sliderChanged(slider); });
        connect(*entry.box, &QCheckBox::toggled, this, [this] { applyBoxChanged(); });
        ++row;
    }
    return panel;
}

double BatchTab::sliderValue(const QSlider* slider) const {
    return static_cast<double>(slider->value()) / kSteps;
}

void BatchTab::setSliderValue(QSlider* slider, double value) {
    slider->setValue(static_cast<int>(std::lround(value * kSteps)));
}

BatchAdjustments BatchTab::checkedAdjustments() const {
    BatchAdjustments adjustments;
    if (CHKBRIGHT->isChecked()) {
        adjustments.brightness = sliderValue(TrackBar6);
    }
    if (CHKCONTRAST->isChecked()) {
        adjustments.contrast = sliderValue(TrackBar7);
    }
    if (CHKHUE->isChecked()) {
        adjustments.hue = sliderValue(TrackBar8);
    }
    if (CHKBLUR->isChecked()) {
        adjustments.blur = sliderValue(TrackBar9);
    }
    return adjustments;
}

void BatchTab::setMailComposer(MailComposer* composer) {
    mail_ = composer ? composer : noMail_.get();
}

QStringList BatchTab::paths() const {
    QStringList list;
    for (int i = 0; i < ListBox11->count(); ++i) {
        list.append(ListBox11->item(i)->data(Qt::UserRole).toString());
    }
    return list;
}

void BatchTab::addFiles(const QStringList& files) {
    if (isRunning()) {
        return;
    }
    for (const QString& file : files) {
        AddBatchItem(file);
    }
    if (services_.pictures) {
        services_.pictures->flush(*ListBox11);
    }
    if (ListBox11->count() > 0) {
        ListBox11->setCurrentRow(0);
        loadPreview(ListBox11->item(0)->data(Qt::UserRole).toString());
        ResetBatchAdjust();
    }
}

void BatchTab::AddBatchItem(const QString& path) {
    // The picture comes later, from a worker: a list of many large photos (or a path that names a pipe)
    // never holds the tab.
    auto* item = new PictureListItem(path, ListBox11);
    item->setData(Qt::UserRole, path);
    item->setSizeHint(QSize(0, 60));
    if (services_.pictures) {
        services_.pictures->showInStrip(*ListBox11, item, path);
    }
}

void BatchTab::ResetBatchAdjust() {
    // The sliders go back without previewing each step.
    resetting_ = true;
    for (QSlider* slider : {TrackBar6, TrackBar7, TrackBar8, TrackBar9}) {
        setSliderValue(slider, slider->property("start").toDouble());
    }
    resetting_ = false;
}

void BatchTab::MenuItem21Click() {
    if (isRunning() || ListBox11->count() == 0) {
        return;
    }
    const QList<QListWidgetItem*> selected = ListBox11->selectedItems();
    if (selected.isEmpty()) {
        delete ListBox11->currentItem();
        return;
    }
    qDeleteAll(selected);
}

void BatchTab::MenuItem22Click() {
    if (isRunning() || ListBox11->count() == 0) {
        return;
    }
    ListBox11->clear();
}

void BatchTab::modeClicked(const QString& mode) {
    session_.DSTMODE = mode;
    Edit4->setEnabled(mode != QLatin1String("S"));
    Panel6->setVisible(mode == QLatin1String("E"));
    Panel7->setVisible(mode == QLatin1String("H"));
    if (mode == QLatin1String("E") || mode == QLatin1String("V")) {
        image10_ = image5_;
    }
    if (mode == QLatin1String("H")) {
        Panel7->Edit7->setFocus();
    }
}

void BatchTab::ListBox11Click() {
    if (QListWidgetItem* item = ListBox11->currentItem()) {
        loadPreview(item->data(Qt::UserRole).toString());
    }
}

void BatchTab::ListBox11DblClick() {
    QListWidgetItem* item = ListBox11->currentItem();
    if (item && services_.openInEditor) {
        services_.openInEditor(item->data(Qt::UserRole).toString());
    }
}

bool BatchTab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == Edit4 && Edit4->isEnabled()) {
            Edit4DblClick();
            return true;
        }
        if (watched == Image5) {
            Image5DblClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool BatchTab::checkFail(const QString& text, QWidget* focus) {
    session_.MESSAGEWIN_MSG = text;
    if (services_.prompter) {
        services_.prompter->warn(text);
    }
    if (!session_.CANCEL_FLG) {
        focus->setFocus();
    }
    return false;
}

bool BatchTab::CheckBatchInput() {
    if (ListBox11->count() == 0) {
        return checkFail(
            QStringLiteral("You have not Selected any Files, Click the Open button and use the Shift "
                           "or Ctrl Keys to select Multiple Files."),
            ListBox11);
    }
    const QString mode = session_.DSTMODE;
    if (mode == QLatin1String("S") || mode == QLatin1String("E")) {
        return true;
    }
    const QString location = Edit4->text().trimmed();
    if (location.isEmpty()) {
        return checkFail(
            QStringLiteral(
                "Double Click the field below to locate the folder to copy, move or rename the files."),
            Edit4);
    }
    if (mode == QLatin1String("R")) {
        const int slash = location.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || slash >= location.size() - 1) {
            return checkFail(
                QStringLiteral("You must Enter a Name with path to copy to give the files to be renamed."),
                Edit4);
        }
    }
    return true;
}

void BatchTab::Edit4DblClick() {
    const bool html = session_.DSTMODE == QLatin1String("H");
    const QString filter = html ? kPageFilter : kPictureFilter;
    session_.WKFILTER = filter;
    if (!services_.dialogs) {
        return;
    }
    const FileDialogAnswer answer = services_.dialogs->saveFile(
        this, {QStringLiteral("Select Folder to Move or Copy Files To, Enter Name for Rename"),
               toQtNameFilters(filter), 0, html ? QStringLiteral("a.htm") : QStringLiteral("a"), QString()});
    if (answer.cancelled()) {
        return;
    }
    const QString chosen = answer.files.first();
    const QString mode = session_.DSTMODE;
    if (QStringLiteral("CMRE").contains(mode)) {
        session_.RENAME_FILE.clear();
    }
    const int slash = chosen.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? chosen.left(slash) : QString();
    if (slash >= 0) {
        const QString name = chosen.mid(slash + 1);
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        session_.RENAME_FILE = dot >= 0 ? name.left(dot) : name;
    }
    session_.COPYMOVETO_FOLDER = folder;
    // Rename needs the new name as well as the folder, so it shows the whole path like the modes that
    // write one file.
    if (QStringLiteral("HSVR").contains(mode)) {
        Edit4->setText(chosen);
    } else if (slash >= 0) {
        Edit4->setText(folder);
    }
    if (html) {
        Panel7->takeChosenLocation(chosen);
    }
}

bool BatchTab::isRunning() const {
    return runner_->isRunning() || Panel7->isRunning();
}

void BatchTab::setPageOpener(PageOpener* opener) {
    pageOpener_ = opener ? opener : shellOpener_.get();
}

void BatchTab::cancelRun() {
    runner_->cancel();
    Panel7->cancel();
    progressLabel->setText(QStringLiteral("Cancelling…"));
}

void BatchTab::LayoutBatchPanel() {
    // The preview takes the panel's spare height and width; the mode panels above it and the location
    // row below keep theirs.
    if (QLayout* panel = Panel4->layout()) {
        panel->activate();
    }
}

} // namespace lumetra
