#pragma once
// The Simulation menu's device chooser: the site's devices with a search, each
// device shown in device configuration or taken off the network and back,
// and a network outage of the whole site, or of the devices the search
// shows, and its end. It lists the devices the device manager lists, as
// they come and go, and acts on no other.

#include <QDialog>

#include <cstdint>
#include <vector>

class QSingleMainDlg;

namespace KWDXLogic {
class IDeviceManager;
}

namespace Ui {
class DeviceChooser;
}

namespace Hearth {

class DeviceChooserModel;

class DeviceChooser : public QDialog {
    Q_OBJECT
public:
    DeviceChooser(QSingleMainDlg* window, KWDXLogic::IDeviceManager* devices);
    ~DeviceChooser() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnSiteChanged();
    void OnSearchEdited(const QString& text);
    void OnOutageToggled(bool on);
    void StartOutage();
    void EndOutage();
    // The device of the current row; 0 for none.
    int64_t CurrentDevice() const;
    void ShowCurrentDevice();
    void SetCurrentOnline(bool online);
    // The buttons and texts as the devices now stand.
    void UpdateDeviceActions();
    void UpdateShownText();
    void UpdateOutage();
    void SetOutageSwitch(bool on);

    Ui::DeviceChooser* ui;
    QSingleMainDlg* m_window;
    DeviceChooserModel* m_model;
    // The devices the outage took off the network, which its end brings back.
    std::vector<int64_t> m_outage;
    // Hidden since it last followed the site, which may have been replaced
    // meanwhile without a word.
    bool m_followOnShow = false;
};

}  // namespace Hearth
