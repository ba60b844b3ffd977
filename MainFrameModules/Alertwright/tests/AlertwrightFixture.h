// What the alarm-scheme page tests share: a temporary application folder
// with the skin tree over the fixture site, a host that lends the site's
// device manager, a peer that reaches into the editor, and bounded waits
// that keep the event loop turning.
#pragma once

#include <gtest/gtest.h>

#include <KBPluginAPI/KBPluginAPI.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardItem>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>

#include "AlarmConfig/AlarmSchemeEditor/QAlarmCopyToPopup/QAlarmCopyToPopup.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmListItem.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmListItemView.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmSchemeEditor.h"
#include "CInterfaceSetManager.h"
#include "FakeHost.h"
#include "WDXMoudleManager.h"
#include "Groundwork/AlarmRecords.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/QVideoWindow.h"
#include "Groundwork/Testing.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBSkin.h"
#include "KBGui/KBSwitchButton.h"
#include "KBGui/Testing.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/ACSGroupTreeModel.h"
#include "KWDXModel/GroupTreeModel.h"
#include "kbqttest/TestAppFolder.h"
#include "kbtest/QtWait.h"

namespace AlertwrightTesting {

using Alertwright::QAlarmSchemeEditor;

inline AlarmTypeInfo Key(const QString& sourceId, int type) {
    AlarmTypeInfo key;
    key.sourceId = sourceId;
    key.alarmType = type;
    return key;
}

// The editor's inner state, for the tests only.
struct EditorPeer {
    explicit EditorPeer(QAlarmSchemeEditor& e) : editor(e) {}
    QAlarmSchemeEditor& editor;

    AlarmTypeInfo& Cur() { return editor.m_curTypeInfo; }
    AlarmTypeInfo& AlarmIn() { return editor.m_alarmInTypeInfo; }
    QMap<AlarmTypeInfo, AlarmInfo>& Schemes() { return editor.m_mapAlarmInfo; }
    int Kind() const { return editor.m_nSourceKind; }
    KWDXComponent::GroupTreeCtrl* Tree() { return editor.m_pGroupTree; }
    KWDXModel::ACSGroupTreeModel* Model() { return editor.m_pGroupTreeModel; }
    QAlarmCopyToPopup* Popup() { return editor.m_pCopyToPopup; }
    QAlarmOutEditor* OutTab() { return editor.m_pOutEditor; }
    QAlarmDoorEditor* DoorTab() { return editor.m_pDoorEditor; }
    QAlarmVideoEditor* VideoTab() { return editor.m_pVideoEditor; }
    void ChangeMode(int kind, int deviceType) { editor.ChangeMode(kind, deviceType); }
    void Select(const QString& sourceId, int kind, int64_t device, int channel) {
        editor.UpdateGroupTreeSelection(sourceId, kind, device, channel);
    }

    template <class T>
    T* Child(const char* name) {
        return editor.findChild<T*>(QString::fromLatin1(name));
    }
    QAbstractButton* Button(const char* name) { return Child<QAbstractButton>(name); }
    QAlarmListItemView* List(const char* name) { return Child<QAlarmListItemView>(name); }
    KBGUI::KBSwitchButton* Switch(const char* name) { return Child<KBGUI::KBSwitchButton>(name); }
    QTreeWidget* Inputs() { return Child<QTreeWidget>("treeAlarmIn"); }

    // Picks a node of the device tree as a click does.
    bool Pick(int nodeType, int64_t id) {
        QStandardItem* item = Model() ? Model()->GetItem(nodeType, id) : nullptr;
        if (item == nullptr) return false;
        Tree()->SelectItem(item);
        editor.OnGroupTreeFocusChanged();
        return true;
    }
    bool PickDevice(int64_t id) { return Pick(2, id); }
    bool PickUnit(int64_t id) { return Pick(3, id); }
    // Clicks the list item of a type.
    void ClickType(const char* list, int type) { List(list)->Item(type)->click(); }
    // The shown category buttons, in column order, by object name.
    QStringList ShownCategories() {
        QStringList names;
        for (const char* name : {"btnChnnel", "btnAlarmHost", "btnAlarmIn", "btnDevError", "btnAlarm",
                                 "btnAbnormal", "btnNormal"})
            if (!Button(name)->isHidden()) names << QString::fromLatin1(name);
        return names;
    }
    QString CheckedCategory() {
        QAbstractButton* checked = Button("btnChnnel")->group()->checkedButton();
        return checked != nullptr ? checked->objectName() : QString();
    }
    // The types a list shows, in list order.
    QList<int> ShownTypes(const char* list) {
        QList<int> types;
        for (QAlarmListItem* item : List(list)->findChildren<QAlarmListItem*>())
            if (!item->isHidden() && item->Data() >= 0) types << item->Data();
        return types;
    }
};

inline QString FixtureSite() {
    return QString::fromLocal8Bit(qgetenv("KB_SOURCE_DIR")) +
           QStringLiteral("/MainFrameModules/Alertwright/tests/data/site-schemes.json");
}

// Loads the fixture site with readers on its doors: (door id, client users
// holding rights to its readers; empty: every user).
inline bool LoadSiteWithReaders(const QString& path, const QMap<int64_t, QJsonArray>& readers) {
    QFile in(FixtureSite());
    if (!in.open(QIODevice::ReadOnly)) return false;
    QJsonObject site = QJsonDocument::fromJson(in.readAll()).object();
    QJsonArray devices = site.value("devices").toArray();
    for (auto device = devices.begin(); device != devices.end(); ++device) {
        QJsonObject d = device->toObject();
        QJsonArray units = d.value("units").toArray();
        for (auto unit = units.begin(); unit != units.end(); ++unit) {
            QJsonObject u = unit->toObject();
            const int64_t id = static_cast<int64_t>(u.value("id").toDouble());
            if (!readers.contains(id)) continue;
            u.insert("readers", QJsonObject{{"entry", "In"}, {"exit", "Out"}, {"users", readers.value(id)}});
            *unit = u;
        }
        d.insert("units", units);
        *device = d;
    }
    site.insert("devices", devices);
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(site).toJson()) > 0 && out.flush() &&
           KWDXLogic::Testing::LoadSite(path.toStdString());
}

// The door nodes the tree shows, in tree order.
inline QStringList ShownDoors(KWDXComponent::GroupTreeCtrl* tree) {
    QStringList doors;
    for (QStandardItem* item : tree->GetAllVisibleItem())
        if (item->data(KWDXModel::ROLE_UNIT_TYPE).toInt() == 6)
            doors << item->data(KWDXModel::ROLE_NODE_ID).toString();
    return doors;
}

// What python3's json module finds in the scheme file for one key: the
// Python expression of its scheme s, printed (a tuple's parts apart), or
// "missing".
inline std::string StoredValue(const QString& file, const QString& sourceId, int type,
                               const char* expression) {
    const char* script = R"PY(
import json, sys
schemes = json.load(open(sys.argv[1]))
hits = [s for s in schemes if s["key"]["sourceId"] == sys.argv[2] and s["key"]["alarmType"] == int(sys.argv[3])]
if not hits:
    print("missing")
else:
    s = hits[0]
    value = eval(sys.argv[4])
    print(*(value if isinstance(value, tuple) else (value,)))
)PY";
    QProcess python;
    python.start("python3", {"-c", script, file, sourceId, QString::number(type), expression});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return "python3 failed: " + python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed().toStdString();
}

// Turns the event loop until the condition holds or timeoutMs ran out; the
// condition's last answer.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    return kbtest::WaitTurningEventLoop(condition, timeoutMs);
}

// A host that lends the pages the fixture site's device manager (or not) and
// its window-split store.
class TestHost final : public UiFramework::Testing::FakeHost {
public:
    bool lendDevices = true;

private:
    void* Answer(int slot) const override {
        static Groundwork::CWndSplitInfo splits;
        if (slot == 10 && lendDevices) return KWDXLogic::GetDeviceManager();
        if (slot == 46) return &splits;
        return nullptr;
    }
};

// Each test runs in its own application folder over a freshly loaded
// fixture site, skin DustyBlue, with theApp filled from the test host.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        ASSERT_TRUE(m_folder.CopySkinTree());
        ASSERT_TRUE(QFile::exists(QStringLiteral("Skin/DustyBlue/Alertwright/QAlarmSchemeEditor.css")));
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(FixtureSite().toStdString()));
        QSystem::GetInstance()->LoadConfing();
        KBGUI::SetSkinVersion(QStringLiteral("DustyBlue"));
        KBGUI::Testing::SetHeadless(true);
        KBGUI::Testing::TakeNotifications();
        Bind(true);
    }
    void TearDown() override {
        m_editor.reset();
        Alertwright::CInterfaceSetManager empty;
        empty.GetMoudleManager(theApp);
        Groundwork::Testing::SetCatalogue({});
        EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
    }
    void Bind(bool lendDevices) {
        m_host.lendDevices = lendDevices;
        m_registry = std::make_unique<Alertwright::CInterfaceSetManager>();
        m_registry->AddAbstractLarder(&m_host);
        m_registry->GetMoudleManager(theApp);
    }
    QAlarmSchemeEditor& Editor() {
        if (!m_editor) {
            m_editor = std::make_unique<QAlarmSchemeEditor>();
            m_editor->InitLogic(m_registry.get());
            m_editor->resize(1280, 820);
        }
        return *m_editor;
    }
    EditorPeer Peer() { return EditorPeer(Editor()); }
    QString SchemeFile() const { return m_folder.File("Conf/User/AlarmScheme.json"); }

    TestAppFolder m_folder;
    TestHost m_host;
    std::unique_ptr<Alertwright::CInterfaceSetManager> m_registry;
    std::unique_ptr<QAlarmSchemeEditor> m_editor;
};

}  // namespace AlertwrightTesting
