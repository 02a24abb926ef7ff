#pragma once

#include "app/AppPaths.h"

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QToolButton>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QPropertyAnimation;
class QPushButton;
class QSplitter;

namespace lumetra {

class CubeView;
class Prompter;
class Session;
namespace web {
class PictureFetcher;
}

// A colour chooser without alpha that shows its colour; clicking it opens the colour dialog.
class ColorPanel : public QToolButton {
    Q_OBJECT
public:
    explicit ColorPanel(const QColor& color, QWidget* parent = nullptr);
    QColor color() const { return color_; }
    // Emits colorChanged when the colour differs.
    void setColor(const QColor& color);

Q_SIGNALS:
    void colorChanged(const QColor& color);

private:
    void choose();
    QColor color_;
};

// TGetUrl1: a list of web addresses of pictures and media files; the chosen picture turns on a cube.
// Select hands the address (and the fetched picture) back; the list is kept in "PictList.ini".
class GetUrlWindow : public QDialog {
    Q_OBJECT
public:
    // showHelp: the help window.
    GetUrlWindow(const AppPaths& paths, Session& session, Prompter& prompter, std::function<void()> showHelp,
                 QWidget* parent = nullptr);
    ~GetUrlWindow() override;

    // Starts fetching address onto the cube when it is a picture address; other addresses are not
    // fetched. The cube keeps its picture until a fetch succeeds.
    void FetchPicture(const QString& address);
    // Whether the list holds address, without regard to case.
    bool FindAddress(const QString& address) const;

    void ListBox1Click();
    void CMBURLKeyDown();   // Enter
    void ListBox1KeyDown(); // Delete
    void SelectBtnClick();
    void CloseBtnClick();
    void HelpBtnClick();
    void ColorPanel1Change();

    // The address Select chose (Label2's text).
    QString chosenAddress() const;
    // The picture on the cube: the last one fetched, or the stock one.
    const QImage& picture() const { return TextureMaterialSource1; }
    // The address whose picture is on the cube; empty for the stock picture.
    const QString& shownAddress() const { return shownAddress_; }
    web::PictureFetcher& fetcher() { return *fetcher_; }

    QPushButton* SelectBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    ColorPanel* ColorPanel1 = nullptr;
    QComboBox* CMBURL = nullptr;
    QListWidget* ListBox1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    CubeView* Viewport3D1 = nullptr;
    QPropertyAnimation* FloatAnimation1 = nullptr; // the cube's turn
    QLabel* Label2 = nullptr;                      // the current address
    QImage Image1;                                 // the fetched picture
    QImage TextureMaterialSource1;                 // the cube's picture

Q_SIGNALS:
    // A fetched picture is on the cube.
    void pictureShown(const QString& address);
    // A fetch failed; the message has been shown.
    void fetchFailed(const QString& address, const QString& message);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // FormClose: the list is written back, then the window closes.
    void done(int result) override;

private:
    void FormShow();
    void FormClose();
    void startAnimation();
    void pictureFetched(quint64 ticket, const QString& address, const QImage& picture);
    void fetchFailedWith(quint64 ticket, const QString& address, const QString& message);
    void finishSelect(const QString& address);

    AppPaths paths_;
    Session& session_;
    Prompter& prompter_;
    std::function<void()> showHelp_;
    web::PictureFetcher* fetcher_;
    QString shownAddress_;
    bool selectWaiting_ = false; // Select waits for the picture of selectAddress_
    QString selectAddress_;
};

} // namespace lumetra
