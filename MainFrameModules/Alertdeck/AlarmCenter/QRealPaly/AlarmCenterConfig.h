// The alarm centre's settings pop-up: the switches "Stop Refresh" and "Stop
// link video popup" of the status manager, shown and set. The opener places
// it and calls Refresh before showing it.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace KBGUI {
class KBCheckBox;
}

namespace Ui {
class AlarmCenterConfig;
}

namespace Alertdeck {

class AlarmCenterConfig : public QWidget {
    Q_OBJECT
public:
    explicit AlarmCenterConfig(QWidget* parent = nullptr);
    ~AlarmCenterConfig() override;

    // Both boxes from the status manager as it is now.
    void Refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

protected slots:
    void OnStopRefresh();
    void OnDisableLinkVideo();

private:
    void Init();

    Ui::AlarmCenterConfig* ui;
    QPixmap m_pixBackground;
    KBGUI::KBCheckBox* m_pChkStopRefresh;
    KBGUI::KBCheckBox* m_pChkDisableLinkVideo;
};

}  // namespace Alertdeck
