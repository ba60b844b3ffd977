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

// An offline device's name is painted in this grey (0xRRGGBB: 4.9:1 on
// white) unless its page gave the item a colour of its own; a tree on
// another ground paints it as far from that ground as text must stand.
constexpr unsigned int OFFLINE_GREY = 0x707070;

constexpr int NODE_GROUP = 1;
constexpr int NODE_DEVICE = 2;
constexpr int NODE_CHANNEL = 3;
constexpr int NODE_EMAP = 4;

}  // namespace KWDXModel
