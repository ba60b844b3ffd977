/*
 * Keeps the process-wide table of named factories and the reference counts of components, and
 * supplies one built-in component, a console whose commands live in a second table. A lookup first
 * makes sure the console factory is registered, then finds the factory by name and checks its
 * class id; a component made by that factory lives until its last release(). All console objects
 * share the one command table, so a command stays after the object that registered it is gone,
 * until it is unregistered by name. Each table has its own mutex.
 */
#include "Infra/Component.h"

#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "Infra/Console.h"
#include "Infra/Log.h"
#include "Infra/Testing.h"

namespace Tarsk {

namespace Infra {
CVersion::CVersion(const char* n, int a, int b, int c, const char* rev, const char* d)
    : name(n ? n : ""), major(a), minor(b), build(c), revision(rev ? rev : ""), date(d ? d : "") {}
}  // namespace Infra

namespace Component {
namespace {

// Last-error codes of the component registry.
const unsigned int kErrNoFactory = 0x10010001;
const unsigned int kErrBadClsid = 0x10010002;
const unsigned int kErrRemote = 0x10010003;
const unsigned int kErrNullInstance = 0x10010004;

struct Registry {
    std::mutex mutex;
    std::map<std::string, IFactoryUnknown*> factories;
};

Registry& registry() {
    // Never destroyed: factories unregister from static destructors that may
    // run after this unit's.
    static Registry* r = new Registry;
    return *r;
}

}  // namespace

IUnknown::~IUnknown() = default;

void IUnknown::addRef() { m_refCount.fetch_add(1); }

void IUnknown::release() {
    // fetch_sub returns the count before the decrement: at 2 the object stays with 1 left, and the
    // next call sees 1 and destroys it.
    if (m_refCount.fetch_sub(1) == 1) destroy();
}

IFactoryUnknown::~IFactoryUnknown() = default;

bool IFactoryUnknown::registerFactory(const char* name) {
    if (!name || !*name) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.factories.find(name);
    // Registering the same factory again under its name succeeds and changes nothing.
    if (it != r.factories.end()) return it->second == this;
    r.factories[name] = this;
    return true;
}

bool IFactoryUnknown::unregisterFactory(const char* name) {
    if (!name) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.factories.find(name);
    // Only the factory that holds the name can remove it, so one that was refused at registration
    // cannot evict the holder.
    if (it == r.factories.end() || it->second != this) return false;
    r.factories.erase(it);
    return true;
}

void ensureBuiltinComponents();

IFactoryUnknown* CComponentHelper::getComponentFactory(const char* name, const char* clsid,
                                                       const char* server) {
    if (server && *server) {
        Infra::setLastError(kErrRemote);
        return nullptr;
    }
    if (!name) {
        Infra::setLastError(kErrNoFactory);
        return nullptr;
    }
    // Must run before the lock below: the first call registers the console factory, which takes
    // the same non-recursive mutex.
    ensureBuiltinComponents();
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.factories.find(name);
    if (it == r.factories.end()) {
        Infra::setLastError(kErrNoFactory);
        return nullptr;
    }
    const char* own = it->second->clsid();
    // A null clsid accepts whatever class the factory reports; otherwise the two texts must be
    // equal.
    if (clsid && (!own || strcmp(own, clsid) != 0)) {
        Infra::setLastError(kErrBadClsid);
        return nullptr;
    }
    return it->second;
}

IUnknown* CComponentHelper::makeComponentInstance(IUnknown* created) {
    // The count already starts at 1 in IUnknown, so adopting adds no reference. Null is passed
    // back with the error code set.
    if (!created) Infra::setLastError(kErrNullInstance);
    return created;
}

void CComponentHelper::release(IUnknown* component) {
    if (component) component->release();
}

void CComponentHelper::release(IFactoryUnknown*) {
    // Factories are static objects owned by their libraries.
}

void CComponentHelper::setAsCurrentUser(IUnknown*) {}

// ---- the in-process console ---------------------------------------------

namespace {

struct ConsoleTable {
    std::mutex mutex;
    struct Entry {
        Manager::IConsole::Handler handler;
        std::string help;
    };
    std::map<std::string, Entry> commands;
};

ConsoleTable& consoleTable() {
    // Never destroyed, so commands can still be removed from static destructors at process exit.
    static ConsoleTable* t = new ConsoleTable;
    return *t;
}

class CConsole : public Manager::IConsole {
public:
    void destroy() override { delete this; }
    Infra::CVersion getVersion() override { return Infra::CVersion("Console", 1, 0, 0, "", ""); }
    bool registerCommand(Handler handler, const char* name, const char* help) override {
        if (!handler || !name || !*name) return false;
        ConsoleTable& t = consoleTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        if (t.commands.count(name)) return false;
        t.commands[name] = {std::move(handler), help ? help : ""};
        return true;
    }
    bool unregisterCommand(const char* name) override {
        if (!name) return false;
        ConsoleTable& t = consoleTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        return t.commands.erase(name) == 1;
    }
};

class CConsoleFactory : public Manager::IConsole::IFactory {
public:
    const char* clsid() override { return "Local"; }
    IUnknown* create() override { return new CConsole; }
};

}  // namespace

void ensureBuiltinComponents() {
    static std::once_flag once;
    std::call_once(once, [] {
        static CConsoleFactory* factory = new CConsoleFactory;  // lives for the process
        factory->registerFactory("Console");
    });
}

}  // namespace Component

namespace Manager {
IConsole::~IConsole() = default;
IConsole::IFactory::~IFactory() = default;
}  // namespace Manager

namespace Infra {
namespace Testing {
int RunConsoleCommand(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return -1;
    Manager::IConsole::Handler handler;
    {
        auto& t = Component::consoleTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.commands.find(words[0]);
        if (it == t.commands.end()) return -1;
        // Copied out so that the handler runs without the table's mutex and may itself register or
        // unregister commands.
        handler = it->second.handler;
    }
    std::vector<char*> argv;
    // The command name is left out: "ntf -v" gives a count of 1 and the array "-v", null. The
    // pointers refer to the strings in words, so they are valid only until the handler returns.
    for (size_t i = 1; i < words.size(); ++i) argv.push_back(&words[i][0]);
    argv.push_back(nullptr);
    return handler(static_cast<int>(words.size() - 1), argv.data());
}
}  // namespace Testing
}  // namespace Infra

}  // namespace Tarsk
