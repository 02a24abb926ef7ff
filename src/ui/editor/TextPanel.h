#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QWidget>

class QCheckBox;
class QLabel;
class QListWidget;
class QPainter;
class QPlainTextEdit;
class QToolButton;

namespace lumetra {

class Session;

// The Text sub-tab: the text, its font, size, style and colour, and the switch that makes a click on
// the picture write it there.
class TextPanel : public QWidget {
    Q_OBJECT
public:
    explicit TextPanel(Session& session, QWidget* parent = nullptr);

    // The chosen family (the nearest installed one when the machine lacks it), size and style.
    QFont textFont() const;
    int fontSize() const;
    // The rectangle the text goes into when pressed at at: from (x - 50, y - 50) to
    // (x + longest line (at least 100) x size, y + size x lines).
    QRectF textRect(QPointF at) const;
    // Writes the text into rect, wrapped, against its bottom edge.
    void drawText(QPainter& painter, const QRectF& rect) const;
    void setFontColor(QColor color);

    QListWidget* ListBox9 = nullptr;  // families
    QListWidget* ListBox10 = nullptr; // sizes
    QCheckBox* CHKFONTBOLD = nullptr;
    QCheckBox* CHKFONTITALIC = nullptr;
    QCheckBox* CHKFONTUNDRL = nullptr;
    QCheckBox* CHKFONTSTRKE = nullptr;
    QToolButton* ColorPanel2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QToolButton* TDrwOnOffBtn2 = nullptr;
    QLabel* ImageOnOff3 = nullptr;
    QColor fontColor = Qt::black;

Q_SIGNALS:
    // Text placement was switched on (true) or off.
    void placementSwitched(bool on);

public:
    void showLamp(bool on);

private:
    Session& session_;
};

} // namespace lumetra
