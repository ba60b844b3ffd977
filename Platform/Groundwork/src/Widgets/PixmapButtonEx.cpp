/*
 * A push button painted from pictures, one for each look, with its caption and focus ring drawn on
 * top. Either load fills the shared picture table, and each paint picks the look from the button's
 * current state.
 */
#include "Groundwork/PixmapButtonEx.h"

#include <QPainter>

#include "KBGui/KBFocusRing.h"

namespace {
constexpr qreal kFocusRadius = 3;
}  // namespace

PixmapButtonEx::PixmapButtonEx(QWidget* parent) : PixmapButtonEx(QString(), parent) {}

PixmapButtonEx::PixmapButtonEx(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), m_clrText(Qt::white) {
    // Repaints the button when the mouse enters or leaves, so the hover picture appears and goes.
    setAttribute(Qt::WA_Hover);
    // Tab reaches it as any button; Enter in a dialog never lands on it.
    setAutoDefault(false);
}

PixmapButtonEx::~PixmapButtonEx() = default;

void PixmapButtonEx::load(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed,
                          const QPixmap& disabled, const QPixmap& highLight) {
    m_pictures[Normal] = normal;
    m_pictures[Hover] = hover;
    m_pictures[Pressed] = pressed;
    m_pictures[Disabled] = disabled;
    m_pictures[HighLight] = highLight;
    update();
}

bool PixmapButtonEx::load(const QString& path, int states) {
    const QPixmap sprite(path);
    // A failed load returns before the table is touched, so the earlier pictures stay.
    if (sprite.isNull() || states < 1 || states > HighLight) return false;
    // Cells lie side by side and have equal width. Leftover pixels are dropped: 242 across 3
    // states gives cells of 80.
    const int cell = sprite.width() / states;
    // Clears all looks first, so those the sprite lacks fall back to Normal instead of showing an
    // old picture.
    for (int i = 0; i < LookCount; ++i) m_pictures[i] = QPixmap();
    for (int i = 0; i < states; ++i) m_pictures[i] = sprite.copy(i * cell, 0, cell, sprite.height());
    update();
    return true;
}

void PixmapButtonEx::SetHighLight(bool highLight) {
    m_bHighLight = highLight;
    update();
}

QPixmap PixmapButtonEx::CurrentPixmap() const {
    Look look = Normal;
    // The order sets the priority: disabled beats highlight, and a highlighted button shows
    // neither pressed nor hover.
    if (!isEnabled()) {
        look = Disabled;
    } else if (m_bHighLight) {
        look = HighLight;
    } else if (isDown()) {
        look = Pressed;
    } else if (underMouse()) {
        look = Hover;
    }
    return m_pictures[look].isNull() ? m_pictures[Normal] : m_pictures[look];
}

QSize PixmapButtonEx::sizeHint() const {
    return m_pictures[Normal].isNull() ? QPushButton::sizeHint() : m_pictures[Normal].size();
}

void PixmapButtonEx::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap picture = CurrentPixmap();
    // The picture is stretched to the button's whole rectangle.
    if (!picture.isNull()) painter.drawPixmap(rect(), picture);
    if (!text().isEmpty()) {
        painter.setPen(m_clrText);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
    // The keyboard focus: the button ringed in the text colour of its ground.
    if (KBGUI::ShowsKeyboardFocus(this))
        KBGUI::PaintFocusRing(painter, rect(), palette().color(QPalette::WindowText), kFocusRadius);
}
