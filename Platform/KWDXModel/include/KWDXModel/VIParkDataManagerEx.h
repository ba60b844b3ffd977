#pragma once
// The video intercom's community data: buildings, units and rooms. The
// simulated site has no community organisation, so no node of any kind
// exists (tests may pretend otherwise through Testing.h). Safe from any
// thread.

#include "KWDXModel_export.h"

namespace KWDXModel {

// Kinds of organisation nodes of the community.
enum EM_NODE_TYPE {
    EM_NODE_BUILDING = 1,
    EM_NODE_UNIT = 2,
    EM_NODE_ROOM = 3,
    EM_NODE_DEVICE = 4,
};

class KWDXMODEL_EXPORT VIParkDataManagerEx {
public:
    // The one data manager; the argument selects nothing in this client.
    static VIParkDataManagerEx* GetInstance(int reserved);

    // true when nodes of that kind exist.
    bool IsExistOrganizationNode(EM_NODE_TYPE type) const;

    VIParkDataManagerEx(const VIParkDataManagerEx&) = delete;
    VIParkDataManagerEx& operator=(const VIParkDataManagerEx&) = delete;

private:
    VIParkDataManagerEx() = default;
};

}  // namespace KWDXModel
