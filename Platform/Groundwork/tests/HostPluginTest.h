// End-to-end tests of a UI plug-in inside the main-window plug-in: a fresh
// application folder that borrows the built plug-ins and skins, the main
// window's run with a test body inside it, a top-level window by class, and
// a step repeated on a timer.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "Groundwork/QSystem.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "TestAppFolder.h"
#include "kbtest/Wait.h"

namespace HostTest {

inline QWidget* TopLevel(const char* className) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QLatin1String(w->metaObject()->className()) == QLatin1String(className)) return w;
    return nullptr;
}

// Runs the event loop until done() holds or ms have passed; done()'s last
// answer.
inline bool WaitFor(const std::function<bool()>& done, int ms) {
    return kbtest::WaitUntil(done, ms, [] { QTest::qWait(10); });
}

// Calls step every 50 ms, at most limit times, until it answers true.
inline void Repeat(int limit, const std::function<bool()>& step) {
    auto* timer = new QTimer;
    auto count = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, count, limit, step] {
        if (step() || ++*count >= limit) timer->deleteLater();
    });
    timer->start(50);
}

// Runs the main window; once its event loop runs, `inside` gets the window.
inline int RunHearth(KBPluginAPI::IWidget* hearth, std::function<void(QWidget*)> inside) {
    QTimer::singleShot(0, [inside] {
        QWidget* window = TopLevel("QSingleMainDlg");
        if (!window) {
            ADD_FAILURE() << "no main window";
            QCoreApplication::quit();
            return;
        }
        inside(window);
    });
    return hearth->Run("Wardex-Lite");
}

class HostPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        const QString app = qEnvironmentVariable("KB_APP_DIR");
        ASSERT_FALSE(app.isEmpty());
        ASSERT_TRUE(m_folder.LinkFromAppDir("Solutions"));
        m_folder.LinkFromAppDir("Skin");
        m_hearthPath = app + "/Solutions/libHearth.so";
        QSystem::GetInstance()->LoadConfing();
        KBGUI::Testing::TakeMessageBoxes();
    }
    void TearDown() override { EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0); }

    TestAppFolder m_folder;
    QString m_hearthPath;
};

}  // namespace HostTest
