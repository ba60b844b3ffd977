// What the alarm-centre page tests share: a temporary application folder with
// the skin tree, bounded waits that keep the event loop turning, and event
// builders.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <functional>
#include <string>

#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmRecords.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBSkin.h"
#include "KWDXLogic/Testing.h"
#include "kbqttest/TestAppFolder.h"
#include "kbtest/QtWait.h"

namespace AlertdeckTest {

// Noon of the day the cases' alarms are stamped around.
inline const QDateTime kNoon(QDate(2026, 6, 1), QTime(12, 0, 0));
// The degree sign of the temperature texts.
inline const QString kDegree = QString(QChar(0x00B0));

// The alarm store of the running client.
inline AlarmEventDBManager* Store() { return AlarmEventManager::Instance()->dbManager; }

// Copies the application folder's skin tree (the build's) into the current folder.
inline bool CopySkinTree() {
    const QString from = QString::fromLocal8Bit(qgetenv("KB_APP_DIR")) + QStringLiteral("/Skin");
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QStringLiteral("Skin/") + QDir(from).relativeFilePath(source);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target)) return false;
    }
    return QFile::exists(QStringLiteral("Skin/DustyBlue/Alertdeck/default_ivsPic.png"));
}

// The device manager stand-in's test site, from the source tree.
inline std::string SiteFixturePath() {
    return std::string(std::getenv("KB_SOURCE_DIR")) + "/Platform/Keystone/tests/data/site-fixture.json";
}

// The test site with its devices changed, written to the file (in the
// current folder) and loaded in its place.
inline bool LoadChangedSite(const QString& file, const std::function<void(QJsonArray& devices)>& change) {
    QFile in(QString::fromStdString(SiteFixturePath()));
    if (!in.open(QIODevice::ReadOnly)) return false;
    QJsonObject site = QJsonDocument::fromJson(in.readAll()).object();
    QJsonArray devices = site.value(QStringLiteral("devices")).toArray();
    change(devices);
    site.insert(QStringLiteral("devices"), devices);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(site).toJson()) < 0) return false;
    out.close();
    return KWDXLogic::Testing::LoadSite(file.toStdString());
}

// Turns the event loop until the condition holds or timeoutMs ran out; the
// condition's last answer.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    return kbtest::WaitTurningEventLoop(condition, timeoutMs);
}

// An event as the alarm manager hands it on: stored, with its row id (each
// newer than the last, and past any a test's own store gives).
inline AlarmEvent Event(int type, int device, int channel, qint64 time, const QString& text = QString()) {
    static int lastEventId = 1000000;
    AlarmEvent e;
    e.eventId = ++lastEventId;
    e.typeInfo.alarmType = type;
    e.typeInfo.deviceId = device;
    e.typeInfo.channel = channel;
    e.typeInfo.sourceId = QStringLiteral("%1$1$0$%2").arg(device).arg(device * 1000 + channel + 1);
    e.cameraId = QStringLiteral("%1$1$0$%2").arg(device).arg(channel);
    e.eventState = 1;
    e.eventTime = time;
    SetAlarmObjectText(e, text);
    return e;
}

// Event, put in the store first, with the row id it got there: a handling
// the page stores must find its row.
inline AlarmEvent StoredEvent(int type, int device, int channel, qint64 time,
                              const QString& text = QString()) {
    AlarmEvent e = Event(type, device, channel, time, text);
    EXPECT_TRUE(AlarmEventManager::Instance()->dbManager->InsertAlarmEvent(e));
    return e;
}

// Each test runs in its own application folder with the skin tree, skin
// DustyBlue unless it says otherwise.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        ASSERT_TRUE(CopySkinTree());
        QSystem::GetInstance()->LoadConfing();
        KBGUI::SetSkinVersion(QStringLiteral("DustyBlue"));
    }
    TestAppFolder m_folder;
};

}  // namespace AlertdeckTest
