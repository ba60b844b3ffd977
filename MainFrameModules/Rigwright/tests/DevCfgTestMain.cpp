// Device-configuration tests run with a QApplication, panels that slide at
// once, and no message box they did not plan an answer for. The platform's
// threads stop before the application goes, as the main window stops them.
#include <gtest/gtest.h>

#include <QApplication>

#include "Bellwork/Testing.h"
#include "KBGui/Testing.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/QueltSdk.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    KBGUI::Testing::SetHeadless(true);
    Bellkit::Testing::SetAnimationsInstant(true);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
    return result;
}
