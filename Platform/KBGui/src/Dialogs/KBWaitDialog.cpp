/*
 * Shows a modal, frameless waiting box whose text, progress bar and cancel button are driven from
 * outside. The box does not end the wait by itself: the button just relays its click as
 * SignalCancelWait, Escape is swallowed, and close requests are ignored until
 * OnStopWaitImmediately has run. The watcher's shared instance is also made here, on first use.
 */
#include "KBGui/KBWaitDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace KBGUI {

template <>
KBWaitDialogWatcher* KBSingleton<KBWaitDialogWatcher>::Instance() {
    static std::unique_ptr<KBWaitDialogWatcher> owner;
    static std::atomic<KBWaitDialogWatcher*> instance{nullptr};
    static QMutex mutex;

    KBWaitDialogWatcher* current = instance.load(std::memory_order_acquire);
    // Once the pointer is published, callers skip the lock; the acquire load pairs with the
    // release store below, so they see a fully built watcher.
    if (current != nullptr) return current;
    QMutexLocker lock(&mutex);
    current = instance.load(std::memory_order_relaxed);
    if (current == nullptr) {
        owner.reset(new KBWaitDialogWatcher);
        current = owner.get();
        instance.store(current, std::memory_order_release);
    }
    return current;
}

KBWaitDialog::KBWaitDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("KBWaitDialog"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_pText = new QLabel(tr("Please wait..."), this);
    m_pText->setObjectName(QStringLiteral("lblWaitText"));
    m_pRate = new QProgressBar(this);
    m_pRate->setObjectName(QStringLiteral("barWaitRate"));
    m_pRate->setRange(0, 100);
    m_pRate->hide();
    m_pCancel = new QPushButton(tr("Cancel"), this);
    m_pCancel->setObjectName(QStringLiteral("btnWaitCancel"));
    m_pCancel->hide();
    layout->addWidget(m_pText);
    layout->addWidget(m_pRate);
    layout->addWidget(m_pCancel, 0, Qt::AlignRight);
    connect(m_pCancel, &QPushButton::clicked, this, &KBWaitDialog::SignalCancelWait);
}

KBWaitDialog::~KBWaitDialog() = default;

void KBWaitDialog::SetText(const QString& text) { m_pText->setText(text); }

void KBWaitDialog::SetCancelVisible(bool visible) { m_pCancel->setVisible(visible); }

int KBWaitDialog::RateValue() const { return m_pRate->value(); }

void KBWaitDialog::OnStopWaitImmediately() {
    // Set before accept(), so that a close event from here on is let through instead of ignored.
    m_bStopping = true;
    accept();
}

void KBWaitDialog::OnWaitRateValue(int value) {
    m_pRate->show();
    // The bar ignores a value outside its range, so 130 is brought to 100 and -5 to 0.
    m_pRate->setValue(qBound(0, value, 100));
}

void KBWaitDialog::keyPressEvent(QKeyEvent* event) {
    // Escape must not end the wait while the job still runs.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

void KBWaitDialog::closeEvent(QCloseEvent* event) {
    if (!m_bStopping) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace KBGUI
