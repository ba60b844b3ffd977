// The small modal dialog that asks whether the device's configuration file is
// to be imported or exported; it only records the choice. It opens with the
// keyboard on its first choice, Import, its default button, and Enter takes
// the choice the keyboard is on (Import asks before it goes on, No its
// default).
#pragma once

#include <memory>

#include "KBGui/KBDialog.h"

namespace Rigwright {

namespace Ui {
class CDevCfgConfigFile;
}

class CDevCfgConfigFile : public KBGUI::KBDialog {
    Q_OBJECT

public:
    enum Choice { ChoiceNone = 0, ChoiceImport = 1, ChoiceExport = 2 };

    explicit CDevCfgConfigFile(QWidget* parent = nullptr);
    ~CDevCfgConfigFile() override;

    // Read by the header after exec().
    int GetChoice() const { return m_nChoice; }

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void OnChoiceBtnClicked();

private:
    std::unique_ptr<Ui::CDevCfgConfigFile> ui;
    int m_nChoice;
};

}  // namespace Rigwright
