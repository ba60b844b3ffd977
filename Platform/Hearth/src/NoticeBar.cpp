#include "NoticeBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// The notice itself (its text and count) is read as a notification, which a
// screen reader speaks when it shows, with the texts in it. "OK" stands
// beside it in the bar, not inside: a reader presents a notification that
// contains the control with the keyboard as that control's context, texts
// and all, and would read the notice again as the keyboard reaches "OK". The
// bar around both is a plain pane, left unnamed, which a reader passes by.
QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (!object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("NoticeBar")) return new QAccessibleWidget(widget, QAccessible::Pane);
    if (className == QLatin1String("QWidget") && object->objectName() == QLatin1String("NoticeBar"))
        return new QAccessibleWidget(widget, QAccessible::Notification, NoticeBar::tr("Notice"));
    return nullptr;
}

}  // namespace

NoticeBar::NoticeBar(QWidget* parent) : QFrame(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("NoticeStrip"));
    // The notice read as a notification (MakeInterface); it shows and hides
    // with the bar.
    m_pNotice = new QWidget(this);
    m_pNotice->setObjectName(QStringLiteral("NoticeBar"));
    m_pNotice->setAccessibleName(tr("Notice"));
    // Dark on light in every skin, apart from the page below it.
    setStyleSheet(
        QStringLiteral("NoticeBar { background-color: #fff4ce; border: 1px solid #8a6d00; }"
                       "NoticeBar QLabel { color: #1a1a1a; background: transparent; }"));
    m_pText = new QLabel(m_pNotice);
    m_pText->setObjectName(QStringLiteral("NoticeText"));
    m_pText->setWordWrap(true);
    m_pText->setTextFormat(Qt::PlainText);
    m_pCount = new QLabel(m_pNotice);
    m_pCount->setObjectName(QStringLiteral("NoticeCount"));
    m_pSeen = new QPushButton(tr("OK"), this);
    m_pSeen->setObjectName(QStringLiteral("btnNoticeSeen"));
    // Named by what it does; its notice is read once, as the bar shows.
    m_pSeen->setAccessibleName(tr("OK, notice seen"));
    m_pSeen->setAutoDefault(false);
    auto* notice = new QHBoxLayout(m_pNotice);
    notice->setContentsMargins(0, 0, 0, 0);
    notice->addWidget(m_pText, 1);
    notice->addWidget(m_pCount);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 6, 6);
    layout->addWidget(m_pNotice, 1);
    layout->addWidget(m_pSeen);
    connect(m_pSeen, &QPushButton::clicked, this, &NoticeBar::OnSeen);
    hide();
    m_pNotice->hide();
    // Their reader's ids from the start, as the status line's announcer has
    // (StatusAnnouncer.cpp): never one a deleted control had.
    QAccessible::queryAccessibleInterface(this);
    QAccessible::queryAccessibleInterface(m_pNotice);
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
        m_pNotice->hide();
        return;
    }
    m_pText->setText(m_notices.first());
    ShowCount();
    if (isHidden()) {
        // The notice shows as the bar does, and is told then.
        m_pNotice->show();
        show();
        return;
    }
    // On show already (the one before was seen): the reader hears this one
    // as it would a bar that shows.
    QAccessibleEvent shown(m_pNotice, QAccessible::ObjectShow);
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
