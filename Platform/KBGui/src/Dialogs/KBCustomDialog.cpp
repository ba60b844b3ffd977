#include "KBGui/KBCustomDialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "KBGui/KBFocusRing.h"
#include "KBGui/KBWidgets.h"

namespace KBGUI {

KBCustomDialog::KBCustomDialog(QWidget* parent, int buttons, int flag) : KBDialog(parent), m_nFlag(flag) {
    auto* layout = new QVBoxLayout(KBDialog::GetCentralWidget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Left unnamed, so that a Designer form built into it names it.
    m_pContent = new QWidget(KBDialog::GetCentralWidget());
    layout->addWidget(m_pContent, 1);
    SetFormArea(m_pContent);
    if (!(buttons & (QDialogButtonBox::Ok | QDialogButtonBox::Cancel))) return;

    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 6, 10, 10);
    row->addStretch(1);
    if (buttons & QDialogButtonBox::Ok) {
        m_pOk = new KBPushButton(KBDialog::GetCentralWidget());
        m_pOk->setObjectName(QStringLiteral("btnOk"));
        m_pOk->setText(tr("OK"));
        m_pOk->setDefault(true);
        row->addWidget(m_pOk);
        connect(m_pOk, &QPushButton::clicked, this, &KBCustomDialog::SignalOkButtonClicked);
    }
    if (buttons & QDialogButtonBox::Cancel) {
        m_pCancel = new KBSubPushButton(KBDialog::GetCentralWidget());
        m_pCancel->setObjectName(QStringLiteral("btnCancel"));
        m_pCancel->setText(tr("Cancel"));
        row->addWidget(m_pCancel);
        connect(m_pCancel, &QPushButton::clicked, this, &KBCustomDialog::SignalCancelButtonClicked);
    }
    layout->addLayout(row);
}

KBCustomDialog::~KBCustomDialog() = default;

void KBCustomDialog::AddCentralWidget(QWidget* widget) {
    if (!widget) return;
    if (!m_pContent->layout()) {
        auto* layout = new QVBoxLayout(m_pContent);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    widget->setParent(m_pContent);
    m_pContent->layout()->addWidget(widget);
}

bool KBCustomDialog::event(QEvent* event) {
    if (event->type() != QEvent::Show) return KBDialog::event(event);
    PutButtonsLastInTabOrder();
    const bool shown = KBDialog::event(event);
    // Opening, the keyboard goes to the form's first control, before Qt
    // gives it to the default button (where the first control is a push
    // button); a control of the form given the focus before stays.
    QWidget* focused = focusWidget();
    if (focused == nullptr || !m_pContent->isAncestorOf(focused)) FocusFirstControl(this, m_pContent);
    return shown;
}

void KBCustomDialog::PutButtonsLastInTabOrder() { PlaceInTabOrderEnd(this, {m_pOk, m_pCancel}); }

QPushButton* KBCustomDialog::GetButton(int button) const {
    if (button == QDialogButtonBox::Ok) return m_pOk;
    if (button == QDialogButtonBox::Cancel) return m_pCancel;
    return nullptr;
}

void KBCustomDialog::SetButtonText(int button, const QString& text) {
    if (QPushButton* b = GetButton(button)) b->setText(text);
}

void KBCustomDialog::SetButtonEnabled(int button, bool enabled) {
    if (QPushButton* b = GetButton(button)) b->setEnabled(enabled);
}

}  // namespace KBGUI
