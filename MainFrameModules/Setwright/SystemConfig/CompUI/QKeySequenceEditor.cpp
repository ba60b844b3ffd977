/*
 * Captures one hot key from the keyboard while the widget has the focus. A key press builds a
 * candidate, checks it against m_existKeys and F1, and only then stores it in m_keySequence; the
 * label shows the candidate, a conflict or a prompt. Releasing the keys or moving the focus brings
 * the label back to what was really captured.
 */
#include "SystemConfig/CompUI/QKeySequenceEditor.h"

#include <QKeyEvent>

#include "ui_QKeySequenceEditor.h"

namespace {

QKeySequence Compose(Qt::KeyboardModifiers modifiers, int key) {
    // The whole flag set is compared, so Ctrl+Shift matches no case and gives an empty sequence.
    switch (static_cast<int>(modifiers)) {
        case Qt::NoModifier:
            return QKeySequence(key);
        case Qt::ShiftModifier:
            return QKeySequence(Qt::SHIFT + key);
        case Qt::ControlModifier:
            return QKeySequence(Qt::CTRL + key);
        case Qt::AltModifier:
            return QKeySequence(Qt::ALT + key);
        default:
            return QKeySequence();
    }
}

}  // namespace

QKeySequenceEditor::QKeySequenceEditor(QWidget* parent) : QWidget(parent), ui(new Ui::QKeySequenceEditor) {
    ui->setupUi(this);
    m_strPrompt = tr("Input Hot Keys");
    m_strUnassigned = tr("Not Assigned");
    m_strConflict = tr("Hot Key Is Exsisted");
    ui->label->setText(m_strUnassigned);
}

QKeySequenceEditor::~QKeySequenceEditor() { delete ui; }

bool QKeySequenceEditor::IsAccessKey(int key) {
    return (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z) ||
           (key >= Qt::Key_F1 && key <= Qt::Key_F12);
}

QString QKeySequenceEditor::LabelText() const { return ui->label->text(); }

void QKeySequenceEditor::keyPressEvent(QKeyEvent* event) {
    m_candidate = QKeySequence();
    if (m_bResetOnPress || event->key() == Qt::Key_Backspace) m_keySequence = QKeySequence();
    const int key = IsAccessKey(event->key()) ? event->key() : 0;
    // Dropping the keypad flag makes a keypad 5 equal to a plain 5. Without an access key, key is
    // 0 and only the modifier is left to show.
    m_candidate = Compose(event->modifiers() & ~Qt::KeypadModifier, key);
    if (key != 0) {
        for (const QKeySequence& taken : m_existKeys) {
            if (m_candidate != taken) continue;
            // Two modifiers give an empty candidate, which can equal the empty sequence of an
            // unassigned entry; that is no conflict to report.
            if (!m_candidate.isEmpty()) ui->label->setText(m_strConflict);
            return;
        }
        // F1 is the client's help key.
        if (m_candidate == QKeySequence::fromString(QStringLiteral("F1"), QKeySequence::NativeText)) return;
        m_keySequence = m_candidate;
    }
    if (m_candidate.isEmpty()) return;
    ui->label->setText(m_candidate.toString(QKeySequence::PortableText));
}

void QKeySequenceEditor::keyReleaseEvent(QKeyEvent* event) {
    // For Ctrl+K, releasing K changes nothing; releasing Ctrl last, with no modifier left, shows
    // the captured sequence.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || IsAccessKey(event->key())) return;
    ShowCaptured(m_strPrompt);
}

void QKeySequenceEditor::ShowCaptured(const QString& whenEmpty) {
    ui->label->setText(m_keySequence.isEmpty() ? whenEmpty
                                               : m_keySequence.toString(QKeySequence::PortableText));
}

void QKeySequenceEditor::focusInEvent(QFocusEvent* event) {
    ShowCaptured(m_strPrompt);
    grabKeyboard();
    QWidget::focusInEvent(event);
}

void QKeySequenceEditor::focusOutEvent(QFocusEvent* event) {
    ShowCaptured(m_strUnassigned);
    releaseKeyboard();
    QWidget::focusOutEvent(event);
}
