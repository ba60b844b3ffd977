// A SIP stack handler for tests: the component bookkeeping (destroy,
// version) of the stack's handler interfaces answered with nothing.
#pragma once

#include <Infra/Component.h>

namespace kbtest {

template <class Base>
class Named : public Base {
public:
    void destroy() override {}
    Tarsk::Infra::CVersion getVersion() override { return {}; }
};

}  // namespace kbtest
