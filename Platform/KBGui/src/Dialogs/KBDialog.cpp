#include "KBGui/KBDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace KBGUI {

KBDialog::KBDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_pTitleBar = new QWidget(this);
    m_pTitleBar->setObjectName(QStringLiteral("KBDialogTitleBar"));
    auto* titleLayout = new QHBoxLayout(m_pTitleBar);
    titleLayout->setContentsMargins(10, 4, 4, 4);
    m_pTitle = new QLabel(m_pTitleBar);
    m_pTitle->setObjectName(QStringLiteral("KBDialogTitle"));
    m_pClose = new QPushButton(m_pTitleBar);
    m_pClose->setObjectName(QStringLiteral("btnClose"));
    m_pClose->setFocusPolicy(Qt::NoFocus);
    m_pClose->setText(QStringLiteral("x"));
    m_pClose->setFixedSize(24, 24);
    // A page's padding for its buttons would leave the small close control
    // no room for its mark.
    m_pClose->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
    titleLayout->addWidget(m_pTitle, 1);
    titleLayout->addWidget(m_pClose);
    layout->addWidget(m_pTitleBar);

    // Left unnamed: a Designer form built into it names its top widget only
    // while that has no name.
    m_pCentral = new QWidget(this);
    layout->addWidget(m_pCentral, 1);

    connect(m_pClose, &QPushButton::clicked, this, [this] { OnCloseBtmClicked(); });
}

KBDialog::~KBDialog() = default;

void KBDialog::SetTitle(const QString& title) {
    m_pTitle->setText(title);
    setWindowTitle(title);
}

void KBDialog::SetTitleHide(bool hide) { m_pTitleBar->setVisible(!hide); }

void KBDialog::OnCloseBtmClicked() { reject(); }

void KBDialog::keyPressEvent(QKeyEvent* event) { QDialog::keyPressEvent(event); }

void KBDialog::resizeEvent(QResizeEvent* event) { QDialog::resizeEvent(event); }

}  // namespace KBGUI
