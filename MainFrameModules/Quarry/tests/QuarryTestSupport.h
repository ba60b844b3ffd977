// Shared set-up of the log-search page tests: a fresh application folder,
// the plug-in's theApp filled with the platform's services of the fixture
// site, a bounded wait, and the sqlite3 tool.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QAbstractItemView>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <functional>
#include <memory>

#include "WDXMoudleManager.h"
#include "DCM/RecordAccess.h"
#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork/ClientLogSearchComponent.h"
#include "Groundwork/QSystem.h"
#include "KBGui/Testing.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/Testing.h"
#include "QLogSearchCtrl/QDevNameComboBox.h"
#include "QLogSearchCtrl/QLogSearchMainDlg.h"
#include "QuarryServices.h"
#include "kbqttest/TestAppFolder.h"

// Readable failures: gtest prints QStrings through this.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace QuarryTest {

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    bool ok = done();
    for (int waited = 0; !ok && waited < timeoutMs; waited += 5) {
        QTest::qWait(5);
        ok = done();
    }
    return ok;
}

// Runs statements through the sqlite3 tool on the database file.
inline bool Sqlite(const QString& database, const QString& statements) {
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {database});
    if (!tool.waitForStarted(10000)) return false;
    tool.write(statements.toUtf8());
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60000)) return false;
    const QByteArray errors = tool.readAllStandardError();
    if (!errors.isEmpty()) ADD_FAILURE() << errors.constData();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// A click on the check box of a row of the alarm log's device filter, as a
// user clicks it: in the filter's popup (opened first when it is closed),
// at the row as the popup's list shows it, scrolled to.
inline void ClickDeviceRow(QDevNameComboBox* devices, int row) {
    QAbstractItemView* list = devices->view();
    if (!list->isVisible()) devices->showPopup();
    list->scrollTo(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      devices->RowCheckBoxRect(row).center());
}

// Every row of the device filter unticked as a user unticks them, in the
// open popup: through "All", which a first click may tick.
inline void UntickEveryDeviceRow(QDevNameComboBox* devices) {
    ClickDeviceRow(devices, 0);
    if (devices->IsRowChecked(0)) ClickDeviceRow(devices, 0);
}

// Only the device of that row of the alarm log's device filter, ticked as a
// user ticks it: in the filter's popup, which then closes.
inline void ChooseOnlyDevice(QDevNameComboBox* devices, int row) {
    devices->showPopup();
    UntickEveryDeviceRow(devices);
    ClickDeviceRow(devices, row);
    devices->hidePopup();
}

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(qgetenv("WDX_SIM_SITE").toStdString()));
        QSystem::GetInstance()->m_nLogSaveDays = 30;
        FillTheApp();
        KBGUI::Testing::TakeMessageBoxes();
        KBGUI::Testing::TakeNotifications();
    }
    void TearDown() override {
        m_dialog.reset();
        EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
    }

    QLogSearchMainDlg& Dialog() {
        if (!m_dialog) {
            m_dialog = std::make_unique<QLogSearchMainDlg>(nullptr);
            m_dialog->resize(1200, 800);
        }
        return *m_dialog;
    }

    // Texts of the text notifications raised since the last call.
    static QStringList Notifications() {
        QCoreApplication::processEvents();
        QStringList texts;
        for (const auto& n : KBGUI::Testing::TakeNotifications()) texts << n.text;
        return texts;
    }

    TestAppFolder m_folder;
    std::unique_ptr<QLogSearchMainDlg> m_dialog;
};

// What an exported file holds, as the reader script beside the tests finds
// it (mode "xml", "count", …), read with Debian's python3, which has openpyxl.
inline QJsonObject ReadExport(const char* mode, const QString& file) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(KB_QUARRY_TESTS_DIR "/export_read.py"), QLatin1String(mode), file});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().constData();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

}  // namespace QuarryTest
