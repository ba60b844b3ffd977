// Widget tests run with a QApplication, fail on any message box they did not
// plan an answer for, and stop the platform's threads before the program
// ends.
#include <gtest/gtest.h>

#include <QApplication>

#include "KBGui/Testing.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/QueltSdk.h"

namespace {

class PlatformThreads : public ::testing::Environment {
public:
    void TearDown() override {
        Quelt::ShutdownQUELT();
        KWDXLogic::ShutdownDeviceManager();
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    KBGUI::Testing::SetHeadless(true);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PlatformThreads);
    return RUN_ALL_TESTS();
}
