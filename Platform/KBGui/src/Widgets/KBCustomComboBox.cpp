#include "KBGui/KBCustomComboBox.h"

#include <QGuiApplication>
#include <QScreen>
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

// As a combo box places its list: on the box's last row of pixels, or on its
// first when the screen has more room above, its right edge on the box's
// right to left, and moved in from the screen's edges.
void KBCustomComboBox::showPopup() {
    if (m_pContainer.isNull()) return QComboBox::showPopup();
    // The size it shows at: its own, or as its first showing would make it.
    if (!m_pContainer->testAttribute(Qt::WA_Resized)) m_pContainer->adjustSize();
    const QSize size = m_pContainer->size();
    const QRect box(mapToGlobal(QPoint(0, 0)), this->size());
    QPoint at(isRightToLeft() ? box.right() + 1 - size.width() : box.left(), box.bottom());
    const QScreen* shown = QGuiApplication::screenAt(box.center());
    if (shown == nullptr) shown = screen();
    if (shown != nullptr) {
        const QRect room = shown->availableGeometry();
        if (at.y() + size.height() - 1 > room.bottom() &&
            box.top() - room.top() > room.bottom() - box.bottom())
            at.setY(box.top() + 1 - size.height());
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - size.width())));
        at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - size.height())));
    }
    m_pContainer->move(at);
    m_pContainer->show();
    m_pContainer->raise();
    m_pContainer->activateWindow();
}

void KBCustomComboBox::hidePopup() {
    if (m_pContainer.isNull()) return QComboBox::hidePopup();
    m_pContainer->hide();
}

}  // namespace KBGUI
