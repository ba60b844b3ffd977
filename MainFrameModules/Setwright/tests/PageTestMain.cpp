// Widget tests run with a QApplication and fail on any message box they did
// not plan an answer for.
#include <gtest/gtest.h>

#include <QApplication>

#include "KBGui/Testing.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    KBGUI::Testing::SetHeadless(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
