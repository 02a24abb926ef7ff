#include "editor/TextPanel.h"

#include "app/Named.h"
#include "app/Session.h"
#include "app/StockIcons.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumetra {

TextPanel::TextPanel(Session& session, QWidget* parent)
    : QWidget(parent)
    , session_(session) {
    setObjectName(QStringLiteral("TabItem9"));
    ListBox9 = named<QListWidget>("ListBox9");
    ListBox9->setToolTip(QStringLiteral("Select Font to Add to Photo"));
    ListBox9->addItems(
        {QStringLiteral("Arial"),        QStringLiteral("Arial Black"),     QStringLiteral("Botang"),
         QStringLiteral("Book Antiqua"), QStringLiteral("Calibri"),         QStringLiteral("Comic Sans MS"),
         QStringLiteral("Courier"),      QStringLiteral("Courier New"),     QStringLiteral("Impact"),
         QStringLiteral("Modern"),       QStringLiteral("MS Serif"),        QStringLiteral("MS San Serif"),
         QStringLiteral("Papyrus"),      QStringLiteral("Times New Roman"), QStringLiteral("Script"),
         QStringLiteral("Segove UI"),    QStringLiteral("Small Fonts"),     QStringLiteral("System"),
         QStringLiteral("Tahoma"),       QStringLiteral("Verdana")});
    ListBox9->setCurrentRow(0);
    ListBox10 = named<QListWidget>("ListBox10");
    ListBox10->setToolTip(QStringLiteral("Set Size of Font"));
    ListBox10->addItems({QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11"),
                         QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"),
                         QStringLiteral("18"), QStringLiteral("20"), QStringLiteral("22"),
                         QStringLiteral("28"), QStringLiteral("36"), QStringLiteral("48"),
                         QStringLiteral("72")});
    ListBox10->setCurrentRow(4);
    CHKFONTBOLD = named<QCheckBox>("CHKFONTBOLD", QStringLiteral("Bold"));
    CHKFONTITALIC = named<QCheckBox>("CHKFONTITALIC", QStringLiteral("Italic"));
    CHKFONTUNDRL = named<QCheckBox>("CHKFONTUNDRL", QStringLiteral("UnderLine"));
    CHKFONTSTRKE = named<QCheckBox>("CHKFONTSTRKE", QStringLiteral("Strike"));
    ColorPanel2 = named<QToolButton>("ColorPanel2");
    Memo1 = named<QPlainTextEdit>("Memo1");
    Memo1->setToolTip(QStringLiteral("Enter Text to Add to Photo"));
    TDrwOnOffBtn2 = named<QToolButton>("TDrwOnOffBtn2");
    TDrwOnOffBtn2->setText(QStringLiteral("On / Off"));
    TDrwOnOffBtn2->setToolTip(QStringLiteral("Activate Add Text to Photo"));
    ImageOnOff3 = named<QLabel>("ImageOnOff3");
    ImageOnOff3->setToolTip(QStringLiteral("Activate Add Text to Photo"));
    setFontColor(Qt::black);
    showLamp(false);

    auto* lists = new QHBoxLayout;
    lists->addWidget(ListBox9, 2);
    lists->addWidget(ListBox10, 1);
    auto* styles = new QGridLayout;
    styles->addWidget(CHKFONTBOLD, 0, 0);
    styles->addWidget(CHKFONTITALIC, 0, 1);
    styles->addWidget(CHKFONTUNDRL, 1, 0);
    styles->addWidget(CHKFONTSTRKE, 1, 1);
    auto* colour = new QHBoxLayout;
    colour->addWidget(new QLabel(QStringLiteral("Select Font Color:")));
    colour->addWidget(ColorPanel2);
    colour->addStretch(1);
    auto* onOff = new QHBoxLayout;
    onOff->addWidget(TDrwOnOffBtn2);
    onOff->addWidget(ImageOnOff3);
    onOff->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 2);
    layout->addLayout(styles);
    layout->addLayout(colour);
    layout->addWidget(Memo1, 1);
    layout->addLayout(onOff);

    connect(ColorPanel2, &QToolButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(fontColor, this, QStringLiteral("Select Font Color:"));
        if (chosen.isValid()) {
            setFontColor(chosen);
        }
    });
    connect(TDrwOnOffBtn2, &QToolButton::clicked, this,
            [this] { Q_EMIT placementSwitched(!session_.DRAW4_FLG); });
}

void TextPanel::showLamp(bool on) {
    ImageOnOff3->setPixmap(lampPixmap(on));
}

void TextPanel::setFontColor(QColor color) {
    fontColor = color;
    setColourSwatch(ColorPanel2, color);
}

int TextPanel::fontSize() const {
    return ListBox10->currentItem() ? ListBox10->currentItem()->text().toInt() : 12;
}

QFont TextPanel::textFont() const {
    QFont font(ListBox9->currentItem() ? ListBox9->currentItem()->text() : QStringLiteral("Arial"));
    font.setPixelSize(std::max(1, fontSize()));
    font.setBold(CHKFONTBOLD->isChecked());
    font.setItalic(CHKFONTITALIC->isChecked());
    font.setUnderline(CHKFONTUNDRL->isChecked());
    font.setStrikeOut(CHKFONTSTRKE->isChecked());
    // A family the machine lacks falls back to the nearest installed one.
    font.setStyleHint(QFont::SansSerif, QFont::PreferMatch);
    return font;
}

QRectF TextPanel::textRect(QPointF at) const {
    const QStringList lines = Memo1->toPlainText().split(u'\n');
    qsizetype longest = 0;
    for (const QString& line : lines) {
        longest = std::max(longest, line.size());
    }
    const int size = fontSize();
    const double width = static_cast<double>(std::max<qsizetype>(longest, 100)) * size;
    const double height = static_cast<double>(size) * static_cast<double>(lines.size());
    return QRectF(QPointF(at.x() - 50, at.y() - 50), QPointF(at.x() + width, at.y() + height));
}

void TextPanel::drawText(QPainter& painter, const QRectF& rect) const {
    painter.setFont(textFont());
    painter.setPen(fontColor);
    QTextOption option(Qt::AlignLeft | Qt::AlignBottom);
    option.setWrapMode(QTextOption::WordWrap);
    painter.drawText(rect, Memo1->toPlainText(), option);
}

} // namespace lumetra
