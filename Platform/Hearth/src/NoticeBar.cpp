#include "NoticeBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Read as a notification, which a screen reader speaks when it shows, with
// the texts in it.
QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("NoticeBar") || !object->isWidgetType()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification,
                                 NoticeBar::tr("Notice"));
}

}  // namespace

NoticeBar::NoticeBar(QWidget* parent) : QFrame(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("NoticeBar"));
    setAccessibleName(tr("Notice"));
    // Dark on light in every skin, apart from the page below it.
    setStyleSheet(
        QStringLiteral("NoticeBar { background-color: #fff4ce; border: 1px solid #8a6d00; }"
                       "NoticeBar QLabel { color: #1a1a1a; background: transparent; }"));
    m_pText = new QLabel(this);
    m_pText->setObjectName(QStringLiteral("NoticeText"));
    m_pText->setWordWrap(true);
    m_pText->setTextFormat(Qt::PlainText);
    m_pCount = new QLabel(this);
    m_pCount->setObjectName(QStringLiteral("NoticeCount"));
    m_pSeen = new QPushButton(tr("OK"), this);
    m_pSeen->setObjectName(QStringLiteral("btnNoticeSeen"));
    m_pSeen->setAutoDefault(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 6, 6);
    layout->addWidget(m_pText, 1);
    layout->addWidget(m_pCount);
    layout->addWidget(m_pSeen);
    connect(m_pSeen, &QPushButton::clicked, this, &NoticeBar::OnSeen);
    hide();
    // Its reader's id from the start, as the status line's announcer has
    // (StatusAnnouncer.cpp): never one a deleted control had.
    QAccessible::queryAccessibleInterface(this);
}

NoticeBar::~NoticeBar() = default;

void NoticeBar::Add(const QString& text) {
    if (text.isEmpty() || m_notices.contains(text)) return;
    m_notices << text;
    if (m_notices.size() == 1) {
        ShowFirst();
        return;
    }
    ShowCount();
}

void NoticeBar::ShowCount() {
    m_pCount->setText(m_notices.size() > 1 ? tr("1 of %1").arg(m_notices.size()) : QString());
    m_pCount->setVisible(m_notices.size() > 1);
}

void NoticeBar::FocusSeen() {
    if (!m_notices.isEmpty()) m_pSeen->setFocus(Qt::OtherFocusReason);
}

void NoticeBar::ShowFirst() {
    if (m_notices.isEmpty()) {
        hide();
        return;
    }
    m_pText->setText(m_notices.first());
    ShowCount();
    if (isHidden()) {
        show();
        return;
    }
    // On show already (the one before was seen): the reader hears this one
    // as it would a bar that shows.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void NoticeBar::OnSeen() {
    if (m_notices.isEmpty()) return;
    const QString seen = m_notices.takeFirst();
    const bool hadKeyboard = m_pSeen->hasFocus();
    ShowFirst();
    if (hadKeyboard && !m_notices.isEmpty()) m_pSeen->setFocus(Qt::OtherFocusReason);
    emit Seen(seen);
}
