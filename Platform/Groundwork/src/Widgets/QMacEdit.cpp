/*
 * Edits a hardware address as six hexadecimal fields with colons between them. The fields are kept
 * in order in m_fields, which text(), clearText() and the naming step on show all walk through.
 */
#include "Groundwork/QMacEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStringList>

#include "PartFieldNames.h"

namespace {
constexpr int kFields = 6;
}  // namespace

QMacEdit::QMacEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    // Accepts none, one or two digits, so a field can be empty or half filled while typing.
    const QRegularExpression hexByte(QStringLiteral("^[0-9A-Fa-f]{0,2}$"));
    for (int i = 0; i < kFields; ++i) {
        if (i > 0) layout->addWidget(new QLabel(QStringLiteral(":"), this));
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("field%1").arg(i));
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(2);
        field->setValidator(new QRegularExpressionValidator(hexByte, field));
        layout->addWidget(field);
        m_fields.append(field);
    }
    setFocusProxy(m_fields.first());
}

QMacEdit::~QMacEdit() = default;

void QMacEdit::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Groundwork::NamePartFields(this, m_fields.toList());
}

// Joins the fields as typed, without padding or changing case. A blank editor gives ":::::", so
// test the parts, not the string, for emptiness.
QString QMacEdit::text() const {
    QStringList parts;
    for (const QLineEdit* field : m_fields) parts << field->text();
    return parts.join(QLatin1Char(':'));
}

void QMacEdit::clearText() {
    for (QLineEdit* field : m_fields) field->clear();
}
