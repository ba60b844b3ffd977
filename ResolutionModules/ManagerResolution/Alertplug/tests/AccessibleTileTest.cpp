// The solution-centre tile as a keyboard or screen-reader user meets it in
// each skin: every tile named, and its keyboard focus shown under the skin's
// home-page sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <iostream>

#include "AccessWalk.h"
#include "KBPluginAPI/KBPluginAPI.h"

namespace {

QString SkinSheet(const QString& skin) {
    QFile file(QStringLiteral("Skin/%1/HomePage/HomePage.qss").arg(skin));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(AccessibleTileTest, TilesAreNamedAndShowTheirFocusInEverySkin) {
    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libAlertplug.so"));
    auto* api = qobject_cast<KBPluginAPI::IClientUIPluginAPI*>(loader.instance());
    ASSERT_NE(api, nullptr) << loader.errorString().toStdString();
    api->InitUI();
    KBPluginAPI::IAbstractWidget* widget = api->GetAbstractUI()->CreateAbstractWidget();
    QPointer<QWidget> panel = widget->GetWidget();
    ASSERT_FALSE(panel.isNull());
    for (const QString& skin : {QStringLiteral("DustyBlue"), QStringLiteral("White")}) {
        SCOPED_TRACE(skin.toStdString());
        const QString sheet = SkinSheet(skin);
        ASSERT_FALSE(sheet.isEmpty());
        QWidget window;
        window.setStyleSheet(sheet);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(panel);
        window.resize(800, 200);
        window.show();
        const UiFramework::Testing::AccessReport report = UiFramework::Testing::Walk(&window, {}, true);
        EXPECT_EQ(report.shown, 2);  // the alarm centre and the alarm-scheme configuration
        EXPECT_EQ(report.unnamed.join(", ").toStdString(), "");
        EXPECT_EQ(report.noFocusSign.join(", ").toStdString(), "");
        std::cout << UiFramework::Testing::ReportRow(skin + " | solution-centre tile", report).toStdString()
                  << std::endl;
        panel->setParent(nullptr);
    }
    api->UninitUI();
    delete panel.data();
    delete loader.instance();
}

}  // namespace
