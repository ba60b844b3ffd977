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

#include "KBPluginAPI/KBPluginAPI.h"
#include "kbqttest/AccessWalk.h"

namespace {

// The path is relative, so the test has to run from the directory that holds both Skin and
// Solutions. A sheet that cannot be opened comes back empty, and the assertion on it stops the
// test before an unstyled window could pass for a skin.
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
        // The layout makes the panel a child of this round's window, which is what puts it under
        // the window's sheet.
        layout->addWidget(panel);
        window.resize(800, 200);
        window.show();
        using kbqttest::Access::Fault;
        const kbqttest::Access::Report report =
            kbqttest::Access::Walk().Page(skin + " | solution-centre tile", &window);
        EXPECT_EQ(report.shown, 2);  // the alarm centre and the alarm-scheme configuration
        EXPECT_EQ(report.Of(Fault::NoName).join(", ").toStdString(), "");
        EXPECT_EQ(report.Of(Fault::NoFocusSign).join(", ").toStdString(), "");
        std::cout << report.Row().toStdString() << std::endl;
        // The window dies at the end of the round and would take its children with it. Without
        // this the panel would be gone before the second skin.
        panel->setParent(nullptr);
    }
    // UninitUI still works on the panel, so it comes before the two deletes.
    api->UninitUI();
    delete panel.data();
    delete loader.instance();
}

}  // namespace
