/*
 * Describes the module to the main window, makes its page on the first request and keeps theApp
 * filled from the registry. The constructor fills theApp once; GetWidget may refill it as kRefill
 * says, then runs the trait hooks. The other page operations act only while the QPointer still
 * sees a living page. The registry is held by plain pointer and is used again at page requests, so
 * it must outlive those calls.
 */
#include "CModuleWidget.h"

#include <QCoreApplication>

#include "CInterfaceSetManager.h"
#include "WDXMoudleManager.h"
#include "KBGui/KBSkin.h"

// Built by static initialisation, before the host can call the plug-in.
__attribute__((visibility("default"))) KB_UI_PLUGIN::WDXMoudleManager theApp;

namespace KB_UI_PLUGIN {

namespace {

using UiFramework::Refill;

// A text without a translation in the given context comes back unchanged.
QString Translated(const char* context, const char* text) {
    return text != nullptr ? QCoreApplication::translate(context, text) : QString();
}

QString Literal(const char* text) { return text != nullptr ? QString::fromUtf8(text) : QString(); }

}  // namespace

KB_UI_PLUGIN_WIDGET::KB_UI_PLUGIN_WIDGET(CInterfaceSetManager* pInterfaceSetManager, QObject* parent)
    : QObject(parent), m_pInterfaceSetManager(pInterfaceSetManager) {
    // Dereferences the registry at once, so it must not be null. Managers registered later reach
    // theApp only through a refill.
    m_pInterfaceSetManager->GetMoudleManager(theApp);
}

KB_UI_PLUGIN_WIDGET::~KB_UI_PLUGIN_WIDGET() = default;

std::string KB_UI_PLUGIN_WIDGET::GetWidgetID() const {
    return QStringLiteral(KB_UI_PLUGIN_ID).toUtf8().toStdString();
}

QWidget* KB_UI_PLUGIN_WIDGET::GetWidget() const {
    constexpr Refill kRefill = ModuleTraits::kRefill;
    // The pointer turns null when the page's owner deletes it, so the next request makes a new
    // page.
    if (m_pPage.isNull()) {
        // Comes before CreatePage so that the page's constructor already sees the fresh services.
        if (kRefill == Refill::OnPageCreation) {
            m_pInterfaceSetManager->GetMoudleManager(theApp);
        }
        m_pPage = ModuleTraits::CreatePage();
        ModuleTraits::OnPageCreated(*m_pPage, m_pInterfaceSetManager);
    }
    // These refills follow page creation, so a new page's constructor still saw the earlier
    // record. WhileNoMainDialog stops refilling once a main dialog has been stored.
    if (kRefill == Refill::EveryRequest ||
        (kRefill == Refill::WhileNoMainDialog && theApp.pSingleMainDlg == nullptr)) {
        m_pInterfaceSetManager->GetMoudleManager(theApp);
    }
    // Tested again, so a page destroyed during the steps above gets no hook and the caller
    // receives null.
    if (!m_pPage.isNull()) {
        ModuleTraits::OnPageRequested(*m_pPage, m_pInterfaceSetManager);
    }
    return m_pPage.data();
}

QString KB_UI_PLUGIN_WIDGET::GetPanelName() const { return Translated("QObject", ModuleTraits::kPanelName); }

QIcon KB_UI_PLUGIN_WIDGET::GetPanelIcon() const { return QIcon(); }

QString KB_UI_PLUGIN_WIDGET::GetPanelDetails() const {
    return Translated(staticMetaObject.className(), ModuleTraits::kPanelDetails);
}

QString KB_UI_PLUGIN_WIDGET::GetNormalImage() const { return Literal(ModuleTraits::kNormalImage); }

QString KB_UI_PLUGIN_WIDGET::GetHoverImage() const { return GetNormalImage(); }

QString KB_UI_PLUGIN_WIDGET::GetTabName() const {
    if (ModuleTraits::kTabNameTranslated) {
        return Translated(staticMetaObject.className(), ModuleTraits::kTabName);
    }
    return Literal(ModuleTraits::kTabName);
}

QIcon KB_UI_PLUGIN_WIDGET::GetTabIcon() const { return QIcon(); }

QString KB_UI_PLUGIN_WIDGET::GetMenuName() const { return Translated("QObject", ModuleTraits::kMenuName); }

QIcon KB_UI_PLUGIN_WIDGET::GetMenuIcon() const {
    QIcon icon;
    QString folder;
    if (ModuleTraits::kMenuIconSkinFolder != nullptr) {
        // The path is relative to the process's working directory.
        folder = QStringLiteral("./Skin/%1/%2/")
                     .arg(KBGUI::GetSkinVersion(), QString::fromUtf8(ModuleTraits::kMenuIconSkinFolder));
    }
    for (const UiFramework::IconFile& file : ModuleTraits::kMenuIcon) {
        icon.addFile(folder + QString::fromUtf8(file.path), QSize(), file.mode);
    }
    return icon;
}

QVariant KB_UI_PLUGIN_WIDGET::GetValue(int /*key*/) const { return QVariant(); }

bool KB_UI_PLUGIN_WIDGET::OnMsg(int /*code*/, const QVariant& /*arg1*/, const QVariant& /*arg2*/) {
    // The message itself is ignored; false comes only from a module that sets the trait and has no
    // living page.
    return ModuleTraits::kOnMsgTellsPageExists ? !m_pPage.isNull() : true;
}

void KB_UI_PLUGIN_WIDGET::AddAbstractWidget(KBPluginAPI::IAbstractWidget* widget) const {
    // Without a page the widget is dropped, not kept for a page made later.
    if (!m_pPage.isNull()) {
        ModuleTraits::AddWidgetToPage(*m_pPage, widget);
    }
}

void KB_UI_PLUGIN_WIDGET::UninitUI() {
    if (!m_pPage.isNull()) {
        ModuleTraits::DetachPage(*m_pPage);
    }
}

}  // namespace KB_UI_PLUGIN
