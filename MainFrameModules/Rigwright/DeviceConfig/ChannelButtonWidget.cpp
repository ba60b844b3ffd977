/*
 * Fills a popup panel with one fixed-size button per channel number and sizes the panel to the
 * rows they need. SetChannelButton reuses buttons already in the list, then calls ResizeWidget,
 * whose height depends on the button count and the current width, so a change of width needs
 * another ResizeWidget call. Clicks come back through OnBtnClicked, and the show and hide events
 * keep the flag that tells the owner whether to open or close the panel.
 */
#include "DeviceConfig/ChannelButtonWidget.h"

#include <algorithm>
#include <cmath>

#include "DeviceConfig/HomePage/DevcfgHomepageButton.h"
#include "DeviceConfig/HomePage/UserDefinedLayout.h"

namespace DCM {

namespace {
constexpr int kSpacing = 10;
constexpr int kMargin = 18;
constexpr int kButtonSize = 26;
constexpr int kCell = kButtonSize + kSpacing;
constexpr int kMaxHeight = 242;
}  // namespace

ChannelButtonWidget::ChannelButtonWidget(QWidget* parent) : QFrame(parent) {
    ui.setupUi(this);
    m_pFlowLayout = new UserDefinedLayout(ui.wgtButton, kSpacing, kSpacing);
    m_pFlowLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_pFlowLayout->SetHorizontalSpacingEnable(true);
    // Without this, Qt may replay the press that closed the popup to the widget beneath, and a
    // press on the owning box would open the panel again.
    setAttribute(Qt::WA_NoMouseReplay);
}

ChannelButtonWidget::~ChannelButtonWidget() = default;

void ChannelButtonWidget::SetChannelButton(std::vector<int> channels) {
    // The layout is emptied first, so that the kept buttons can be added again in the new order
    // without appearing twice.
    m_pFlowLayout->RemoveAllItems();
    const int buttons = m_listButtons.size();
    const int numbers = static_cast<int>(channels.size());
    for (int i = 0; i < std::min(buttons, numbers); ++i) {
        m_listButtons[i]->setText(QString::number(channels[static_cast<size_t>(i)]));
        m_pFlowLayout->addWidget(m_listButtons[i]);
    }
    while (m_listButtons.size() > numbers) {
        DevcfgHomepageButton* button = m_listButtons.takeAt(numbers);
        disconnect(button, &QPushButton::clicked, this, &ChannelButtonWidget::OnBtnClicked);
        delete button;
    }
    // Starts at the count taken before any deletion. With 5 buttons and 3 numbers, two are deleted
    // above and this loop does not run.
    for (int j = buttons; j < numbers; ++j) {
        auto* button = new DevcfgHomepageButton(QString::number(channels[static_cast<size_t>(j)]));
        connect(button, &QPushButton::clicked, this, &ChannelButtonWidget::OnBtnClicked);
        button->setFixedSize(kButtonSize, kButtonSize);
        m_pFlowLayout->addWidget(button);
        m_listButtons.append(button);
    }
    ResizeWidget();
}

void ChannelButtonWidget::ResizeWidget() {
    int left = 0, top = 0, right = 0, bottom = 0;
    // The last button in a row needs no spacing after it, hence the added kSpacing: width 200 with
    // margins of 18 gives (200 - 36 + 10) / 36 = 4 columns.
    m_pFlowLayout->getContentsMargins(&left, &top, &right, &bottom);
    // A panel too narrow for a whole button still counts one column.
    const int columns = std::max(1, (width() - left - right + kSpacing) / kCell);
    const int rows = static_cast<int>(std::ceil(static_cast<double>(m_listButtons.size()) / columns));
    // Ten buttons in 4 columns make 3 rows: 3 * 36 + 36 - 10 = 134, and 137 with the extra 3. The
    // cap applies before that addition, so the panel is never taller than 245.
    const int height = std::min(kMaxHeight, rows * kCell + top + bottom - kSpacing);
    setFixedHeight(height + 3);
}

void ChannelButtonWidget::OnBtnClicked() {
    auto* button = qobject_cast<QPushButton*>(sender());
    if (button == nullptr) {
        return;
    }
    emit SignalClickButton(button->text().toInt());
}

void ChannelButtonWidget::showEvent(QShowEvent*) { m_bPopUp = true; }

void ChannelButtonWidget::hideEvent(QHideEvent*) { m_bPopUp = false; }

}  // namespace DCM
