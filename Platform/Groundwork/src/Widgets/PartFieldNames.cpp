/*
 * Gives each edit of a multi-part field an accessible name made of the field's name and the part's
 * place.
 */
#include "PartFieldNames.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLineEdit>
#include <QWidget>

namespace Groundwork {

namespace {

// The name Qt gives the field (its own, else its label's), else its tip.
QString FieldName(QWidget* field) {
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(field);
    // Without an accessibility interface, the name set on the widget itself is used.
    QString name = read != nullptr ? read->text(QAccessible::Name) : field->accessibleName();
    if (name.trimmed().isEmpty()) name = field->toolTip();
    name = name.trimmed();
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    // Trims again because a space may have stood before the colon: "Port :" becomes "Port".
    return name.trimmed();
}

}  // namespace

void NamePartFields(QWidget* field, const QList<QLineEdit*>& parts) {
    const QString name = FieldName(field);
    for (int i = 0; i < parts.size(); ++i) {
        const QString place = QCoreApplication::translate("Groundwork::PartFieldNames", "part %1 of %2")
                                  .arg(i + 1)
                                  .arg(parts.size());
        // A nameless field still gets the place alone, without a leading comma.
        parts[i]->setAccessibleName(name.isEmpty() ? place : name + QStringLiteral(", ") + place);
    }
}

}  // namespace Groundwork
