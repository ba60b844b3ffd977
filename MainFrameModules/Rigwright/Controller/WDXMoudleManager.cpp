/*
 * Resets the plug-in's service record when it is built and destroyed, and passes notifications on
 * to the shared KBMessageNotify instance by type.
 */
#include "WDXMoudleManager.h"

#include <KBGui/KBMessageNotify.h>

namespace KB_UI_PLUGIN {

namespace {
// Assigns through the base type, so a reserved byte from RecordTail keeps its value.
void ClearServices(KBPluginAPI::IMoudleManager& record) { record = KBPluginAPI::IMoudleManager{}; }
}  // namespace

WDXMoudleManager::WDXMoudleManager() { ClearServices(*this); }

WDXMoudleManager::~WDXMoudleManager() { ClearServices(*this); }

void WDXMoudleManager::AddNotification(const QString& title, const QString& text, int type) {
    KBGUI::KBMessageNotify* notifier = KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance();
    switch (type) {
        case 2:
            notifier->AddPictureNotification(title, text);
            break;
        case 3:
            notifier->AddRecordNotification(title, text);
            break;
        case 4:
            notifier->AddFileNotification(title, text);
            break;
        default:
            notifier->AddTextNotification(text);
            break;
    }
}

}  // namespace KB_UI_PLUGIN
