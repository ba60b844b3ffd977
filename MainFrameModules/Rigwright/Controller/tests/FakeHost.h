// The main window's "WDXPluginManager" as tests and benchmarks fake it: every
// service slot answers what Answer gives for it, null unless a derived host
// lends something there.
#pragma once

#include <KBPluginAPI/KBPluginAPI.h>

#include <string>
#include <utility>

#include "HostServices.h"

namespace UiFramework::Testing {

class FakeHost : public KBPluginAPI::IWDXManager {
public:
    explicit FakeHost(std::string name = "WDXPluginManager") : m_name(std::move(name)) {}

    std::string GetName() const override { return m_name; }
    int GetVersion() const override { return 1; }
    void* Reserved20() override { return Answer(20); }
    void* Reserved21() override { return Answer(21); }
#define KB_FAKE_HOST_GETTER(slot, type, getter) \
    type getter() override { return static_cast<type>(Answer(slot)); }
#define KB_FAKE_HOST_RECORDED(slot, type, getter, member) KB_FAKE_HOST_GETTER(slot, type, getter)
    KB_HOST_SERVICES(KB_FAKE_HOST_RECORDED, KB_FAKE_HOST_GETTER)
#undef KB_FAKE_HOST_RECORDED
#undef KB_FAKE_HOST_GETTER

protected:
    virtual void* Answer(int /*slot*/) const { return nullptr; }

private:
    std::string m_name;
};

}  // namespace UiFramework::Testing
