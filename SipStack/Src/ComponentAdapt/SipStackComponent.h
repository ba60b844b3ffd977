// The component class behind ISipStack and its factory.
#pragma once

#include "ComponentAdapt/ISipStack.h"

struct SipStackInteral;

namespace Tarsk {
namespace SipStack {

class SIPSTACK_CLASS_API CSipStack : public ISipStack {
public:
    class CFactory : public ISipStack::IFactory {
    public:
        const char* clsid() override { return "Local"; }
        Component::IUnknown* create() override { return new (std::nothrow) CSipStack(); }
    };

    CSipStack();
    ~CSipStack() override;
    void destroy() override { delete this; }
    Infra::CVersion getVersion() override;
    bool setConfig(SipConfigInfo& info) override;
    bool start() override;
    bool attachHandler(int id, Component::IUnknown* handler) override;
    bool detachHandler(int id, Component::IUnknown** handler) override;
    bool stop() override;
    bool setTLSConfig(SipTLSConfig& config) override;
    bool isConnected(const char* ip, int port, int addrType) override;
    bool setLogLevel(LogLevel level) override;
    bool setLogPrinter(Infra::TFunction1<void, const char*> printer) override;

    // The stack object (for tests and inspection).
    SipStackInteral* handle() const { return m_handle; }

private:
    Component::IUnknown*& slot(int id);
    SipStackInteral* m_handle;
    // Attached handler objects for ids 1, 0, 3, 2, 5, 4 (not owned).
    Component::IUnknown* m_slots[6];
};

}  // namespace SipStack
}  // namespace Tarsk
