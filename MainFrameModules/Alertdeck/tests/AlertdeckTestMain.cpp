// The page tests run with the alarm centre's meta types registered, as the
// plug-in registers them when it loads.
#include "AlarmCenter/AlarmMetaTypes.h"
#include "kbqttest/GuiMain.h"

namespace {

const kbqttest::AddMainHooks metaTypes({nullptr, Alertdeck::RegisterAlarmCenterMetaTypes, nullptr});

}  // namespace
