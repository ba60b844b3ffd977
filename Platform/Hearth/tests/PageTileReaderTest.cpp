// The home page's tiles with a screen reader listening to the keys, as Orca
// does (Qt's bridge holds each key for the reader, then posts it on): a tile
// pressed by Space or Enter opens its page with the keyboard on the page's
// first control, its focus shown, and the reader is told of that control
// and of nothing between (not the tab bar under the tab that is going); a
// click opens the page as it always has. The page is named, by its tab, as
// the keyboard enters it, by a tile or from the tab bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include "Groundwork/ModulePluginManager.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "kbqttest/AccessWalk.h"
#include "kbqttest/GuiMain.h"
#include "kbqttest/HostRun.h"
#include "kbqttest/ReaderWords.h"
#include "kbqttest/VirtualDisplay.h"

namespace {

// A module's page (a plain widget or a frame, as the modules' pages are): a
// field first, a button after it.
QLineEdit* AddPage(QSingleMainDlg& window, eModuleIndex module, const QString& tab, const QString& field,
                   QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* edit = new QLineEdit(page);
    edit->setAccessibleName(field);
    layout->addWidget(edit);
    layout->addWidget(new QPushButton(QStringLiteral("Search"), page));
    window.GetContainManager()->AddModulePage(module, page, tab, QIcon());
    return edit;
}

class PageTileReader : public ::testing::Test {
protected:
    void SetUp() override {
        m_panel = new ModulePluginManager(MODULE_INDEX_SOLUTIONPANEL);
        m_panel->InsertBackMdlIndex(MODULE_INDEX_ALARMCENTER);
        m_panel->InsertBackMdlIndex(MODULE_INDEX_ALARMCONFIG);
        m_window.GetContainManager()->AddModulePage(MODULE_INDEX_SOLUTIONPANEL, m_panel, "Hubwise Solution",
                                                    QIcon());
        m_fields = {
            AddPage(m_window, MODULE_INDEX_ALARMCENTER, "AlarmCenter-MODULE", "Alarm keyword", new QWidget),
            AddPage(m_window, MODULE_INDEX_ALARMCONFIG, "Event Config", "Search", new QFrame)};
        m_tiles = m_panel->findChildren<QPushButton*>("ModuleTile");
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        QApplication::setActiveWindow(&m_window);
        ASSERT_EQ(m_tiles.size(), 2);
    }
    // The home page on show, the keyboard on the tile, as Tab leaves it.
    void OnTile(int tile) {
        m_window.GetContainManager()->setCurrentWidget(m_panel);
        QApplication::setActiveWindow(&m_window);
        m_tiles[tile]->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(kbqttest::WaitFor([&] { return m_tiles[tile]->hasFocus(); }, 5000));
    }

    QSingleMainDlg m_window{"Wardex-Lite"};
    ModulePluginManager* m_panel = nullptr;
    QList<QPushButton*> m_tiles;
    QList<QLineEdit*> m_fields;
};

TEST_F(PageTileReader, ATilePressedByKeysPutsTheKeyboardInItsPageAndTheReaderIsToldOnlyThat) {
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start(true));
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        for (int tile = 0; tile < 2; ++tile) {
            const std::string what =
                m_tiles[tile]->text().toStdString() + (key == Qt::Key_Space ? ", Space" : ", Enter");
            SCOPED_TRACE(what);
            OnTile(tile);
            reader.WaitFor(QRegularExpression("focused\\|1\\|push button\\|" + m_tiles[tile]->text()), 5000);
            reader.Take();
            QTest::keyClick(m_tiles[tile], key);
            QLineEdit* field = m_fields[tile];
            EXPECT_TRUE(kbqttest::WaitFor([field] { return field->hasFocus(); }, 10000))
                << "the keyboard is on "
                << kbqttest::Access::ControlName(QApplication::focusWidget()).toStdString();
            EXPECT_TRUE(field->isVisible()) << "its page on show";
            EXPECT_TRUE(kbqttest::Access::ShowsItsFocusNow(field));
            QStringList told;
            EXPECT_TRUE(reader.WaitFor(QRegularExpression("^object:state-changed:focused\\|1\\|text\\|" +
                                                          field->accessibleName() + "\\|"),
                                       15000, &told))
                << told.join('\n').toStdString();
            // Nothing else is said to have the keyboard on the way (the tile
            // itself, which had it, aside).
            for (const QString& line : told) {
                if (!line.startsWith("object:state-changed:focused|1|")) continue;
                EXPECT_TRUE(line.contains("|" + m_tiles[tile]->text() + "|") ||
                            line.contains("|" + field->accessibleName() + "|"))
                    << line.toStdString();
            }
        }
    }
}

// The containers a reader names before a focus (the listener's "context"
// line after the focus's): the line that follows the focus on the control
// named field.
QString ContextOf(const QStringList& told, const QString& field) {
    bool focused = false;
    for (const QString& line : told) {
        if (line.startsWith("object:state-changed:focused|1|"))
            focused = line.contains("|" + field + "|");
        else if (focused && line.startsWith("context|"))
            return line.mid(int(qstrlen("context|")));
    }
    return QStringLiteral("(none)");
}

// The keyboard entering a page, by a tile or from the tab bar, is told the
// page's name (its tab's) as Orca tells a named page of a desktop program:
// as a page tab holding the focus; Tab inside the page is not.
TEST_F(PageTileReader, ThePageIsNamedAsTheKeyboardEntersItAndNotAgainInside) {
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start(false, false, true));
    QTabBar* tabBar = m_window.GetContainManager()->tabBar();
    for (int tile = 0; tile < 2; ++tile) {
        QLineEdit* field = m_fields[tile];
        const QString page = m_window.GetContainManager()->tabText(tile + 1);
        const QRegularExpression focusedField("^object:state-changed:focused\\|1\\|text\\|" +
                                              field->accessibleName() + "\\|");
        const QString named = "page tab:" + page;
        for (const char* way : {"tile", "tab bar"}) {
            SCOPED_TRACE(page.toStdString() + ", by " + way);
            if (QString(way) == "tile") {
                OnTile(tile);
                reader.WaitFor(QRegularExpression("focused\\|1\\|push button\\|" + m_tiles[tile]->text()),
                               5000);
                reader.Take();
                QTest::keyClick(m_tiles[tile], Qt::Key_Space);
            } else {
                m_window.GetContainManager()->setCurrentIndex(tile + 1);
                tabBar->setFocus(Qt::TabFocusReason);
                ASSERT_TRUE(kbqttest::WaitFor([&] { return tabBar->hasFocus(); }, 5000));
                reader.WaitFor(QRegularExpression("focused\\|1\\|page tab list\\|"), 5000);
                reader.Take();
                QTest::keyClick(tabBar, Qt::Key_Tab);
            }
            ASSERT_TRUE(kbqttest::WaitFor([field] { return field->hasFocus(); }, 10000));
            QStringList told;
            EXPECT_TRUE(reader.WaitFor(focusedField, 15000, &told) &&
                        reader.WaitFor(QRegularExpression("^context\\|"), 15000, &told) &&
                        ContextOf(told, field->accessibleName()).split('|').contains(named))
                << told.join('\n').toStdString();
            // Tab to the page's next control: the page is not named again.
            QTest::keyClick(field, Qt::Key_Tab);
            told.clear();
            EXPECT_TRUE(reader.WaitFor(QRegularExpression("^context\\|"), 15000, &told))
                << told.join('\n').toStdString();
            EXPECT_FALSE(told.join('\n').contains(named)) << told.join('\n').toStdString();
        }
    }
}

// A click opens the page as before: the page on show, the keyboard where Qt
// puts it when the page it was in goes (the new page's first control).
TEST_F(PageTileReader, AClickOpensThePageAsBefore) {
    for (int tile = 0; tile < 2; ++tile) {
        SCOPED_TRACE(m_tiles[tile]->text().toStdString());
        OnTile(tile);
        QTest::mouseClick(m_tiles[tile], Qt::LeftButton);
        QLineEdit* field = m_fields[tile];
        EXPECT_TRUE(kbqttest::WaitFor([field] { return field->isVisible() && field->hasFocus(); }, 10000));
        EXPECT_EQ(QApplication::focusWidget(), field);
    }
}

const kbqttest::AddMainHooks readerBus(
    {[] { return kbqttest::StartVirtualDisplay() && kbqttest::StartReaderBus(); }, nullptr, nullptr});

}  // namespace
