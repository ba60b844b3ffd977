// The settings plug-in end to end inside the main-window plug-in: open the
// dialog from the main window's menu, move to a section, change a value,
// Apply, answer the restart question, and find the value on disk and in the
// next run.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPluginLoader>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <functional>

#include "Groundwork/QSystem.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "TestAppFolder.h"
#include "kbtest/Wait.h"

namespace {

QWidget* TopLevel(const char* className) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QLatin1String(w->metaObject()->className()) == QLatin1String(className)) return w;
    return nullptr;
}

QDialog* SettingsDialog(QWidget* window) {
    for (QDialog* d : window->findChildren<QDialog*>(QStringLiteral("Setwright"))) return d;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Setwright")) return qobject_cast<QDialog*>(w);
    return nullptr;
}

// Waits (bounded) while the event loop runs.
bool WaitFor(const std::function<bool()>& done) {
    return kbtest::WaitUntil(done, 2000, [] { QTest::qWait(10); });
}

int RunHearth(KBPluginAPI::IWidget* hearth, std::function<void(QWidget*)> inside) {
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

class SetwrightPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        const QString app = qEnvironmentVariable("KB_APP_DIR");
        ASSERT_FALSE(app.isEmpty());
        ASSERT_TRUE(QFile::link(app + "/Solutions", m_folder.File("Solutions")));
        QFile::link(app + "/Skin", m_folder.File("Skin"));
        m_hearthPath = app + "/Solutions/libHearth.so";
        QSystem::GetInstance()->LoadConfing();
        KBGUI::Testing::TakeMessageBoxes();
    }
    void TearDown() override { EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0); }

    TestAppFolder m_folder;
    QString m_hearthPath;
};

TEST_F(SetwrightPluginTest, OpenNavigateChangeApplyAndRestart) {
    QPluginLoader loader(m_hearthPath);
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    bool opened = false, scrolled = false;
    QString shownDays;
    const int first = RunHearth(hearth, [&](QWidget* window) {
        QDialog* dlg = SettingsDialog(window);
        if (!dlg) {
            ADD_FAILURE() << "no settings dialog";
            window->close();
            return;
        }
        // The restart request goes to the dialog's top-most ancestor; the
        // main window hands its dialogs no parent yet, so the test does.
        if (!dlg->parentWidget()) dlg->setParent(window, dlg->windowFlags());

        for (QMenu* menu : static_cast<QMainWindow*>(window)->menuBar()->findChildren<QMenu*>())
            for (QAction* action : menu->actions())
                if (action->text() == QLatin1String("System Config")) action->trigger();
        opened = dlg->isVisible();

        auto* deviceButton = dlg->findChild<QPushButton*>("btnDeviceConfig");
        QScrollBar* bar = dlg->findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
        QTest::mousePress(deviceButton, Qt::LeftButton);
        scrolled = WaitFor([&] { return deviceButton->isChecked() && bar->value() > 0; });

        auto* days = dlg->findChild<QLineEdit*>("lineEdit");
        shownDays = days->text();
        days->setText("45");
        KBGUI::Testing::QueueMessageBoxAnswers({1024});
        QTest::mouseClick(dlg->findChild<QPushButton*>("btnApply"), Qt::LeftButton);
    });
    EXPECT_TRUE(opened);
    EXPECT_TRUE(scrolled);
    EXPECT_EQ(shownDays, "30");
    // The main window closed for the restart: the launcher's code 1.
    EXPECT_EQ(first, 1);
    const auto boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Do you need to restart switch system config immediately?");
    QSettings ini(QSystem::ConfigFilePath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Normal/LogSaveDays").toInt(), 45);

    // The next run starts from the file.
    QSystem::GetInstance()->LoadConfing();
    QString loadedDays, notice;
    const int second = RunHearth(hearth, [&](QWidget* window) {
        if (QDialog* dlg = SettingsDialog(window)) {
            loadedDays = dlg->findChild<QLineEdit*>("lineEdit")->text();
            // Nothing changed: Apply saves, tells so, and asks nothing.
            QTest::mouseClick(dlg->findChild<QPushButton*>("btnApply"), Qt::LeftButton);
        }
        QTimer::singleShot(50, [window, &notice] {
            if (auto* strip = window->findChild<QLabel*>("NotificationStrip")) notice = strip->text();
            window->close();
        });
    });
    EXPECT_EQ(second, 0);
    EXPECT_EQ(loadedDays, "45");
    EXPECT_EQ(notice, "System config is saved successfully.");
    EXPECT_TRUE(KBGUI::Testing::TakeMessageBoxes().isEmpty());
    loader.unload();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    KBGUI::Testing::SetHeadless(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
