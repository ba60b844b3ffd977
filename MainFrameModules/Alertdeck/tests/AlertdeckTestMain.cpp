// The page tests run in one widget application, with the alarm centre's meta
// types registered as the plug-in does when it loads.
#include <gtest/gtest.h>

#include <QApplication>

#include "AlarmCenter/AlarmMetaTypes.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    Alertdeck::RegisterAlarmCenterMetaTypes();
    return RUN_ALL_TESTS();
}
