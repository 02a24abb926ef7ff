/*
 * Collects the settings of a web album, checks them and hands the work to a WebAlbumJob. The size
 * check, the completed location and one replace question can each refuse a run before a control is
 * disabled or the job starts. After that the controls stay disabled until the job's finished
 * signal reaches finish(), which enables them, reports the outcome by signals and then opens the
 * first page or warns. The colour boxes carry their colours as item data, which settings() reads
 * back.
 */
#include "batch/WebAlbumPanel.h"

#include "app/Named.h"
#include "app/Prompter.h"
#include "batch/PageOpener.h"
#include "batch/WebAlbumJob.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lumetra {

namespace {

const QString kNoPageName = QStringLiteral("You must Enter a Name for the HTML Pages.");
const QString kCustomColour = QStringLiteral("Custom...");

QIcon swatch(const QColor& color) {
    QPixmap pixmap(16, 12);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

void addColour(QComboBox* box, const QColor& color, int at = -1) {
    const QString text = colorText(color);
    if (at < 0) {
        box->addItem(swatch(color), text, color);
    } else {
        box->insertItem(at, swatch(color), text, color);
    }
}

// A colour box: the sixteen named page colours, then any colour the user mixes.
QComboBox* colourBox(const char* name, const QColor& start) {
    auto* box = named<QComboBox>(name);
    for (const QRgb rgb :
         {0x000000u, 0x800000u, 0x008000u, 0x808000u, 0x000080u, 0x800080u, 0x008080u, 0x808080u, 0xC0C0C0u,
          0xFF0000u, 0x00FF00u, 0xFFFF00u, 0x0000FFu, 0xFF00FFu, 0x00FFFFu, 0xFFFFFFu}) {
        // fromRgb() ignores the alpha bits, so 0x000000 becomes opaque black. That makes the
        // entries equal to colours such as Qt::black, which findData(start) relies on.
        addColour(box, QColor::fromRgb(rgb));
    }
    box->addItem(kCustomColour);
    box->setCurrentIndex(box->findData(start));
    int previous = box->currentIndex();
    // previous is the lambda's own copy and keeps the last real colour from one choice to the
    // next, so cancelling the dialog can return to it. activated is sent only for the user's
    // choices, so the setCurrentIndex() calls here do not come back into this handler.
    QObject::connect(box, &QComboBox::activated, box, [box, previous](int index) mutable {
        if (box->itemText(index) != kCustomColour) {
            previous = index;
            return;
        }
        const QColor chosen = QColorDialog::getColor(box->itemData(previous).value<QColor>(), box);
        if (!chosen.isValid()) {
            box->setCurrentIndex(previous);
            return;
        }
        // Rebuilding the colour from rgb() gives it the same plain form as the listed ones, so a
        // colour already in the box is found and not added twice. A new one goes in at the index
        // of the custom entry, which stays last: the first mixed colour gets 16 and the entry
        // moves to 17.
        int found = box->findData(QColor(chosen.rgb()));
        if (found < 0) {
            addColour(box, QColor(chosen.rgb()), index);
            found = index;
        }
        box->setCurrentIndex(found);
        previous = found;
    });
    return box;
}

} // namespace

WebAlbumPanel::WebAlbumPanel(const QString& rootPath, Prompter& prompter, PageOpener& opener, QWidget* parent)
    : QWidget(parent)
    , rootPath_(rootPath)
    , prompter_(prompter)
    , opener_(opener)
    , job_(new WebAlbumJob(this)) {
    setObjectName(QStringLiteral("Panel7"));
    Edit7 = named<QLineEdit>("Edit7");
    Edit5 = named<QLineEdit>("Edit5", QStringLiteral("80"));
    Edit6 = named<QLineEdit>("Edit6", QStringLiteral("100"));
    CHKASPECTRATIO =
        named<QCheckBox>("CHKASPECTRATIO", QStringLiteral("Maintain Picture Aspect Ratio (Height/Width)"));
    CHKASPECTRATIO->setChecked(true);
    RDUSE = named<QGroupBox>("RDUSE", QStringLiteral(" Create HTML Pages for Local or Web Use "));
    RDUSE1 = named<QRadioButton>("RDUSE1", QStringLiteral("Use HTML Pages on Local Computer"));
    RDUSE2 = named<QRadioButton>("RDUSE2", QStringLiteral("Use HTML Pages on the Web"));
    RDUSE1->setChecked(true);
    CMBCLRB = colourBox("CMBCLRB", Qt::white);
    CMBCLRT = colourBox("CMBCLRT", Qt::black);
    CHKZIP = named<QCheckBox>("CHKZIP", QStringLiteral("Create Zip File using Title as Name"));

    auto* use = new QVBoxLayout(RDUSE);
    use->addWidget(RDUSE1);
    use->addWidget(RDUSE2);
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("Title:"), Edit7);
    form->addRow(QStringLiteral("Height:"), Edit5);
    form->addRow(QStringLiteral("Width:"), Edit6);
    form->addRow(CHKASPECTRATIO);
    form->addRow(RDUSE);
    form->addRow(QStringLiteral("BackGround"), CMBCLRB);
    form->addRow(QStringLiteral("Text Color"), CMBCLRT);
    form->addRow(CHKZIP);

    connect(RDUSE1, &QRadioButton::clicked, this, &WebAlbumPanel::useClicked);
    connect(RDUSE2, &QRadioButton::clicked, this, &WebAlbumPanel::useClicked);
    connect(job_, &WebAlbumJob::progress, this, [this](int done, int total, const QString& status) {
        emit progress(done, total, status);
        emit statusChanged(status);
    });
    connect(job_, &WebAlbumJob::finished, this, &WebAlbumPanel::finish);
}

WebAlbumPanel::~WebAlbumPanel() {
    // The job is a child of the panel and is deleted only later, by the base class, so the wait
    // happens while it still exists.
    cancelAndWait();
}

WebAlbumSettings WebAlbumPanel::settings() const {
    WebAlbumSettings s;
    s.title = Edit7->text();
    s.widthText = Edit6->text();
    s.heightText = Edit5->text();
    s.keepAspect = CHKASPECTRATIO->isChecked();
    s.localUse = RDUSE1->isChecked();
    s.zip = CHKZIP->isChecked();
    // The custom entry has no item data; the handler in colourBox moves the box off it, so a
    // colour is found here.
    s.backColor = colorText(CMBCLRB->currentData().value<QColor>());
    s.textColor = colorText(CMBCLRT->currentData().value<QColor>());
    return s;
}

WebAlbumPanel::Start WebAlbumPanel::run(const QStringList& paths, const QString& location) {
    if (job_->isRunning()) {
        return Start::Busy;
    }
    if (paths.isEmpty()) {
        return Start::NothingToDo;
    }
    const WebAlbumSettings chosen = settings();
    const ThumbSizeCheck sizes = checkThumbSize(chosen.widthText, chosen.heightText);
    if (!sizes.ok()) {
        prompter_.warn(sizes.message);
        QLineEdit* field = sizes.field == ThumbSizeCheck::Field::Width ? Edit6 : Edit5;
        field->setFocus();
        field->selectAll();
        return Start::RefusedSize;
    }
    const QString completed = completeWebLocation(location, rootPath_);
    if (completed.isEmpty() || completed.endsWith(u'/') || QFileInfo(completed).isDir()) {
        prompter_.warn(kNoPageName);
        return Start::RefusedLocation;
    }
    // One question covers page 1, every later page an album of this many pictures would write, and the
    // archive.
    const WebAlbumPlace place = WebAlbumPlace::fromLocation(completed);
    const WebPagePlan plan =
        PlanWebPages(int(paths.size()), leadingInteger(chosen.widthText), leadingInteger(chosen.heightText));
    QStringList written;
    for (int n = 1; n <= plan.lastPage; ++n) {
        written.append(place.pagePath(n, plan.lastPage));
    }
    if (chosen.zip) {
        written.append(place.folder + u'/' + webZipFileName(chosen.title, place.base));
    }
    for (const QString& file : std::as_const(written)) {
        // The first file found brings up the question and is the only one named; after Yes the
        // loop stops. If pages 2 and 3 exist, the question names page 2.
        if (QFileInfo::exists(file)) {
            if (!prompter_.askYesNo(QStringLiteral("Do you want to Replace HTML File - ") + file)) {
                return Start::RefusedLocation;
            }
            break;
        }
    }
    // Set only once nothing can refuse any more, so a refused run keeps the location of the one
    // before.
    lastLocation_ = completed;
    // findChildren() goes down through all levels, so the radio buttons inside RDUSE are included.
    // Disabled one by one, the controls stay so even if the panel itself is enabled again, until
    // finish() runs.
    for (QWidget* control : findChildren<QWidget*>()) {
        control->setEnabled(false);
    }
    job_->start(paths, completed, chosen);
    emit started(int(paths.size()));
    return Start::Started;
}

bool WebAlbumPanel::isRunning() const {
    return job_->isRunning();
}

void WebAlbumPanel::cancel() {
    job_->cancel();
}

void WebAlbumPanel::cancelAndWait() {
    job_->cancel();
    job_->wait();
}

void WebAlbumPanel::takeChosenLocation(const QString& chosenPath) {
    if (Edit7->text().trimmed().isEmpty()) {
        Edit7->setText(chosenPath);
    }
}

void WebAlbumPanel::finish(const WebAlbumResult& result) {
    // The controls come back first, so that slots on the signals below, and a user who has closed
    // a warning, find the panel usable.
    for (QWidget* control : findChildren<QWidget*>()) {
        control->setEnabled(true);
    }
    emit statusChanged(result.status);
    const bool done = result.outcome == WebAlbumResult::Outcome::Done;
    emit finished(done, result.status);
    if (done) {
        opener_.openPage(result.firstPage);
        if (!result.skipped.isEmpty()) {
            // The names are appended after arg() has filled in the numbers, so a "%1" in a file
            // name is not taken for a placeholder. With 2 unreadable pictures in 12 rows the text
            // begins "2 of 12 pictures".
            prompter_.warn(QStringLiteral("%1 of %2 pictures could not be read and were left out:\n")
                               .arg(result.skipped.size())
                               .arg(result.rows) +
                           result.skipped.join(u'\n'));
        }
    } else if (result.outcome == WebAlbumResult::Outcome::Failed) {
        // An outcome that is neither Done nor Failed brings no warning; the signals above have
        // already carried its status.
        prompter_.warn(result.status);
    }
}

} // namespace lumetra
