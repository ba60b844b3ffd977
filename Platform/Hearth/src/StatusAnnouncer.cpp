#include "StatusAnnouncer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// How many tellings a telling stays readable for: the alarm centre tells at
// most one new alarm a second, and Orca has been seen a second late.
constexpr std::size_t kTellers = 4;

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("StatusAnnouncer")) return nullptr;
    auto* announcer = qobject_cast<StatusAnnouncer*>(object);
    return announcer ? new QAccessibleWidget(announcer, QAccessible::Notification) : nullptr;
}

}  // namespace

StatusAnnouncer::StatusAnnouncer(QWidget* parent) : StatusAnnouncer(parent, true) {
    m_tellers.push_back(this);
    while (m_tellers.size() < kTellers) m_tellers.push_back(new StatusAnnouncer(parent, false));
}

StatusAnnouncer::StatusAnnouncer(QWidget* parent, bool first) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)installed;
    setObjectName(first ? QStringLiteral("StatusAnnouncer") : QStringLiteral("StatusAnnouncerNext"));
    setFixedSize(0, 0);
    hide();
    // Its reader's id now, for the window's life. Qt gives an object made
    // later the id of the last one deleted (a handling dialog's control,
    // say), and a reader keeps the role it learnt for that id: the words
    // would go out as the old control's and not be spoken.
    QAccessible::queryAccessibleInterface(this);
}

// The name first (a reader keeps the names it was told), then the show that
// a reader speaks.
void StatusAnnouncer::Announce(const QString& text) {
    if (text.trimmed().isEmpty()) return;
    StatusAnnouncer* teller = m_tellers[m_next];
    m_next = (m_next + 1) % m_tellers.size();
    teller->setAccessibleName(text);
    if (!QAccessible::isActive()) return;
    QAccessibleEvent shown(teller, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
