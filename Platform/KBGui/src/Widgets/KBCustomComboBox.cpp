#include "KBGui/KBCustomComboBox.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

#include "KBCustomComboBoxAccessible.h"

namespace KBGUI {

KBComboBoxPopupContainer::KBComboBoxPopupContainer(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    InstallCustomComboBoxAccessible();
}

KBComboBoxPopupContainer::~KBComboBoxPopupContainer() = default;

QComboBox* KBComboBoxPopupContainer::ComboBox() const { return qobject_cast<QComboBox*>(parentWidget()); }

void KBComboBoxPopupContainer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit SignalHidden();
}

KBCustomComboBox::KBCustomComboBox(QWidget* parent) : QComboBox(parent) { InstallCustomComboBoxAccessible(); }

KBCustomComboBox::~KBCustomComboBox() = default;

void KBCustomComboBox::SetPopupContainer(KBComboBoxPopupContainer* container) { m_pContainer = container; }

void KBCustomComboBox::SetAutoTooltip(const QString& text) { setToolTip(text); }

namespace {

// Whether a character takes room of its own (a mark rides on the one before
// it, a format character shows nothing).
bool TakesRoom(QChar c) { return !c.isMark() && !c.isLowSurrogate() && c.category() != QChar::Other_Format; }

// The text up to the first character past a width: each character that
// takes room takes at least a pixel, so what follows it lies beyond the
// width. The cut keeps a character's marks with it.
QString CutAt(const QString& text, int width) {
    int end = 0;
    for (int taken = 0; end < text.size() && taken <= width; ++end)
        if (TakesRoom(text.at(end))) ++taken;
    while (end < text.size() && !TakesRoom(text.at(end))) ++end;
    return end < text.size() ? text.left(end) : text;
}

}  // namespace

// The text is cut where its field ends before it is laid out, and reads as
// before.
void KBCustomComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = CutAt(option.currentText, std::max(0, field.width()) + 8);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void KBCustomComboBox::showPopup() {
    if (m_pContainer.isNull()) return QComboBox::showPopup();
    m_pContainer->move(mapToGlobal(rect().bottomLeft()));
    m_pContainer->show();
    m_pContainer->raise();
    m_pContainer->activateWindow();
}

void KBCustomComboBox::hidePopup() {
    if (m_pContainer.isNull()) return QComboBox::hidePopup();
    m_pContainer->hide();
}

}  // namespace KBGUI
