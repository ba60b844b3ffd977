#pragma once
// The "Console" component (class id "Local"): an in-process command table.
// It never opens a network port.
#include "Infra/Component.h"
#include "Infra/Function.h"
#include "Infra_export.h"

namespace Tarsk {
namespace Manager {

class INFRA_EXPORT IConsole : public Component::IUnknown {
public:
    using Handler = Infra::TFunction2<int, int, char**>;

    class INFRA_EXPORT IFactory : public Component::IFactoryUnknown {
    public:
        ~IFactory() override;
    };

    ~IConsole() override;
    // False for an empty name, a missing handler or a name already taken.
    virtual bool registerCommand(Handler handler, const char* name, const char* help) = 0;
    virtual bool unregisterCommand(const char* name) = 0;
};

}  // namespace Manager
}  // namespace Tarsk
