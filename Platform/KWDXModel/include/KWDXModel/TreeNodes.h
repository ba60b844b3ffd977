#pragma once
// The node kinds of the device group tree and the item data roles its items
// answer: 1057 node id (qint64), 1058 node type, 1059 door code (13 or 29 for
// access-controller doors of those device types, 20 for a door-station door),
// 1060 unit type, 1061 online (devices), 1062 device type (devices).

namespace KWDXModel {

constexpr int ROLE_NODE_ID = 1057;
constexpr int ROLE_NODE_TYPE = 1058;
constexpr int ROLE_DOOR_CODE = 1059;
constexpr int ROLE_UNIT_TYPE = 1060;
constexpr int ROLE_ONLINE = 1061;
constexpr int ROLE_DEVICE_TYPE = 1062;

constexpr int NODE_GROUP = 1;
constexpr int NODE_DEVICE = 2;
constexpr int NODE_CHANNEL = 3;
constexpr int NODE_EMAP = 4;

}  // namespace KWDXModel
