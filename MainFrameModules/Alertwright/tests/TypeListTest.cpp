// The type list of a category: selection, hiding, markers, the IVS sub-list
// and renaming a type.
#include <QLineEdit>
#include <QRegExpValidator>
#include <QSignalSpy>

#include "AlertwrightFixture.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/QCommon.h"

namespace AlertwrightTesting {
namespace {

// Drives a bare QAlarmListItemView, with no editor around it, through its own calls and simulated
// mouse and keyboard input. The tests fetch an item by alarm type and read its text, height,
// marker or tool tip; a signal spy records the announced selection where that matters. Rename() is
// the way into the name editor, a QLineEdit that is a child of the item, and a successful rename
// must also show in the name lookups outside the view. The view is a member of the fixture, so a
// test starts with an empty list.
class TypeListTest : public EditorTest {
protected:
    QAlarmListItemView view;
    // Item() answers null for a type the list lacks, so the type must have been added before this
    // is called.
    QLineEdit* Edit(int type) { return view.Item(type)->findChild<QLineEdit*>("edtAlarmName"); }
    // Renames the type as an operator does: double click, type, Return.
    void Rename(int type, const QString& name) {
        QTest::mouseDClick(view.Item(type), Qt::LeftButton);
        Edit(type)->setText(name);
        // A QLineEdit with a validator reports Return only while its text is acceptable, so a name
        // must pass the validator for the rename to be tried at all.
        QTest::keyClick(Edit(type), Qt::Key_Return);
    }
};

TEST_F(TypeListTest, TheFirstItemIsSelectedAndStaysSoAsOthersAreAdded) {
    view.AddItem("Motion Detection", 1);
    view.AddItem("Video Loss", 3);
    view.SetSubWndEnable(true);
    view.AddSubItem("Tripwire", 302);
    EXPECT_EQ(view.GetCurrentAlarmType(), 1);
    // Here the sub-window is not enabled and there is no main item, yet the sub-item still becomes
    // the current one.
    QAlarmListItemView subOnly;
    subOnly.AddSubItem("Tripwire", 302);
    EXPECT_EQ(subOnly.GetCurrentAlarmType(), 302);
}

// A name wider than the 200 px column goes on as many lines as it needs, the
// item as high as they are, beside the on-marker too; the tool tip holds the
// name and the list still goes by it.
TEST_F(TypeListTest, ALongNameIsWrappedWhole) {
    const QString name = "Card Swipe With Duress Code At The Main Entrance";
    view.setFixedWidth(200);
    view.AddItem(name, 1);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QAlarmListItem* item = view.Item(1);
    // The marker takes 36 px from the text, so switching it on must wrap the name anew. The item
    // is addressed by its full name although its text now holds line breaks.
    for (const bool on : {false, true}) {
        view.SetItemOn(name, on);
        EXPECT_EQ(item->IsOn(), on);
        const QStringList lines = item->text().split('\n');
        EXPECT_GE(lines.size(), 3) << item->text().toStdString();
        // This holds only if a line break stands in place of exactly one space and no word is
        // split or lost.
        EXPECT_EQ(lines.join(' '), name);
        for (const QString& line : lines)
            EXPECT_LE(item->fontMetrics().horizontalAdvance(line), item->width() - (on ? 36 : 0))
                << line.toStdString();
        EXPECT_GE(item->height(), lines.size() * item->fontMetrics().lineSpacing());
        EXPECT_EQ(item->toolTip(), name);
    }
    view.AddItem("Video Loss", 3);
    EXPECT_EQ(view.Item(3)->text(), "Video Loss");
    // A one-line item keeps the plain height of 24 px, even next to a wrapped one.
    EXPECT_EQ(view.Item(3)->height(), 24);
    QSignalSpy announced(&view, &QAlarmListItemView::SignalCurrentItemChanged);
    item->click();
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.first().at(0).toString(), name);
    // The name is already in the list, so no item is made for type 2.
    view.AddItem(name, 2);
    EXPECT_EQ(view.Item(2), nullptr);
}

// RemoveItem() hides an item and keeps it, which is why Item() still finds it afterwards.
TEST_F(TypeListTest, RemovingTheSelectedItemMovesTheSelectionToTheFirst) {
    view.AddItem("Motion Detection", 1);
    view.AddItem("Video Loss", 3);
    view.AddItem("Video Tampering", 4);
    QSignalSpy announced(&view, &QAlarmListItemView::SignalCurrentItemChanged);
    view.Item(4)->click();
    view.RemoveItem(4);
    EXPECT_TRUE(view.Item(4)->isHidden());
    EXPECT_EQ(view.GetCurrentAlarmType(), 1);
    // One signal for the click on 4 and one for the fall back to 1; argument 1 of the signal is
    // the type.
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced.last().at(1).toInt(), 1);
    // The first item itself stays selected while hidden.
    view.RemoveItem(1);
    EXPECT_TRUE(view.Item(1)->isHidden());
    EXPECT_EQ(view.GetCurrentAlarmType(), 1);
    // With 1 and 4 hidden, the first item still shown is 3. Hiding 1 and moving on to 3 add a
    // single signal, from 2 to 3.
    view.CheckFirstShownItem();
    EXPECT_EQ(view.GetCurrentAlarmType(), 3);
    EXPECT_EQ(announced.size(), 3);
    // A name a hidden item shows brings that item back, whatever the type.
    view.AddItem("Video Tampering", 99);
    EXPECT_FALSE(view.Item(4)->isHidden());
    EXPECT_EQ(view.Item(99), nullptr);
}

TEST_F(TypeListTest, MarkersAndTheIvsHeader) {
    view.AddItem("Motion Detection", 1);
    view.SetSubWndEnable(true);
    view.SetIVSAlarmText("IVS Alarm");
    view.AddSubItem("Tripwire", 302);
    view.SetItemOn(302, true);
    // Markers can be set by type or by name; both ways must reach the same kind of item.
    view.SetItemOn("Motion Detection", true);
    EXPECT_TRUE(view.Item(302)->IsOn());
    EXPECT_TRUE(view.Item(1)->IsOn());
    view.SetItemOn(1, false);
    EXPECT_FALSE(view.Item(1)->IsOn());
    // The header is itself a QAlarmListItem and so has a name editor of its own, which must stay
    // hidden.
    auto* header = view.findChild<QAlarmListItem*>("btnSubControll");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "IVS Alarm");
    // The header is no type: a double click renames nothing.
    QTest::mouseDClick(header, Qt::LeftButton);
    EXPECT_TRUE(header->findChild<QLineEdit*>()->isHidden());
    // Collapsed, the sub-items are out of sight but one can stay selected.
    view.Item(302)->click();
    header->click();
    EXPECT_TRUE(view.findChild<QWidget*>("wndSub")->isHidden());
    EXPECT_EQ(view.GetCurrentAlarmType(), 302);
}

struct RenameCase {
    const char* name;
    int answer;  // what ModifyAlarmName answers
    // Text of the one message box the rename must raise; null when none may come.
    const char* box;
    // Name the item shows afterwards; after a refused rename that is the name it had before.
    const char* shown;
};

// The cases run in order on one view: the second renames "Movement" to itself, the third takes the
// name of item 3, and the refused ones must leave "Movement" in place.
TEST_F(TypeListTest, RenameResultsAreShownAsTheyCome) {
    view.AddItem("Motion Detection", 1);
    view.AddItem("Video Loss", 3);
    const RenameCase cases[] = {
        {"Movement", 0, nullptr, "Movement"},
        {"Movement", -2, nullptr, "Movement"},
        {"Video Loss", -1, "Alarm name already exists.", "Movement"},
        {"   ", 0, "Alarm name cannot be empty.", "Movement"},
    };
    QSignalSpy announced(&view, &QAlarmListItemView::SignalCurrentItemChanged);
    for (const RenameCase& c : cases) {
        // Queued before the rename, because the box comes up while Return is being handled.
        if (c.box) KBGUI::Testing::QueueMessageBoxAnswers({1024});
        Rename(1, c.name);
        const QList<KBGUI::Testing::MessageBoxRecord> boxes = KBGUI::Testing::TakeMessageBoxes();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1) << c.name;
            EXPECT_EQ(boxes.first().title, "Prompt");
            EXPECT_EQ(boxes.first().text, c.box);
            EXPECT_EQ(boxes.first().buttons, 1024);
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << c.name;
        }
        EXPECT_EQ(view.Item(1)->text(), c.shown) << c.name;
        EXPECT_EQ(view.Item(1)->toolTip(), c.shown);
        EXPECT_TRUE(Edit(1)->isHidden());
        // The item is clicked again, so the editor learns the new name.
        ASSERT_FALSE(announced.isEmpty());
        EXPECT_EQ(announced.takeLast().at(0).toString(), c.shown);
    }
    EXPECT_EQ(AlarmSchemeCommon::GetAlarmNameByType(1, true, 0), "Movement");
    EXPECT_EQ(QCommon::GetAlarmNameByType(1, 0), "Movement");
    // The name file cannot be written: nothing changes.
    ASSERT_TRUE(QFile::remove("Conf/User/AlarmNames.json"));
    ASSERT_TRUE(QDir().mkpath("Conf/User/AlarmNames.json"));
    KBGUI::Testing::QueueMessageBoxAnswers({1024});
    Rename(1, "Motion Again");
    ASSERT_EQ(KBGUI::Testing::TakeMessageBoxes().size(), 1);
    EXPECT_EQ(view.Item(1)->text(), "Movement");
}

TEST_F(TypeListTest, ALongNameIsCutToSixtyBytes) {
    view.AddItem("Motion Detection", 1);
    QTest::mouseDClick(view.Item(1), Qt::LeftButton);
    // Emptied first, or the 16 bytes of the old name would count towards the limit.
    Edit(1)->clear();
    // 21 characters of three bytes each: 63 bytes.
    for (int i = 0; i < 21; ++i)
        QTest::sendKeyEvent(QTest::Click, Edit(1), Qt::Key_unknown, QString(QChar(0x4E2D)), Qt::NoModifier);
    // 20 * 3 = 60 bytes fit and the 21st character is dropped. Twenty characters are far below the
    // edit's maxLength of 59, so it is the byte limit that acts here.
    EXPECT_EQ(Edit(1)->text(), QString(20, QChar(0x4E2D)));
    EXPECT_EQ(Edit(1)->text().toUtf8().size(), 60);
}

struct ValidatorCase {
    QString text;
    bool accepted;
};

// The cases stand on both sides of the range ends: U+9FA5 is taken and U+9FA6 refused, and U+0370
// is taken while U+00E9, below it, is refused.
TEST_F(TypeListTest, TheNameEditTakesOnlyItsCharacters) {
    view.AddItem("Motion Detection", 1);
    const QValidator* validator = Edit(1)->validator();
    ASSERT_NE(validator, nullptr);
    const ValidatorCase cases[] = {
        {"Door-1 (A) [2] {3}", true},
        {"a_b.c!@;',=+&^%~`", true},
        {QString(QChar(0x0370)) + QChar(0x03A9) + QChar(0x9FA5), true},
        {"a/b", false},
        {"a\"b", false},
        {"a#b", false},
        {QString(QChar(0x00E9)), false},
        {QString(QChar(0x9FA6)), false},
        {"a\tb", false},
    };
    for (const ValidatorCase& c : cases) {
        // validate() takes its text by reference and may change it, so it gets a copy.
        QString text = c.text;
        int pos = 0;
        // Intermediate counts as refused too, since a line edit does not accept Return in that
        // state.
        EXPECT_EQ(validator->validate(text, pos) == QValidator::Acceptable, c.accepted)
            << c.text.toStdString();
    }
    EXPECT_EQ(Edit(1)->maxLength(), 59);
}

}  // namespace
}  // namespace AlertwrightTesting
