/*
 * Paints the current channel number and toggles a popup panel of channel buttons on a mouse press.
 * A click in the panel returns through OnClickButton, which stores the number, hides the panel and
 * only then emits, so a receiver already sees the new channel.
 */
#include "DeviceConfig/ChannelComboBox.h"

#include <QPainter>
#include <QTextOption>

#include "DeviceConfig/ChannelButtonWidget.h"

namespace DCM {

ChannelComboBox::ChannelComboBox(QWidget* parent)
    : QFrame(parent), m_pChannelPanel(new ChannelButtonWidget(this)) {
    // The popup flag turns the child into a window of its own, which is why its position must be
    // given in global coordinates.
    m_pChannelPanel->setWindowFlags(Qt::Popup);
    m_pChannelPanel->hide();
    connect(m_pChannelPanel, &ChannelButtonWidget::SignalClickButton, this, &ChannelComboBox::OnClickButton);
    update();
}

ChannelComboBox::~ChannelComboBox() = default;

void ChannelComboBox::InitChannelNo(int channel) {
    m_nChannelNo = channel;
    update();
}

void ChannelComboBox::SetChannelButton(std::vector<int> channels) {
    m_pChannelPanel->SetChannelButton(channels);
}

void ChannelComboBox::OnClickButton(int channel) {
    m_nChannelNo = channel;
    m_pChannelPanel->hide();
    update();
    // Buttons carry numbers counted from 1, while receivers get an index: channel 3 is emitted as
    // 2.
    emit SignalSelectChannel(channel - 1);
}

void ChannelComboBox::mousePressEvent(QMouseEvent*) {
    if (m_pChannelPanel->GetWidgetPopUpEnable()) {
        m_pChannelPanel->hide();
        m_pChannelPanel->clearFocus();
        return;
    }
    m_pChannelPanel->move(mapToGlobal(QPoint(0, height())));
    m_pChannelPanel->show();
    m_pChannelPanel->setFocus(Qt::OtherFocusReason);
}

void ChannelComboBox::resizeEvent(QResizeEvent*) {
    m_pChannelPanel->setFixedWidth(width());
    // The new width can change the number of columns, so the height has to be worked out again.
    m_pChannelPanel->ResizeWidget();
}

void ChannelComboBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QString text = QString::number(m_nChannelNo);
    painter.setPen(QColor(0xEE, 0xEE, 0xEE, 255));
    const QRect bounds = painter.fontMetrics().boundingRect(text);
    painter.drawText(QRect(8, (height() - bounds.height()) / 2, bounds.width() + 1, bounds.height()), text,
                     QTextOption());
}

}  // namespace DCM
