/*
 * Each constructor hands its arguments to the push button base and then fixes the size as both
 * minimum and maximum, so a layout cannot stretch the button; a later size fixed by its user
 * replaces this one.
 */
#include "DeviceConfig/HomePage/DevcfgHomepageButton.h"

namespace DCM {

namespace {
constexpr int kWidth = 120;
constexpr int kHeight = 30;
}  // namespace

DevcfgHomepageButton::DevcfgHomepageButton(QWidget* parent) : KBGUI::KBPushButton(parent) {
    setFixedSize(kWidth, kHeight);
}

DevcfgHomepageButton::DevcfgHomepageButton(const QString& text, QWidget* parent)
    : KBGUI::KBPushButton(text, parent) {
    setFixedSize(kWidth, kHeight);
}

DevcfgHomepageButton::DevcfgHomepageButton(const QIcon& icon, const QString& text, QWidget* parent)
    : KBGUI::KBPushButton(icon, text, parent) {
    setFixedSize(kWidth, kHeight);
}

}  // namespace DCM
