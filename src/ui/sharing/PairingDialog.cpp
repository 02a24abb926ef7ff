#include "sharing/PairingDialog.h"

#include "app/Named.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumetra {

PairingDialog::PairingDialog(const QString& fingerprint, const QString& profile, const QString& code,
                             QWidget* parent)
    : QDialog(parent)
    , fingerprint_(fingerprint) {
    setObjectName(QStringLiteral("PairingDialog"));
    setWindowTitle(QApplication::applicationName() +
                   QStringLiteral(" - Pair with another Computer or Device"));

    auto* intro = new QLabel(QStringLiteral("This Computer or Device asks to exchange Photos with you:"));
    // The profile text is the peer's own words: shown as written, never as markup.
    ProfileLabel = named<QLabel>("ProfileLabel", profile);
    ProfileLabel->setTextFormat(Qt::PlainText);
    ProfileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ProfileLabel->setWordWrap(true);
    QFont bold = ProfileLabel->font();
    bold.setBold(true);
    ProfileLabel->setFont(bold);

    CodeLabel = named<QLabel>("CodeLabel");
    CodeLabel->setTextFormat(Qt::PlainText);
    CodeLabel->setAlignment(Qt::AlignCenter);
    QFont large = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    large.setPointSizeF(QFontInfo(font()).pointSizeF() * 3);
    large.setBold(true);
    CodeLabel->setFont(large);
    setCode(code);

    HintLabel = named<QLabel>(
        "HintLabel", QStringLiteral("Accept only when the other Computer or Device shows the same code."));
    HintLabel->setWordWrap(true);

    AcceptBtn = named<QPushButton>("AcceptBtn", QStringLiteral("Accept"));
    RefuseBtn = named<QPushButton>("RefuseBtn", QStringLiteral("Refuse"));
    RefuseBtn->setDefault(true); // Enter by habit must not pair with a stranger
    AcceptBtn->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AcceptBtn);
    buttons->addWidget(RefuseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(ProfileLabel);
    layout->addSpacing(8);
    layout->addWidget(CodeLabel);
    layout->addSpacing(8);
    layout->addWidget(HintLabel);
    layout->addLayout(buttons);

    connect(AcceptBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(RefuseBtn, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(380);
}

QString PairingDialog::shownCode(const QString& code) {
    return code.size() == 6 ? code.left(3) + u' ' + code.mid(3) : code;
}

void PairingDialog::setCode(const QString& code) {
    CodeLabel->setText(shownCode(code));
}

void PairingDialog::done(int result) {
    if (!answered_) {
        answered_ = true;
        Q_EMIT answered(fingerprint_, result == QDialog::Accepted);
    }
    QDialog::done(result);
}

PairingDialog* PairingDialog::ask(QWidget* parent, const QString& fingerprint, const QString& profile,
                                  const QString& code) {
    if (parent) {
        for (PairingDialog* open :
             parent->findChildren<PairingDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (open->fingerprint() == fingerprint && !open->answered_) {
                open->ProfileLabel->setText(profile);
                open->setCode(code);
                open->raise();
                open->activateWindow();
                return open;
            }
        }
    }
    auto* dialog = new PairingDialog(fingerprint, profile, code, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
    return dialog;
}

} // namespace lumetra
