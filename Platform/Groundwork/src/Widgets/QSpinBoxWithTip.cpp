/*
 * Shows a tip below the spin box when the typed number lies outside its range.
 */
#include "Groundwork/QSpinBoxWithTip.h"

#include <QToolTip>

QSpinBoxWithTip::QSpinBoxWithTip(QWidget* parent) : QSpinBox(parent) {}

QSpinBoxWithTip::~QSpinBoxWithTip() = default;

QValidator::State QSpinBoxWithTip::validate(QString& text, int& pos) const {
    const QValidator::State state = QSpinBox::validate(text, pos);
    if (state != QValidator::Acceptable) {
        // A number outside the range is refused (or not yet whole): say why.
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        // With a range of 10 to 100, both "5" and "500" bring up the tip; empty or non-numeric
        // text does not.
        if (ok && (value < minimum() || value > maximum())) ShowTip();
    }
    return state;
}

void QSpinBoxWithTip::ShowTip() const {
    if (m_strTip.isEmpty() || !isVisible()) return;
    QToolTip::showText(mapToGlobal(rect().bottomLeft()), m_strTip);
}
