// The solution-centre tile's widget: the panel is made once with the alarm
// centre and the alarm-scheme configuration, another module's widget joins
// it only while it exists, and an outside delete makes room for a new one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPluginLoader>
#include <QPointer>
#include <QPushButton>

#include "Groundwork/ModulePluginManager.h"
#include "KBPluginAPI/KBPluginAPI.h"

namespace {

using KBPluginAPI::IAbstractWidget;
using KBPluginAPI::IAbstractWidgetManager;
using KBPluginAPI::IClientUIPluginAPI;

// Another module's widget, as the host would hand it over.
class OtherModule : public IAbstractWidget {
public:
    std::string GetWidgetID() const override { return "Other"; }
    QWidget* GetWidget() const override { return nullptr; }
    // This is the text the added tile is expected to carry; GetWidget returns null, so the tile is
    // made from the description alone.
    QString GetPanelName() const override { return "Other Module"; }
    QIcon GetPanelIcon() const override { return {}; }
    QString GetPanelDetails() const override { return {}; }
    QString GetNormalImage() const override { return {}; }
    QString GetHoverImage() const override { return {}; }
    QString GetTabName() const override { return {}; }
    QIcon GetTabIcon() const override { return {}; }
    QString GetMenuName() const override { return {}; }
    QIcon GetMenuIcon() const override { return {}; }
    QVariant GetValue(int) const override { return {}; }
    bool OnMsg(int, const QVariant&, const QVariant&) override { return true; }
};

// Finds the tiles by object name at any depth below the panel, so a renamed tile would show up
// here as a missing text.
QStringList TileTexts(QWidget* panel) {
    QStringList texts;
    for (QPushButton* tile : panel->findChildren<QPushButton*>("ModuleTile")) texts << tile->text();
    return texts;
}

// Loads the built plug-in as the host would and creates one widget from it per test. The panel is
// not made here: each test decides when GetWidget is first called, and deletes the panel it got.
class AlarmPluginManagerWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_loader.setFileName(QDir::current().absoluteFilePath("Solutions/libAlertplug.so"));
        m_api = qobject_cast<IClientUIPluginAPI*>(m_loader.instance());
        ASSERT_NE(m_api, nullptr) << m_loader.errorString().toStdString();
        m_api->InitUI();
        m_widget = m_api->GetAbstractUI()->CreateAbstractWidget();
        // The same object is seen through a second interface: m_widget describes and shows the
        // panel, m_manager takes in other modules' widgets.
        m_manager = dynamic_cast<IAbstractWidgetManager*>(m_widget);
        ASSERT_NE(m_manager, nullptr);
    }
    // This runs even when an assertion in SetUp failed; the instance may then be null, which
    // delete accepts.
    void TearDown() override {
        // A fresh root for the next test.
        delete m_loader.instance();
    }

    QPluginLoader m_loader;
    IClientUIPluginAPI* m_api = nullptr;
    IAbstractWidget* m_widget = nullptr;
    IAbstractWidgetManager* m_manager = nullptr;
    OtherModule m_other;
};

TEST_F(AlarmPluginManagerWidgetTest, PanelIsMadeOnceWithTheAlarmModules) {
    EXPECT_EQ(m_widget->GetWidgetID(), "Alertplug");
    EXPECT_EQ(m_widget->GetPanelName(), "Hubwise Solution");
    EXPECT_EQ(m_widget->GetPanelDetails(), "Hubwise Solution details.");
    EXPECT_EQ(m_widget->GetNormalImage(), "./Skin/DustyBlue/HomePage/Hubwise.png");
    EXPECT_EQ(m_widget->GetHoverImage(), m_widget->GetNormalImage());
    EXPECT_FALSE(m_widget->GetValue(7).isValid());
    EXPECT_TRUE(m_widget->OnMsg(1, {}, {}));

    // Before the panel exists another module's widget goes nowhere.
    m_manager->AddAbstractWidget(&m_other);
    QPointer<QWidget> panel = m_widget->GetWidget();
    ASSERT_FALSE(panel.isNull());
    // A second call must give the same panel, not a new one with its own tiles.
    EXPECT_EQ(m_widget->GetWidget(), panel.data());
    auto* modules = qobject_cast<ModulePluginManager*>(panel.data());
    ASSERT_NE(modules, nullptr);
    EXPECT_EQ(modules->ModuleIndex(), MODULE_INDEX_SOLUTIONPANEL);
    EXPECT_EQ(modules->ModuleIndexes(),
              (QList<eModuleIndex>{MODULE_INDEX_ALARMCENTER, MODULE_INDEX_ALARMCONFIG}));
    EXPECT_EQ(TileTexts(panel), (QStringList{"Alarm Center", "Event Config"}));
    // Having no parent, the panel belongs to whoever asked for it, hence the delete at the end of
    // this test.
    EXPECT_EQ(panel->parent(), nullptr);

    m_manager->AddAbstractWidget(&m_other);
    EXPECT_EQ(TileTexts(panel), (QStringList{"Alarm Center", "Event Config", "Other Module"}));

    // The scaffold's UninitUI hands the clean-up to the panel, which lives on.
    m_api->UninitUI();
    // No event loop runs here, so deferred deletes are carried out by hand. Anything UninitUI had
    // passed to deleteLater, the panel included, would be gone by the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(panel.isNull());
    // The other module's tile has left while the panel's own two stay.
    EXPECT_EQ(TileTexts(panel), (QStringList{"Alarm Center", "Event Config"}));
    delete panel.data();
}

// The widget must notice that its panel was deleted from outside. A stale pointer would be
// returned by the second GetWidget call, where a new panel with both alarm modules is expected.
TEST_F(AlarmPluginManagerWidgetTest, PanelDeletedElsewhereIsMadeAgain) {
    QPointer<QWidget> first = m_widget->GetWidget();
    delete first.data();
    QWidget* second = m_widget->GetWidget();
    ASSERT_NE(second, nullptr);
    auto* modules = qobject_cast<ModulePluginManager*>(second);
    ASSERT_NE(modules, nullptr);
    EXPECT_EQ(modules->ModuleIndexes(),
              (QList<eModuleIndex>{MODULE_INDEX_ALARMCENTER, MODULE_INDEX_ALARMCONFIG}));
    m_api->UninitUI();
    delete second;
}

// UninitUI has to cope with a widget whose GetWidget was never called, and afterwards the plug-in
// no longer offers its abstract UI.
TEST_F(AlarmPluginManagerWidgetTest, UninitBeforeAnyPanelDoesNothing) {
    m_api->UninitUI();
    EXPECT_EQ(m_api->GetAbstractUI(), nullptr);
}

}  // namespace
