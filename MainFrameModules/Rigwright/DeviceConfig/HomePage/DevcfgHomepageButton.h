// A skinned push button of the device-configuration home page, 120 x 30
// pixels unless its user fixes another size.
#pragma once

#include "KBGui/KBWidgets.h"

namespace DCM {

class DevcfgHomepageButton : public KBGUI::KBPushButton {
    Q_OBJECT
public:
    explicit DevcfgHomepageButton(QWidget* parent = nullptr);
    explicit DevcfgHomepageButton(const QString& text, QWidget* parent = nullptr);
    DevcfgHomepageButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);
};

}  // namespace DCM
