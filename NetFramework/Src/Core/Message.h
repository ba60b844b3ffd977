#pragma once
#include "Core/Event.h"

namespace Tarsk {
namespace NetFramework {

// Messages between handlers, delivered on a worker of the receiver's pool.
class CMessage {
public:
    static void Notify(long long sender, long receiver, unsigned int type, long long info, bool isIo);
    static void NotifySerial(long long sender, long receiver, unsigned int type, long long info,
                             unsigned int flag);
    static void NotifyCloseObj(long long sender, long long receiver, unsigned int type);
    static SEvent* get_msg(long long sender, long receiver, unsigned int type, long long info);
    static SEvent* get_msg_serial(long long sender, long receiver, unsigned int type, long long info);
    static int handle_message(SEvent* ev);
};

}  // namespace NetFramework
}  // namespace Tarsk
