/*
 * Builds the widgets of SlideShowTab, places them in a scrolling settings panel beside the show
 * tree, and ties their signals to the tab's handlers. The constructor runs the stages in a fixed
 * order, since each one uses pointers that an earlier stage filled in. Most widgets are made
 * without a parent and get one when layOut puts them into a layout, scroll area or splitter. The
 * small functions at the end fill the transition list, set the panel's width and paint the colour
 * swatches, and they need the controls to exist already.
 */
#include "slideshow/SlideShowTab.h"

#include "app/Named.h"
#include "app/Session.h"
#include "app/StockIcons.h"
#include "filters/FilterRegistry.h"
#include "slideshow/ShowPreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The Slide Show tab's controls and where they sit.

namespace lumetra {

namespace {

// Gives 21 entries: 3 to 20 seconds in steps of one, then 25, 30 and a blank one. Code that
// selects by index depends on this order.
QStringList timeItems() {
    QStringList items;
    for (int seconds = 3; seconds <= 20; ++seconds) {
        // The field width of 2 pads single digits with a leading space, so 3 gives " 3 Seconds"
        // and 12 gives "12 Seconds". A search for an item's text has to include that space.
        items.append(QStringLiteral("%1 Seconds").arg(seconds, 2));
    }
    items << QStringLiteral("25 Seconds") << QStringLiteral("30 Seconds") << QStringLiteral(" ");
    return items;
}

// The label has no parent yet; the layout it is added to hands it to the panel, which then owns
// it.
QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The session is kept by reference and must outlive the tab. Connecting comes after building and
// layout, so the defaults set there run no handlers. The transition list stays empty until
// fillTransitions is called.
SlideShowTab::SlideShowTab(Session& session, SlideShowServices services, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , services_(std::move(services)) {
    setObjectName(QStringLiteral("TabSlideShow"));
    types_.LoadPictureTypes();
    buildControls();
    buildMenu();
    layOut();
    connectControls();
    showFrameColours();
    setPickerColour(pickerColour_);
}

void SlideShowTab::buildControls() {
    Panel1 = named<QWidget>("Panel1");
    TreeView2 = named<QTreeWidget>("TreeView2");
    TreeView2->setHeaderHidden(true);
    TreeView2->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeView2->setIconSize(QSize(16, 16));

    CMBSLS = hinted(named<QComboBox>("CMBSLS"),
                    QStringLiteral("Select Slide Show or Enter Name for New Slide Show"));
    // An editable combo box is what creates the line edit, so this must precede the lineEdit()
    // call below. NoInsert keeps a typed name from becoming a list entry when Enter is pressed.
    CMBSLS->setEditable(true);
    CMBSLS->setInsertPolicy(QComboBox::NoInsert);
    CMBSLS->lineEdit()->setMaxLength(50);
    Label37 = named<QLabel>("Label37", QStringLiteral("Select Slide Show:"));
    Edit11 = named<QLineEdit>("Edit11");
    // The same limit as in CMBSLS, because text typed there is copied here and a shorter limit
    // would cut it.
    Edit11->setMaxLength(50);
    Label38 = named<QLabel>("Label38", QStringLiteral("Create New Slide Show:"));
    Edit11->hide();
    Label38->hide();
    Edit12 = hinted(named<QLineEdit>("Edit12"), QStringLiteral("Enter Slide Show Description"));
    Edit12->setMaxLength(150);

    SSNewBtn = hinted(named<QPushButton>("SSNewBtn", QStringLiteral("New Show")),
                      QStringLiteral("Create New Slide Show"));
    SSSaveBtn = hinted(named<QPushButton>("SSSaveBtn", QStringLiteral("Save")),
                       QStringLiteral("Save New Slide Show"));
    SSRunBtn = named<QPushButton>("SSRunBtn", QStringLiteral("Run Show"));
    SSStopBtn = named<QPushButton>("SSStopBtn", QStringLiteral("All"));

    CMBTIME = hinted(named<QComboBox>("CMBTIME"), QStringLiteral("Select Time to Show Photo"));
    CMBTIME->addItems(timeItems());
    CMBTIME->setEditable(true);
    CMBTIME->setInsertPolicy(QComboBox::NoInsert);
    CMBTIME->setCompleter(nullptr); // "1" is one second typed, not "10 Seconds" guessed
    // Index 2 is " 5 Seconds", counting from " 3 Seconds" at 0.
    CMBTIME->setCurrentIndex(2);
    // Gives timeItem() a valid time to fall back on before the user has chosen or typed anything.
    lastTimeItem_ = CMBTIME->currentText();

    ListBox4 =
        hinted(named<QListWidget>("ListBox4"), QStringLiteral("Select Transition Effect between Photos"));
    ListBox4->setMinimumHeight(130);

    CHKSTRETCH = named<QCheckBox>("CHKSTRETCH", QStringLiteral("Stretch Photo"));
    GRPSLIDE = hinted(named<QGroupBox>("GRPSLIDE", QStringLiteral(" 2 or 3D ")),
                      QStringLiteral("Select object to display Photo"));
    RD2D = named<QRadioButton>("RD2D", QStringLiteral("2D"));
    RDCUBE = named<QRadioButton>("RDCUBE", QStringLiteral("Cube"));
    RDSPHERE = named<QRadioButton>("RDSPHERE", QStringLiteral("Sphere"));
    RDTRIANGLE = named<QRadioButton>("RDTRIANGLE", QStringLiteral("Cone"));
    RDCYLNDR = named<QRadioButton>("RDCYLNDR", QStringLiteral("Cylinder"));
    // Checked before connectControls hooks up toggled, so ShowFrameOptions does not run during
    // construction.
    RD2D->setChecked(true);

    GRPSSSIZE = hinted(named<QGroupBox>("GRPSSSIZE", QStringLiteral(" Select Size of Slide Show Window ")),
                       QStringLiteral("Select Size of Photo Display on Screen"));
    RDSSSIZE0 = named<QRadioButton>("RDSSSIZE0", QStringLiteral(" 25 Percent of Screen"));
    RDSSSIZE1 = named<QRadioButton>("RDSSSIZE1", QStringLiteral(" 50 Percent of Screen"));
    RDSSSIZE2 = named<QRadioButton>("RDSSSIZE2", QStringLiteral(" 75 Percent of Screen"));
    RDSSSIZE3 = named<QRadioButton>("RDSSSIZE3", QStringLiteral(" 100 Percent of Screen"));
    RDSSSIZE0->setChecked(true);

    GRPFRAME = named<QGroupBox>("GRPFRAME", QStringLiteral(" Set Background Color"));
    RDFRAME1 = named<QRadioButton>("RDFRAME1", QStringLiteral("Background"));
    RDFRAME2 = named<QRadioButton>("RDFRAME2", QStringLiteral("Inner Frame"));
    RDFRAME3 = named<QRadioButton>("RDFRAME3", QStringLiteral("Outer Frame"));
    RDFRAME1->setChecked(true);
    ColorPicker1 = named<QToolButton>("ColorPicker1");
    ColorPicker1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ColorPicker1->setText(QStringLiteral("Color..."));
    ColorPicker1->setMinimumHeight(26);
    // Both frame widths run from 0 to 20 and start at 0. The prefix is only displayed; value()
    // returns the bare number.
    const auto frameSpin = [](const char* name, const QString& prefix) {
        auto* spin = hinted(named<QSpinBox>(name), QStringLiteral("Select Frame Size"));
        spin->setRange(0, 20);
        spin->setPrefix(prefix);
        return spin;
    };
    SSINNSPINF = frameSpin("SSINNSPINF", QStringLiteral("Inner: "));
    SSOUTSPINF = frameSpin("SSOUTSPINF", QStringLiteral("Outer: "));
    Label40 = named<QLabel>("Label40",
                            QStringLiteral("Select BackGround, Inner or Outer Frame, set Color and Size."));
    Label40->setWordWrap(true);

    Image4 = named<ShowPreview>("Image4");
    // Hidden explicitly, so showing the tab does not reveal an empty preview; a hidden widget also
    // takes no room in the panel.
    Image4->hide();
}

void SlideShowTab::buildMenu() {
    PopupMenu2 = named<QMenu>("PopupMenu2", this);
    // Adds an entry and connects it with the tab as context, so the connection ends when the tab
    // is destroyed.
    const auto item = [this](const QString& text, auto handler) {
        connect(PopupMenu2->addAction(text), &QAction::triggered, this, handler);
    };
    item(QStringLiteral("New Slide Show"), [this] { SSNewBtnClick(); });
    item(QStringLiteral("Delete File from Show"), [this] { MenuItem1Click(); });
    item(QStringLiteral("Delete All"), [this] { MenuItem2Click(); });
    // A disabled action drawn as a divider: it cannot be triggered and so needs no handler.
    PopupMenu2->addAction(QStringLiteral("------------------"))->setEnabled(false);
    item(QStringLiteral("Sort by Name"), [this] { SortShowPictures(QStringLiteral("Name")); });
    item(QStringLiteral("Sort by Location"), [this] { SortShowPictures(QStringLiteral("Path")); });
    // The argument is a field name, not the visible text: sorting by date added goes by "ID", as
    // sorting by location goes by "Path".
    item(QStringLiteral("Sort by Date Added"), [this] { SortShowPictures(QStringLiteral("ID")); });
    item(QStringLiteral("Sort by File Type"), [this] { SortShowPictures(QStringLiteral("Type")); });
}

void SlideShowTab::layOut() {
    auto* panel = new QVBoxLayout(Panel1);
    panel->setSpacing(6);
    auto* names = new QGridLayout;
    // Label38 and Edit11 start hidden and their rows take no height until they are shown, so the
    // chooser and the name field can swap without moving other rows.
    names->addWidget(Label37, 0, 0);
    names->addWidget(Label38, 1, 0);
    names->addWidget(CMBSLS, 2, 0);
    names->addWidget(Edit11, 3, 0);
    names->addWidget(caption(QStringLiteral("Slide Show Description:")), 4, 0);
    names->addWidget(Edit12, 5, 0);
    panel->addLayout(names);

    auto* buttons = new QGridLayout;
    buttons->addWidget(SSNewBtn, 0, 0);
    buttons->addWidget(SSSaveBtn, 0, 1);
    buttons->addWidget(SSRunBtn, 1, 0);
    buttons->addWidget(SSStopBtn, 1, 1);
    panel->addLayout(buttons);

    // The time's caption stands just left of the chooser, on its row.
    Label1 = caption(QStringLiteral("Select Seconds to Show Picture:"));
    // Set by hand because caption() gives its labels no object name.
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setBuddy(CMBTIME);
    auto* time = new QHBoxLayout;
    time->addWidget(Label1, 1);
    time->addWidget(CMBTIME, 0, Qt::AlignVCenter);
    panel->addLayout(time);
    panel->addWidget(caption(QStringLiteral("Select Transition:")));
    // The stretch of 1 gives the transition list the panel's spare height.
    panel->addWidget(ListBox4, 1);

    // Radio buttons exclude each other within one parent. Giving each set its own group box keeps
    // display, size and frame choices independent.
    auto* display = new QGridLayout(GRPSLIDE);
    display->addWidget(RD2D, 0, 0);
    display->addWidget(RDCUBE, 0, 1);
    display->addWidget(RDSPHERE, 0, 2);
    display->addWidget(RDTRIANGLE, 1, 0);
    display->addWidget(RDCYLNDR, 1, 1);
    display->addWidget(CHKSTRETCH, 2, 0, 1, 3);
    panel->addWidget(GRPSLIDE);

    auto* size = new QGridLayout(GRPSSSIZE);
    size->setVerticalSpacing(2);
    size->addWidget(RDSSSIZE0, 0, 0);
    size->addWidget(RDSSSIZE1, 1, 0);
    size->addWidget(RDSSSIZE2, 2, 0);
    size->addWidget(RDSSSIZE3, 3, 0);
    panel->addWidget(GRPSSSIZE);

    auto* frame = new QGridLayout(GRPFRAME);
    frame->addWidget(RDFRAME1, 0, 0);
    frame->addWidget(RDFRAME2, 1, 0);
    frame->addWidget(RDFRAME3, 2, 0);
    frame->addWidget(ColorPicker1, 0, 1);
    frame->addWidget(SSINNSPINF, 1, 1);
    frame->addWidget(SSOUTSPINF, 2, 1);
    frame->addWidget(Label40, 3, 0, 1, 2);
    panel->addWidget(GRPFRAME);
    panel->addWidget(Image4);

    // The panel scrolls rather than squeeze its controls in a low window.
    auto* scroll = new QScrollArea;
    // Panel1 has its full layout by now, which the scroll area needs to size it and which the
    // minimum width below is computed from.
    scroll->setWidget(Panel1);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar, anything wider than the viewport could not be reached.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Never narrower than its controls: they would be cut off at the right.
    scroll->setMinimumWidth(Panel1->minimumSizeHint().width() +
                            scroll->verticalScrollBar()->sizeHint().width());
    Splitter1 = named<QSplitter>("Splitter1", Qt::Horizontal);
    Splitter1->addWidget(scroll);
    Splitter1->addWidget(TreeView2);
    // Index 1 is the tree: it takes the extra width when the window grows, while the settings keep
    // theirs.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setChildrenCollapsible(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter1);
    // Must follow both addWidget calls, since the sizes are assigned to the panes in order.
    setSettingsWidth(350);
}

void SlideShowTab::connectControls() {
    // activated fires only for a user's choice, so code that changes the current entry does not
    // run CMBSLSChange.
    connect(CMBSLS, &QComboBox::activated, this, &SlideShowTab::CMBSLSChange);
    connect(SSNewBtn, &QPushButton::clicked, this, &SlideShowTab::SSNewBtnClick);
    connect(SSSaveBtn, &QPushButton::clicked, this, &SlideShowTab::SaveBtnClick);
    connect(SSRunBtn, &QPushButton::clicked, this, &SlideShowTab::SSRunBtnClick);
    connect(SSStopBtn, &QPushButton::clicked, this, &SlideShowTab::SSStopBtnClick);
    // The show being made is the name as it is typed: a toolbar button pressed straight after typing
    // (toolbar buttons take no focus) already acts on it.
    connect(Edit11, &QLineEdit::textEdited, this,
            [this](const QString& text) { setCurrentShow(text.trimmed()); });
    // A name typed into the show list is the name of a new show, as it is in Edit11.
    connect(CMBSLS->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // setText does not emit textEdited, so Edit11's own handler stays silent and the show has
        // to be set here as well. Typing " Trip " leaves Edit11 as typed but makes the current
        // show "Trip".
        Edit11->setText(text);
        setCurrentShow(text.trimmed());
    });
    connect(TreeView2, &QTreeWidget::itemClicked, this, &SlideShowTab::TreeView2Click);
    connect(TreeView2, &QTreeWidget::itemDoubleClicked, this, &SlideShowTab::TreeView2DblClick);
    // Sent because of the custom context menu policy set in buildControls. The position is
    // relative to the viewport, not the tree widget, so it is mapped from there.
    connect(TreeView2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(TreeView2->viewport()->mapToGlobal(at)); });
    connect(ListBox4, &QListWidget::itemClicked, this, &SlideShowTab::ListBox4DblClick);
    // A double click also sends itemClicked, so the handler runs more than once for it and must
    // bear repeats.
    connect(ListBox4, &QListWidget::itemDoubleClicked, this, &SlideShowTab::ListBox4DblClick);
    connect(CMBTIME, &QComboBox::activated, this, &SlideShowTab::CMBTIMEClick);
    connect(CMBTIME->lineEdit(), &QLineEdit::editingFinished, this, &SlideShowTab::CMBTIMEEdited);
    for (QRadioButton* button : {RD2D, RDCUBE, RDSPHERE, RDTRIANGLE, RDCYLNDR}) {
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            // Moving from Cube to Sphere sends toggled twice, off and then on; reacting to "on"
            // alone gives one call per change.
            if (on) {
                ShowFrameOptions();
            }
        });
    }
    connect(ColorPicker1, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so the button does nothing when no chooser
        // was supplied.
        if (!services_.chooseColour) {
            return;
        }
        const QColor chosen = services_.chooseColour(pickerColour_);
        if (chosen.isValid()) {
            // Stored first, so pickerColour_ already holds the new colour when ColorPicker1Click
            // runs.
            setPickerColour(chosen);
            ColorPicker1Click();
        }
    });
}

void SlideShowTab::setSettingsWidth(int width) {
    // Leaves the tree at least 200: for a width of 350, a splitter 1000 wide gives 350 and 650,
    // one 100 wide gives 350 and 200. Without the floor the second size could be zero or negative.
    // The splitter scales the pair to its real width.
    const int total = std::max(Splitter1->width(), width + 200);
    Splitter1->setSizes({width, total - width});
}

void SlideShowTab::fillTransitions() {
    // Cleared first, so a repeated call does not list the transitions twice.
    ListBox4->clear();
    ListBox4->addItems(FilterRegistry::instance().filtersIn(QStringLiteral("Transition")));
    // Selecting by code sends no itemClicked, so ListBox4DblClick does not run. With an empty list
    // nothing is selected.
    ListBox4->setCurrentRow(0);
}

// Changes only the picker's own colour and its button; the background and frame colours stay as
// they are.
void SlideShowTab::setPickerColour(const QColor& colour) {
    pickerColour_ = colour;
    setColourSwatch(ColorPicker1, colour);
}

// The icons are snapshots: call this again after changing any of the three colour fields.
void SlideShowTab::showFrameColours() {
    // Each choice shows the colour it holds, so the user sees what the picker will replace.
    const auto swatch = [](quint32 argb) {
        QPixmap pixmap(12, 12);
        // A new pixmap's contents are undefined, and would show through a colour that is not
        // opaque.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setPen(Qt::gray);
        painter.setBrush(QColor::fromRgba(argb));
        // The one-pixel outline adds one to each dimension, so 11 fills exactly the 12 pixels from
        // 0 to 11.
        painter.drawRect(0, 0, 11, 11);
        return QIcon(pixmap);
    };
    RDFRAME1->setIcon(swatch(BACKGRND_CLR));
    RDFRAME2->setIcon(swatch(INNERFRAM_CLR));
    RDFRAME3->setIcon(swatch(OUTERFRAM_CLR));
}

} // namespace lumetra
