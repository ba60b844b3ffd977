/*
 * Edits a dotted address in a row of small line edits that act as one field. Typing goes through a
 * shared validator and then OnFieldEdited, while the event filter sees the keys first and turns
 * dots, arrows and Backspace into moves between fields. Both use FocusField to move.
 */
#include "Groundwork/QIpAddrEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringList>

#include "PartFieldNames.h"

namespace {

constexpr int kFieldDigits = 3;

// Matches 0 to 255 without leading zeros: after "25" a 6 is refused, and so is "01". The final ?
// lets a field be empty.
const char* const kOctetPattern = "(25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])?";

}  // namespace

QIpAddrEdit::QIpAddrEdit(QWidget* parent) : QFrame(parent), m_pFields{} {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    auto* validator =
        new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kOctetPattern)), this);
    for (int i = 0; i < FieldCount; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setObjectName(QStringLiteral("labDot%1").arg(i));
            layout->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("edtField%1").arg(i));
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(kFieldDigits);
        field->setValidator(validator);
        field->setContextMenuPolicy(Qt::NoContextMenu);
        // Sends the field's key presses through eventFilter before the field handles them.
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, i] { OnFieldEdited(i); });
        layout->addWidget(field, 1);
        m_pFields[i] = field;
    }
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_pFields[0]);
}

QIpAddrEdit::~QIpAddrEdit() = default;

void QIpAddrEdit::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // Runs at each show, so it comes after whatever the owner set up once the constructor was
    // done.
    Groundwork::NamePartFields(this, {m_pFields, m_pFields + FieldCount});
}

// Empty fields still count, so a blank editor gives a string of dots, not an empty string.
QString QIpAddrEdit::text() const {
    QStringList parts;
    for (const QLineEdit* field : m_pFields) {
        parts << field->text();
    }
    return parts.join(QLatin1Char('.'));
}

void QIpAddrEdit::setText(const QString& strText) {
    const QStringList parts = strText.split(QLatin1Char('.'));
    for (int i = 0; i < FieldCount; ++i) {
        QString part = i < parts.size() ? parts.at(i).trimmed() : QString();
        int pos = 0;
        if (m_pFields[i]->validator()->validate(part, pos) != QValidator::Acceptable) {
            part.clear();
        }
        m_pFields[i]->setText(part);
    }
}

void QIpAddrEdit::clearText() {
    for (QLineEdit* field : m_pFields) {
        field->clear();
    }
}

int QIpAddrEdit::FieldIndex(QObject* field) const {
    for (int i = 0; i < FieldCount; ++i) {
        if (m_pFields[i] == field) return i;
    }
    return -1;
}

void QIpAddrEdit::FocusField(int index, bool atEnd) {
    // Callers may pass index + 1 from the last field; focus then stays where it is.
    if (index < 0 || index >= FieldCount) {
        return;
    }
    QLineEdit* field = m_pFields[index];
    field->setFocus(Qt::TabFocusReason);
    if (atEnd) {
        // Focus by Tab selects the whole text, which must be undone to leave a plain cursor at the
        // end.
        field->deselect();
        field->end(false);
    } else {
        field->selectAll();
    }
}

void QIpAddrEdit::OnFieldEdited(int index) {
    QLineEdit* field = m_pFields[index];
    // Moves on after a third digit typed at the end, as in "192"; a digit inserted in the middle
    // leaves the cursor there.
    if (field->text().size() == kFieldDigits && field->cursorPosition() == kFieldDigits) {
        FocusField(index + 1, false);
    }
    emit textEdited(text());
}

bool QIpAddrEdit::eventFilter(QObject* watched, QEvent* event) {
    const int index = FieldIndex(watched);
    if (index < 0 || event->type() != QEvent::KeyPress) {
        return QFrame::eventFilter(watched, event);
    }
    QLineEdit* field = m_pFields[index];
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Period:
            // After "192" the focus has already moved and the next field's text is selected, so a
            // dot typed out of habit must not skip that field.
            if (!field->text().isEmpty() && !field->hasSelectedText()) {
                FocusField(index + 1, false);
            }
            return true;  // never typed into a field
        case Qt::Key_Backspace:
            if (field->text().isEmpty() && index > 0) {
                FocusField(index - 1, true);
                return true;
            }
            break;
        case Qt::Key_Left:
            if (field->cursorPosition() == 0 && !field->hasSelectedText() && index > 0) {
                FocusField(index - 1, true);
                return true;
            }
            break;
        case Qt::Key_Right:
            if (field->cursorPosition() == field->text().size() && index + 1 < FieldCount) {
                FocusField(index + 1, false);
                return true;
            }
            break;
        default:
            break;
    }
    return QFrame::eventFilter(watched, event);
}
