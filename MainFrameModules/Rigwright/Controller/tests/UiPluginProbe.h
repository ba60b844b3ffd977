// White-box access to each plug-in's copy of the framework registry and
// record, compiled into the tests from the same generated sources as the
// plug-ins.
#pragma once

#include <KBPluginAPI/KBPluginAPI.h>

#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace UiPluginProbe {

using Managers = std::vector<KBPluginAPI::IAbstractResourceManager*>;

struct Getter {
    std::string name;
    // Registers the managers in a fresh registry of the copy and calls the getter.
    std::function<void*(const Managers&)> call;
};

struct Copy {
    std::vector<Getter> getters;
    // AddNotification on a record of the copy.
    std::function<void(const QString& title, const QString& text, int type)> addNotification;
    std::size_t recordSize;
};

}  // namespace UiPluginProbe

namespace Rigwright::Testing {
UiPluginProbe::Copy FrameworkProbe();
}
namespace Setwright::Testing {
UiPluginProbe::Copy FrameworkProbe();
}
namespace Alertdeck::Testing {
UiPluginProbe::Copy FrameworkProbe();
}
namespace Alertwright::Testing {
UiPluginProbe::Copy FrameworkProbe();
}
namespace Quarry::Testing {
UiPluginProbe::Copy FrameworkProbe();
}
namespace Alertplug::Testing {
UiPluginProbe::Copy FrameworkProbe();
}
