// Linked into the test programs that kb_add_test gives APP_FOLDER: the
// program runs in an application folder of its own (HostAppFolder), never in
// the build's, which is the user's.
#include "kbqttest/GuiMain.h"
#include "kbqttest/HostRun.h"

namespace {

const kbqttest::AddMainHooks inAppFolder(kbqttest::InHostAppFolder());

}  // namespace
