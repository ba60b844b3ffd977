#include "DeviceConfig/CDevCfgButton.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>

#include "KBGui/KBFocusRing.h"

#include <algorithm>

namespace Rigwright {

namespace {
const QRect kIconSource(0, 0, 60, 60);
const QRect kIconPlace(30, 16, 60, 60);
// One line of caption at (0, 86, 120, 26) cut the longer captions: the same
// width, grown to the three lines below the picture.
const QRect kTextPlace(0, 77, 120, 43);
constexpr int kCaptionFlags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;
// The keyboard focus: a ring in the caption's colour, which each skin picks
// to stand out from the page, round the whole button.
constexpr qreal kFocusRadius = 6;
}  // namespace

CDevCfgButton::CDevCfgButton(QWidget* parent) : QPushButton(parent) {}

CDevCfgButton::CDevCfgButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

CDevCfgButton::CDevCfgButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent) {}

void CDevCfgButton::SetDevCfgButtonInfo(QString strIconPath, QString strText, QColor color) {
    m_strIconPath = std::move(strIconPath);
    m_strText = std::move(strText);
    m_textColor = std::move(color);
    // A reader speaks the caption the button shows, not the form's plain text.
    setAccessibleName(m_strText);
    const QString shown = FitCaption(m_strText, CaptionFont());
    setToolTip(QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')) == m_strText ? QString()
                                                                                        : m_strText);
}

QFont CDevCfgButton::CaptionFont() const {
    QFont captionFont = font();
    captionFont.setWeight(75);
    captionFont.setPixelSize(12);
    return captionFont;
}

QString CDevCfgButton::FitCaption(const QString& caption, const QFont& font) {
    const QFontMetrics fm(font);
    const QRect needed = fm.boundingRect(QRect(0, 0, kTextPlace.width(), 1000), kCaptionFlags, caption);
    if (needed.width() <= kTextPlace.width() && needed.height() <= kTextPlace.height()) {
        return caption;
    }
    // Each line takes the words that fit; the last one takes the rest, elided.
    const QStringList words = caption.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int maxLines = std::max(1, kTextPlace.height() / fm.lineSpacing());
    QStringList lines;
    int taken = 0;
    while (taken < words.size() && lines.size() < maxLines - 1) {
        QString line = words[taken++];
        while (taken < words.size() &&
               fm.horizontalAdvance(line + QLatin1Char(' ') + words[taken]) <= kTextPlace.width()) {
            line += QLatin1Char(' ') + words[taken++];
        }
        lines << fm.elidedText(line, Qt::ElideRight, kTextPlace.width());
    }
    if (taken < words.size()) {
        lines << fm.elidedText(words.mid(taken).join(QLatin1Char(' ')), Qt::ElideRight, kTextPlace.width());
    }
    return lines.join(QLatin1Char('\n'));
}

void CDevCfgButton::paintEvent(QPaintEvent* event) {
    // No push-button bevel: the picture and the caption are the button.
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.drawPixmap(kIconPlace, QPixmap(m_strIconPath), kIconSource);

    const QFont captionFont = CaptionFont();
    painter.setFont(captionFont);
    painter.setPen(m_textColor);
    painter.drawText(kTextPlace, kCaptionFlags, FitCaption(m_strText, captionFont));

    if (KBGUI::ShowsKeyboardFocus(this)) KBGUI::PaintFocusRing(painter, rect(), m_textColor, kFocusRadius);
}

void CDevCfgButton::initStyleOption(QStyleOptionButton* option) const {
    if (option == nullptr) {
        return;
    }
    QPushButton::initStyleOption(option);
    const QWidget* parent = parentWidget();
    if (parent == nullptr) {
        option->icon = icon();
        return;
    }
    QIcon::Mode mode = QIcon::Disabled;
    if (option->state & QStyle::State_Sunken) {
        mode = QIcon::Selected;
    } else if (option->state & QStyle::State_MouseOver) {
        mode = QIcon::Active;
    } else if (option->state & QStyle::State_Enabled) {
        mode = QIcon::Normal;
    }
    const int side = parent->style()->pixelMetric(QStyle::PM_SmallIconSize);
    option->icon = QIcon(icon().pixmap(QSize(side, side), mode, QIcon::Off));
}

}  // namespace Rigwright
