#include "DeviceConfig/CDevCfgButton.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>

namespace Rigwright {

namespace {
const QRect kIconSource(0, 0, 60, 60);
const QRect kIconPlace(30, 16, 60, 60);
const QRect kTextPlace(0, 86, 120, 26);
}  // namespace

CDevCfgButton::CDevCfgButton(QWidget* parent) : QPushButton(parent) {}

CDevCfgButton::CDevCfgButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

CDevCfgButton::CDevCfgButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent) {}

void CDevCfgButton::SetDevCfgButtonInfo(QString strIconPath, QString strText, QColor color) {
    m_strIconPath = std::move(strIconPath);
    m_strText = std::move(strText);
    m_textColor = std::move(color);
}

void CDevCfgButton::paintEvent(QPaintEvent* event) {
    // No push-button bevel: the picture and the caption are the button.
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.drawPixmap(kIconPlace, QPixmap(m_strIconPath), kIconSource);

    QFont captionFont = font();
    captionFont.setWeight(75);
    captionFont.setPixelSize(12);
    painter.setFont(captionFont);
    painter.setPen(m_textColor);
    painter.drawText(kTextPlace, Qt::AlignCenter, m_strText);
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
