// What a UI plug-in's ModulePage.h says about its module: a ModuleTraits
// struct derived from UiFramework::DefaultTraits.
//
// Every module sets
//   kRefill                when the module widget copies the host services into
//                          theApp again, after its constructor did it first;
//   kOnMsgTellsPageExists  whether OnMsg answers "the page exists" rather than
//                          always true;
//   Page, CreatePage()     the page type and how to make it (without parent);
//                          a module without a page of its own derives from
//                          PlaceholderPageTraits (CModulePlaceholderPage.h)
// and may change any default below.
#pragma once

#include <KBPluginAPI/KBPluginAPI.h>

#include <QIcon>

#include <array>

#include "HostServices.h"

namespace UiFramework {

enum class Refill {
    ConstructorOnly,    // never again
    EveryRequest,       // at every page request
    WhileNoMainDialog,  // at every page request while theApp has no main dialog
    OnPageCreation,     // just before the page is made
};

struct IconFile {
    QIcon::Mode mode;
    const char* path;
};

struct DefaultTraits {
    // Registry getters this copy leaves out: they never fill the record.
    static constexpr std::array<HostService, 0> kAbsentServices{};
    // Getters the record filling asks besides, right after kRecordExtrasAfter.
    static constexpr std::array<HostService, 0> kRecordExtras{};
    // One byte-sized member after the record's pointers; nothing reads it.
    static constexpr bool kRecordReservedByte = false;

    // Panel texts and images; null is an empty text. The panel and menu names
    // translate in the context QObject, the details (and a translated tab
    // name) in the module widget's.
    static constexpr const char* kPanelName = nullptr;
    static constexpr const char* kPanelDetails = nullptr;
    static constexpr const char* kNormalImage = nullptr;  // also the hover image
    static constexpr const char* kTabName = nullptr;
    static constexpr bool kTabNameTranslated = false;
    static constexpr const char* kMenuName = nullptr;
    static constexpr std::array<IconFile, 0> kMenuIcon{};
    // When set, the menu icon files lie in this folder of the current skin
    // ("./Skin/<skin>/<folder>/<file>"); otherwise their paths are as given.
    static constexpr const char* kMenuIconSkinFolder = nullptr;

    // When the plug-in's root object is made, which is when the library loads.
    static void OnPluginLoad() {}

    // Right after the page is made.
    template <class Page, class Registry>
    static void OnPageCreated(Page& /*page*/, Registry* /*registry*/) {}
    // At every page request, after theApp has been refilled as kRefill says.
    template <class Page, class Registry>
    static void OnPageRequested(Page& /*page*/, Registry* /*registry*/) {}
    // From the module widget's UninitUI, while the page is alive.
    template <class Page>
    static void DetachPage(Page& /*page*/) {}
    // From AddAbstractWidget of a module widget that hosts other modules'
    // widgets, while the page is alive.
    template <class Page>
    static void AddWidgetToPage(Page& /*page*/, KBPluginAPI::IAbstractWidget* /*widget*/) {}
};

// Whether the registry of a module with these traits offers a getter.
template <class Traits>
constexpr bool Offers(HostService service) {
    for (HostService absent : Traits::kAbsentServices) {
        if (absent == service) {
            return false;
        }
    }
    return true;
}

// The byte some records declare after their pointers.
template <bool kPresent>
struct RecordTail {};

template <>
struct RecordTail<true> {
    bool m_bReserved = false;
};

}  // namespace UiFramework
