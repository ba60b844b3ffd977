// The channel panel of the channel combo: one small square button per
// channel number, flowing in rows and scrolling vertically. A click reports
// the number written on the button.
#pragma once

#include <QFrame>
#include <QList>

#include <vector>

#include "ui_ChannelButtonWidget.h"

namespace DCM {

class DevcfgHomepageButton;
class UserDefinedLayout;

class ChannelButtonWidget : public QFrame {
    Q_OBJECT
public:
    explicit ChannelButtonWidget(QWidget* parent = nullptr);
    ~ChannelButtonWidget() override;

    // One button per number, in the vector's order; existing buttons are
    // relabelled, missing ones made, surplus ones deleted. Then the height.
    void SetChannelButton(std::vector<int> channels);
    // The panel's fixed height from its width and the number of buttons.
    void ResizeWidget();
    // Whether the panel is shown.
    bool GetWidgetPopUpEnable() const { return m_bPopUp; }

signals:
    void SignalClickButton(int iChannelNo);

private slots:
    void OnBtnClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Ui::ChannelButtonWidget ui;
    UserDefinedLayout* m_pFlowLayout;
    bool m_bPopUp = false;
    QList<DevcfgHomepageButton*> m_listButtons;
};

}  // namespace DCM
