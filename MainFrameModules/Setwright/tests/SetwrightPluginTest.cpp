// The settings plug-in end to end inside the main-window plug-in: open the
// dialog from the main window's menu, move to a section, change a value,
// Apply, answer the restart question, and find the value on disk and in the
// next run.
#include <gtest/gtest.h>

#include <QAccessible>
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

#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include "Groundwork/FolderPath.h"
#include "Groundwork/QSystem.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "PageTestSupport.h"
#include "kbqttest/HostRun.h"
#include "kbqttest/Keys.h"
#include "kbtest/Wait.h"

namespace {

QDialog* SettingsDialog(QWidget* window) {
    for (QDialog* d : window->findChildren<QDialog*>(QStringLiteral("Setwright"))) return d;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Setwright")) return qobject_cast<QDialog*>(w);
    return nullptr;
}

// Waits (bounded) while the event loop runs.
bool WaitFor(const std::function<bool()>& done) { return kbqttest::WaitFor(done, 2000); }

using kbqttest::RunHost;
using SetwrightPluginTest = kbqttest::HostPluginTest;

TEST_F(SetwrightPluginTest, OpenNavigateChangeApplyAndRestart) {
    QPluginLoader loader(m_hearthPath);
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    bool opened = false, scrolled = false;
    QString shownDays;
    const int first = RunHost(hearth, [&](QWidget* window) {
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
    const int second = RunHost(hearth, [&](QWidget* window) {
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

// A settings file damaged since the last run is set aside, and the user
// reads so in the main window's notice bar as it opens; the run goes on with
// defaults.
TEST_F(SetwrightPluginTest, ADamagedSettingsFileIsToldAtStart) {
    QPluginLoader loader(m_hearthPath);
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();
    const QByteArray damaged = "[Normal]\nLogSaveDays=45\nInitialPage=4";
    PageTest::WriteFile(QSystem::ConfigFilePath(), damaged);

    QString notice, shownDays;
    const int code = RunHost(hearth, [&](QWidget* window) {
        auto* strip = window->findChild<QLabel*>("NoticeText");
        WaitFor([&] { return strip && strip->text().contains("System.ini"); });
        notice = strip ? strip->text() : QString();
        if (QDialog* dlg = SettingsDialog(window)) shownDays = dlg->findChild<QLineEdit*>("lineEdit")->text();
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(
        notice,
        "System.ini could not be read (it ends in the middle of a line). It is kept as System.ini.bad. The "
        "default settings are in use.");
    EXPECT_EQ(shownDays, "30");
    EXPECT_EQ(PageTest::ReadFile(QSystem::ConfigFilePath() + ".bad"), damaged);
    loader.unload();
}

// The shown path editor of a page, its line edit and its browse button.
struct ShownEditor {
    // The editor itself, or the one of the editors below scope not hidden.
    explicit ShownEditor(QWidget* scope) {
        if (!scope) return;
        QList<QWidget*> editors = scope->findChildren<QWidget*>("QSystemFileEditor");
        if (editors.isEmpty()) editors << scope;
        for (QWidget* editor : editors) {
            if (editor->isHidden()) continue;
            edit = editor->findChild<QLineEdit*>("edtPath");
            browse = editor->findChild<QToolButton*>("btnDir");
            return;
        }
    }
    QLineEdit* edit = nullptr;
    QToolButton* browse = nullptr;
};

QWidget* Named(QWidget* scope, const char* name) { return scope->findChild<QWidget*>(QLatin1String(name)); }

QAction* SettingsAction(QWidget* window) {
    for (QAction* action : window->findChildren<QAction*>())
        if (action->text() == QLatin1String("System Config")) return action;
    return nullptr;
}

// The event sound by keys, from the main window's menu as a person opens
// System Config (Alt+S, Enter: the keyboard on the first section's first
// control): Shift+Tab reaches the section buttons on the left, read as the
// push buttons they are, "Event Config" the third; Space there puts the
// keyboard where the section's job starts, the event's type; Tab to Browse,
// Space, the file chosen (Enter), Enter (Apply): a dozen keys, the sound
// saved.
TEST_F(SetwrightPluginTest, TheEventSoundIsChosenAndSavedInADozenKeysFromTheMenu) {
    namespace Keys = kbqttest::Keys;
    QPluginLoader loader(m_hearthPath);
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();
    const QString sound = m_folder.File("Sound/chime.wav");
    PageTest::WriteFile(sound, "RIFF");

    int keys = 0, toButton = -1;
    QString read, landed, said;
    RunHost(hearth, [&](QWidget* window) {
        const auto press = [&keys](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            Keys::Press(key, modifiers);
            ++keys;
        };
        QDialog* dlg = SettingsDialog(window);
        auto* bar = qobject_cast<QMainWindow*>(window)->menuBar();
        if (!dlg || !Keys::Trigger(bar, "Settings", "System Config") ||
            !WaitFor([dlg] { return dlg->isVisible(); })) {
            ADD_FAILURE() << "System Config not opened by keys";
            window->close();
            return;
        }
        keys += 2;  // Alt+S, Enter
        auto* button = dlg->findChild<QPushButton*>("btnEvent");
        for (int i = 0; i < 40 && QApplication::focusWidget() != button; ++i)
            press(Qt::Key_Tab, Qt::ShiftModifier);
        toButton = keys - 2;
        if (QApplication::focusWidget() != button) {
            window->close();
            return;
        }
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(button);
        read = QStringLiteral("%1 %2").arg(reader->text(QAccessible::Name)).arg(reader->role());
        press(Qt::Key_Space);
        landed = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        ShownEditor wav(Named(dlg, "QSystemEventCfg"));
        for (int i = 0; i < 20 && wav.browse && QApplication::focusWidget() != wav.browse; ++i)
            press(Qt::Key_Tab);
        if (!wav.browse || QApplication::focusWidget() != wav.browse) {
            ADD_FAILURE() << "Browse not reached by Tab";
            window->close();
            return;
        }
        PageTest::AnswerNextFileDialog(sound);
        press(Qt::Key_Space);
        ++keys;  // Enter in the file dialog, the name typed
        // The file dialog gone, the window manager gives the main window the
        // keyboard back (the offscreen platform has none).
        Keys::Activate(window);
        press(Qt::Key_Return);
        auto* strip = window->findChild<QLabel*>("NotificationStrip");
        PageTest::WaitFor([strip] { return !strip->text().isEmpty(); });
        said = strip->text();
        // The file's stored form differs from the path picked: leaving asks.
        KBGUI::Testing::QueueMessageBoxAnswers({1024});
        window->close();
    });
    PageTest::BoxTexts();
    loader.unload();
    EXPECT_EQ(toButton, 3) << "Shift+Tabs from where System Config opens to its \"Event Config\" button";
    EXPECT_EQ(read.toStdString(), QStringLiteral("Event Config %1").arg(QAccessible::Button).toStdString())
        << "read as a push button";
    EXPECT_EQ(landed.toStdString(), "comboEventClass");
    EXPECT_EQ(said.toStdString(), "System config is saved successfully.");
    EXPECT_LE(keys, 12);
    QSettings ini(QSystem::ConfigFilePath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Alarm/Sound0").toString(), "chime.wav");
}

// A sound and a folder changed and applied, a manual backup written into
// the backup folder, and a restore that ends the run with the restart code;
// the next start applies it, and the Home tile opens the alarm centre.
TEST_F(SetwrightPluginTest, SoundFolderBackupRestoreAndTheHomeTile) {
    QPluginLoader loader(m_hearthPath);
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();
    ASSERT_TRUE(QDir().mkpath(QGetUserConfDirPath() + "/Organization"));
    const QString sound = m_folder.File("Sound/alarm.wav");
    PageTest::WriteFile(sound, "RIFF");
    const QString pictures = m_folder.File("Pictures");
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QString backup = QGetUserDataDirPath() + "Backup/e2e.dedata";

    QStringList notices;
    const int first = RunHost(hearth, [&](QWidget* window) {
        QDialog* dlg = SettingsDialog(window);
        QAction* open = SettingsAction(window);
        if (!dlg || !open) {
            ADD_FAILURE() << "no settings dialog";
            window->close();
            return;
        }
        open->trigger();
        ShownEditor wav(Named(dlg, "QSystemEventCfg"));
        ShownEditor pic(Named(dlg, "filePic"));
        if (!wav.browse || !pic.browse) {
            ADD_FAILURE() << "no path editors";
            window->close();
            return;
        }
        PageTest::AnswerNextFileDialog(sound);
        wav.browse->click();
        PageTest::AnswerNextFileDialog(pictures);
        pic.browse->click();
        // The main window shows the notices in its strip.
        auto* strip = window->findChild<QLabel*>("NotificationStrip");
        const auto shown = [strip, &notices](const char* text) {
            if (PageTest::WaitFor([strip, text] { return strip->text() == QLatin1String(text); }))
                notices << text;
        };
        QTest::mouseClick(dlg->findChild<QPushButton*>("btnApply"), Qt::LeftButton);
        shown("System config is saved successfully.");
        PageTest::AnswerNextFileDialog(backup);
        dlg->findChild<QPushButton*>("btnManualBackup")->click();
        shown("Data backup succeeded.");

        KBGUI::Testing::QueueMessageBoxAnswers({1024});
        PageTest::AnswerNextFileDialog(backup);
        dlg->findChild<QPushButton*>("btnRestore_2")->click();
    });
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(notices.contains("System config is saved successfully."));
    EXPECT_TRUE(notices.contains("Data backup succeeded."));
    EXPECT_EQ(PageTest::BoxTexts(), QStringList{"Import need to restart software. Are you sure to go on?"});
    QSettings ini(QSystem::ConfigFilePath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Alarm/Sound0").toString(), "alarm.wav");
    EXPECT_EQ(ini.value("File/Setting12").toString(), pictures);
    EXPECT_TRUE(PageTest::ReadFile(backup).startsWith("WDXBAK1"));
    const QString staged = QGetUserDataDirPath() + "ImportWait/ImportPlatConfig.dedata";
    EXPECT_TRUE(QFile::exists(staged));

    // The backup was taken after the apply: the restore keeps the new sound.
    ini.setValue("Alarm/Sound0", "changed.wav");
    ini.sync();
    QString tab;
    const int second = RunHost(hearth, [&](QWidget* window) {
        auto* contain = window->findChild<QTabWidget*>("QContainManager");
        QWidget* home = contain ? Named(contain, "Alertplug") : nullptr;
        QPushButton* tile = nullptr;
        if (home)
            for (QPushButton* b : home->findChildren<QPushButton*>("ModuleTile"))
                if (b->text() == QLatin1String("Alarm Center")) tile = b;
        if (tile) {
            EXPECT_EQ(contain->currentWidget(), home);
            QTest::mouseClick(tile, Qt::LeftButton);
            PageTest::WaitFor([&] { return contain->currentWidget() != home; });
            tab = contain->currentWidget()->objectName();
        }
        window->close();
    });
    EXPECT_EQ(second, 0);
    EXPECT_EQ(tab, "QAlarmEventMainWnd");
    EXPECT_FALSE(QFile::exists(staged));
    EXPECT_EQ(QSettings(QSystem::ConfigFilePath(), QSettings::IniFormat).value("Alarm/Sound0").toString(),
              "alarm.wav");
    loader.unload();
}

// "Resume Last Page": a run that ends in the settings dialog starts the next
// one there; "Home" starts on the first tab.
TEST_F(SetwrightPluginTest, InitialPageResumesTheLastModule) {
    QPluginLoader loader(m_hearthPath);
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();
    QSystem* store = QSystem::GetInstance();
    store->m_nInitialPage = 4;
    ASSERT_TRUE(store->WriteNorConfig());

    const int first = RunHost(hearth, [](QWidget* window) {
        if (QAction* open = SettingsAction(window)) open->trigger();
        window->close();
    });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(
        QSettings(QGetUserConfDirPath() + "/Hearth.ini", QSettings::IniFormat).value("Resume/Module").toInt(),
        22);

    bool reopened = false;
    RunHost(hearth, [&reopened](QWidget* window) {
        QDialog* dlg = SettingsDialog(window);
        reopened = dlg && dlg->isVisible();
        // Back to the tabs: the settings dialog was not the last page.
        if (dlg) dlg->close();
        window->close();
    });
    EXPECT_TRUE(reopened);

    store->m_nInitialPage = 0;
    ASSERT_TRUE(store->WriteNorConfig());
    bool home = false;
    RunHost(hearth, [&home](QWidget* window) {
        QDialog* dlg = SettingsDialog(window);
        auto* contain = window->findChild<QTabWidget*>("QContainManager");
        home = dlg && !dlg->isVisible() && contain && contain->currentWidget() &&
               contain->currentWidget()->objectName() == QLatin1String("Alertplug");
        window->close();
    });
    EXPECT_TRUE(home);
    loader.unload();
}

}  // namespace
