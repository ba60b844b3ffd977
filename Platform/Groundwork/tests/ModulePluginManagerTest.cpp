// The solution-centre panel and the text-fitting helper.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "Groundwork/ModulePluginManager.h"
#include "Groundwork/QCommon.h"
#include "KBPluginAPI/ModuleMessageEvent.h"

namespace {

// Drives a panel of module tiles with simulated clicks and keys, and checks the messages that
// reach its parent window. The window copies three numbers out of each module message into
// parallel lists, so entries at the same index belong to one message, and hands other events on to
// QWidget. The text helper's tests take their widths from the application font's own metrics, so
// they hold whatever font is installed.
class Window : public QWidget {
public:
    QList<qint64> codes, args, byKeys;
    bool event(QEvent* e) override {
        if (e->type() == ModuleMessageEvent::EventType) {
            auto* m = static_cast<ModuleMessageEvent*>(e);
            codes.append(m->code);
            args.append(m->arg1);
            byKeys.append(m->arg2);
            return true;
        }
        return QWidget::event(e);
    }
};

}  // namespace

// A click on a tile asks the window to open its module; Space and Enter on a
// tile do too, and tell the window the keyboard pressed it (it then puts the
// keyboard in the page); a click after them is a click again.
TEST(ModulePluginManager, ATileAsksTheWindowToOpenTheModuleAndSaysWhetherKeysPressedIt) {
    Window window;
    auto* panel = new ModulePluginManager(MODULE_INDEX_SOLUTIONPANEL);
    // The parent takes ownership here: the window on the stack deletes the panel with itself.
    panel->setParent(&window);
    panel->InsertBackMdlIndex(MODULE_INDEX_ALARMCENTER);
    panel->InsertBackMdlIndex(MODULE_INDEX_ALARMCONFIG);
    panel->InsertBackMdlIndex(MODULE_INDEX_ALARMCONFIG);  // once only
    EXPECT_EQ(panel->ModuleIndexes(),
              (QList<eModuleIndex>{MODULE_INDEX_ALARMCENTER, MODULE_INDEX_ALARMCONFIG}));
    const auto tiles = panel->findChildren<QPushButton*>();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[1]->text(), "Event Config");
    QTest::mouseClick(tiles[1], Qt::LeftButton);
    // No event loop runs in a test, so posted messages have to be delivered by hand before the
    // lists are checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.codes, (QList<qint64>{200}));
    EXPECT_EQ(window.args, (QList<qint64>{18}));
    EXPECT_EQ(window.byKeys, (QList<qint64>{0}));

    QTest::keyClick(tiles[0], Qt::Key_Space);
    QTest::keyClick(tiles[1], Qt::Key_Return);
    QTest::keyClick(tiles[0], Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(tiles[0], Qt::Key_Return, Qt::ControlModifier);  // not a press of the tile
    QTest::mouseClick(tiles[1], Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.codes, (QList<qint64>{200, 200, 200, 200, 200}));
    // The lists keep the first click's entry, so five entries are that one, three key presses and
    // the last click. The second tile sends 18 and the first 14; Return with Control adds nothing.
    EXPECT_EQ(window.args, (QList<qint64>{18, 14, 18, 14, 18}));
    const qint64 keys = ModulePluginManager::OpenedByKeys;
    EXPECT_EQ(window.byKeys, (QList<qint64>{0, keys, keys, keys, 0}));
}

TEST(QCommon, GetSuitableTextCutsOnlyWhatDoesNotFit) {
    QFontMetrics fm(QApplication::font());
    QString out;
    EXPECT_FALSE(QCommon::GetSuitableText(fm, 1000, "short", out));
    EXPECT_EQ(out, "short");
    const QString longText(200, QLatin1Char('W'));
    EXPECT_TRUE(QCommon::GetSuitableText(fm, 50, longText, out));
    EXPECT_NE(out, longText);
    EXPECT_LE(fm.horizontalAdvance(out), 50);
}

TEST(QCommon, BreakInTwoBreaksAtTheBlankNearestTheMiddle) {
    // "Auto Open Video" has 15 characters and blanks at 4 and 9; 9 lies nearer the middle, so the
    // break goes there. Text without a blank comes back unchanged.
    const struct {
        const char* text;
        const char* broken;
    } cases[] = {
        {"Auto Open Video", "Auto Open\nVideo"},
        {"Import Language Package", "Import Language\nPackage"},
        {"Window ID", "Window\nID"},
        {"Operation", "Operation"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(QCommon::BreakInTwo(c.text), c.broken) << c.text;
}

TEST(QCommon, TextWidthIsThatOfTheWidestLine) {
    QFontMetrics fm(QApplication::font());
    EXPECT_EQ(QCommon::TextWidth(fm, ""), 0);
    EXPECT_EQ(QCommon::TextWidth(fm, "Operation"), fm.horizontalAdvance("Operation"));
    EXPECT_EQ(QCommon::TextWidth(fm, "Import Language\nPackage"), fm.horizontalAdvance("Import Language"));
    // Here the second line is the wider one, in the row above the first.
    EXPECT_EQ(QCommon::TextWidth(fm, "Window\nChannel Name"), fm.horizontalAdvance("Channel Name"));
}
