#include "StatusAnnouncer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("StatusAnnouncer")) return nullptr;
    auto* announcer = qobject_cast<StatusAnnouncer*>(object);
    return announcer ? new QAccessibleWidget(announcer, QAccessible::Notification) : nullptr;
}

}  // namespace

StatusAnnouncer::StatusAnnouncer(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("StatusAnnouncer"));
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
    setAccessibleName(text);
    if (!QAccessible::isActive()) return;
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
