// Helpers the settings page tests share: children by name, the notices and
// boxes a page raised, files, bounded waits, and the shared answer to the
// file dialogs a page opens.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

#include <functional>

#include "Groundwork/QSystem.h"
#include "KBGui/Testing.h"
#include "kbqttest/Dialogs.h"
#include "kbqttest/TestAppFolder.h"
#include "kbtest/Wait.h"

namespace PageTest {

template <typename T>
T* Child(QWidget* page, const char* name) {
    T* child = page->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

inline QStringList NotificationTexts() {
    QStringList texts;
    for (const KBGUI::Testing::Notification& n : KBGUI::Testing::TakeNotifications()) texts << n.text;
    return texts;
}

inline QStringList BoxTexts() {
    QStringList texts;
    for (const KBGUI::Testing::MessageBoxRecord& box : KBGUI::Testing::TakeMessageBoxes()) texts << box.text;
    return texts;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Runs the event loop until done() holds or five seconds have passed.
inline bool WaitFor(const std::function<bool()>& done) {
    return kbtest::WaitUntil(done, 5000, [] { QTest::qWait(10); });
}

// Waits until a notice with the text has been raised; every notice seen on
// the way is added to seen.
inline bool WaitForNotice(const QString& text, QStringList* seen = nullptr) {
    QStringList all;
    const bool found = WaitFor([&all, &text] {
        all += NotificationTexts();
        return all.contains(text);
    });
    if (seen) *seen = all;
    return found;
}

using kbqttest::AnswerNextFileDialog;

inline void PersistAndReload() {
    QSystem* store = QSystem::GetInstance();
    ASSERT_TRUE(store->WriteNorConfig());
    ASSERT_TRUE(store->WriteFileConfig());
    ASSERT_TRUE(store->WriteAlarmConfig());
    ASSERT_TRUE(store->WriteServerInfoConfig());
    ASSERT_TRUE(store->WriteVIConfigInfo());
    store->LoadConfing();
}

// A page test in a temporary application folder, with the store read from
// it; a message box nobody planned an answer for fails the test.
class PageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        QSystem::GetInstance()->LoadConfing();
        KBGUI::Testing::TakeMessageBoxes();
        KBGUI::Testing::TakeNotifications();
    }
    void TearDown() override { EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0); }

    TestAppFolder m_folder;
};

}  // namespace PageTest
