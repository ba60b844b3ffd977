// The pages the dialog does not build, each driven through the page
// contract: load, edit, save, read the store back, and refuse what they
// must without changing the store; the key-sequence editor and the hot-key
// delegate; the port test against real listeners; and the local recorder
// worker.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTcpServer>
#include <QTimeEdit>
#include <QUdpSocket>

#include "Bellwork/CCheckComboBox.h"
#include "WDXMoudleManager.h"
#include "DCM/IRenderComponent.h"
#include "FakeDeviceManager.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/Testing.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/Testing.h"
#include "Keystone/DevConfigEx.h"
#include "Keystone/QueltSdk.h"
#include "PageTestSupport.h"
#include "SystemConfig/CompUI/QKeySequenceEditor.h"
#include "SystemConfig/CompUI/QSystemHotkeyDelegate.h"
#include "SystemConfig/QCloseDEDAD.h"
#include "SystemConfig/QSystemAttendance.h"
#include "SystemConfig/QSystemAttendenceCfg.h"
#include "SystemConfig/QSystemBaseCfg.h"
#include "SystemConfig/QSystemFaceRecognition.h"
#include "SystemConfig/QSystemHotkeyCfg.h"
#include "SystemConfig/QSystemSysAndLangCfg.h"
#include "SystemConfig/QSystemTalkgateCfg.h"
#include "kbqttest/TestAppFolder.h"

namespace {

using namespace PageTest;

using KBGUI::KBMessageBox;

// Shared by the tests below. It undoes what a test body leaves behind in state that outlives it:
// pointers in theApp and organisation nodes in the model.
class OtherPagesTest : public PageFixture {
protected:
    void TearDown() override {
        // Tests point these members at objects on their own stack. TearDown runs after the body
        // has returned, so the objects are already gone and the pointers have to be cleared before
        // other code follows them.
        theApp.pRenderComponent = nullptr;
        theApp.pDeviceManager = nullptr;
        theApp.pQUELTDevConfig = nullptr;
        theApp.pXSDKDevConfigEx = nullptr;
        // A node left existing would make a later change of the organisation settings fail with
        // "Failed to save.", as the last intercom refusal case shows. Resetting a kind that was
        // not set does no harm.
        for (int kind : {1, 2, 3, 4})
            KWDXModel::Testing::SetOrganizationNodeExists(KWDXModel::EM_NODE_TYPE(kind), false);
        PageFixture::TearDown();
    }
};

// ------------------------------------------------ Attendance data management

struct AttendanceForm {
    // Finds the page's controls by object name and keeps plain pointers to them. The page owns the
    // widgets, so a form must not be used after its page is destroyed.
    explicit AttendanceForm(QWidget* page)
        : data(Child<QLineEdit>(page, "lineDataEdit")),
          pic(Child<QLineEdit>(page, "linePicEdit")),
          timeExtract(Child<QCheckBox>(page, "chkTimeExtract")),
          period(Child<QComboBox>(page, "cbTimeExtractPeriod")),
          week(Child<QComboBox>(page, "weekTime")),
          percent(Child<QComboBox>(page, "comCirculateClearPercent")),
          add(Child<QPushButton>(page, "btnAdd")) {
        // The two lists are offset by one: day[0] is the first row, which has no delete button,
        // and del[i] removes the row of day[i + 1]. So del[0] takes away row 2 and del[3] takes
        // away row 5.
        for (const char* name : {"dayTime1", "dayTime2", "dayTime3", "dayTime4", "dayTime5"})
            day << Child<QComboBox>(page, name);
        for (const char* name : {"btnDel1", "btnDel2", "btnDel3", "btnDel4"})
            del << Child<QPushButton>(page, name);
    }
    QStringList ShownTimes() const {
        QStringList times;
        // isHidden() reports a widget that was hidden itself, so it works on a page that is not on
        // screen. isVisible() would be false for every row there, because it also needs the
        // parents to be shown.
        for (QComboBox* combo : day)
            if (!combo->isHidden()) times << combo->currentText();
        return times;
    }
    QLineEdit* data;
    QLineEdit* pic;
    QCheckBox* timeExtract;
    QComboBox* period;
    QComboBox* week;
    QComboBox* percent;
    QPushButton* add;
    QList<QComboBox*> day;
    QList<QPushButton*> del;
};

TEST_F(OtherPagesTest, AttendanceLoadsEditsSavesAndReadsBack) {
    QSystem* store = QSystem::GetInstance();
    // The stored values differ from what a fresh page shows, for instance 90 against 62 days and
    // 10 against 5 percent. The checks before and after Load() can therefore tell defaults from
    // loaded values.
    store->m_bTimeExtract = true;
    store->m_lstExtractTime = QStringList{"01:00", "03:00"};
    store->m_nCirculateClearPercent = 10;
    store->m_nDataSaveDays = 90;
    store->m_nPicSaveDays = 45;
    store->m_bTimingClear = true;
    QSystemAttendance page;
    AttendanceForm form(&page);
    EXPECT_EQ(form.data->text(), "62");
    EXPECT_EQ(form.percent->currentText(), "5%");
    page.Load();
    EXPECT_EQ(form.percent->currentText(), "10%");
    EXPECT_EQ(form.ShownTimes(), (QStringList{"01:00", "03:00"}));
    // Two stored times show two rows, so the delete button of row 2 is there and the one of row 3
    // is not.
    EXPECT_FALSE(form.del[0]->isHidden());
    EXPECT_TRUE(form.del[1]->isHidden());
    EXPECT_FALSE(Child<QWidget>(&page, "wgtTimingClear")->isHidden());
    EXPECT_FALSE(page.CheckIfModified());

    // A new row without a time refuses the save and changes nothing.
    form.add->click();
    // A valid edit is made together with the empty row. If Save() wrote fields before it had
    // checked them all, 120 would already be in the store when the refusal comes.
    form.data->setText("120");
    EXPECT_FALSE(page.Save());
    // Later checks in the same test expect just the newest text, so a call has to start afresh
    // from the one before. Reading the list here also keeps this notice out of later comparisons.
    EXPECT_EQ(NotificationTexts(), QStringList{"Extract time not empty!"});
    EXPECT_EQ(store->m_nDataSaveDays, 90);
    EXPECT_EQ(store->m_lstExtractTime, (QStringList{"01:00", "03:00"}));

    // Filling the third row removes the reason for the refusal. The 120 typed earlier is still in
    // the field and is saved along with the new time.
    form.day[2]->setCurrentText("05:00");
    ASSERT_TRUE(page.Save());
    PersistAndReload();
    EXPECT_EQ(store->m_lstExtractTime, (QStringList{"01:00", "03:00", "05:00"}));
    EXPECT_EQ(store->m_nDataSaveDays, 120);
    EXPECT_EQ(store->m_nCirculateClearPercent, 10);
    page.Load();
    EXPECT_FALSE(page.CheckIfModified());

    // Only the percentage changed: modified. Any other stored value shows 5%.
    form.percent->setCurrentIndex(0);
    EXPECT_TRUE(page.CheckIfModified());
    // The list has no entry for 7, so Load() falls back to 5% and the control no longer shows what
    // is stored.
    store->m_nCirculateClearPercent = 7;
    page.Load();
    EXPECT_EQ(form.percent->currentText(), "5%");
    // Reset() returns to the defaults and not to the stored values: the store holds 120 days at
    // this point, yet the field shows 62.
    page.Reset();
    EXPECT_EQ(form.data->text(), "62");
    EXPECT_EQ(form.pic->text(), "62");
}

TEST_F(OtherPagesTest, AttendanceRefusalsLeaveTheStoreAsItWas) {
    QSystem* store = QSystem::GetInstance();
    const struct {
        const char* data;
        const char* pic;
        const char* notice;
    } cases[] = {{"", "10", "Data save time should be within 1-365 days."},
                 {"10", "", "Pic save time should be within 1-365 days."}};
    // The store is shared by both cases while the page is new for each. A value that leaked from
    // the first refusal would therefore also show up in the second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notice);
        QSystemAttendance page;
        AttendanceForm form(&page);
        page.Load();
        // The extract time is ticked and filled correctly, so the empty day field is the one
        // reason to refuse. The store keeping no tick and no time then proves that nothing was
        // written before the check failed.
        form.timeExtract->setChecked(true);
        form.day[0]->setCurrentText("07:00");
        form.data->setText(c.data);
        form.pic->setText(c.pic);
        EXPECT_FALSE(page.Save());
        EXPECT_EQ(NotificationTexts(), QStringList{c.notice});
        EXPECT_FALSE(store->m_bTimeExtract);
        EXPECT_TRUE(store->m_lstExtractTime.isEmpty());
        EXPECT_EQ(store->m_nDataSaveDays, 62);
    }
}

TEST_F(OtherPagesTest, AttendanceTimeRows) {
    QSystemAttendance page;
    AttendanceForm form(&page);
    form.timeExtract->setChecked(true);
    // setChecked() emits toggled() but not clicked(), so the handler for a click is called by hand
    // to bring the rows into the state a user would see.
    page.OnTimeExtractClicked(true);
    // Typed days above 365 are taken back; a leading zero is refused.
    form.data->setText("400");
    // Setting the text already triggers the check; no save is needed. 400 is above 365, so the
    // field is emptied at once and a notice is given.
    EXPECT_TRUE(form.data->text().isEmpty());
    EXPECT_EQ(NotificationTexts(),
              QStringList{"Time range of data storage should be within 1-365 days. Please re-inter."});
    // validate() takes both arguments by non-const reference, which is why the text and the
    // position need variables of their own.
    QString zero = "05";
    int pos = 0;
    EXPECT_EQ(form.data->validator()->validate(zero, pos), QValidator::Invalid);
    // Puts a valid number back into the field emptied above. Without it the weekly save at the end
    // would be refused because of the days and not because of the time.
    form.data->setText("30");

    // One row is there from the start, so four clicks give the maximum of five. The fifth click
    // adds nothing and brings the notice.
    for (int i = 0; i < 4; ++i) form.add->click();
    EXPECT_EQ(form.ShownTimes().size(), 5);
    form.add->click();
    EXPECT_EQ(NotificationTexts(), QStringList{"The number of time reaches max."});

    // Deleting row 2 of four moves the later times up.
    form.del[3]->click();
    // Removes the fifth row first, so that four rows are left to fill.
    const QStringList times = {"01:00", "02:00", "03:00", "04:00"};
    for (int i = 0; i < 4; ++i) form.day[i]->setCurrentText(times[i]);
    EXPECT_EQ(form.ShownTimes(), times);
    // Removes 02:00 in row 2. 03:00 moves from row 3 to row 2 and 04:00 from row 4 to row 3; row 4
    // is then hidden and set back to its first entry, so it keeps no leftover time.
    form.del[0]->click();
    EXPECT_EQ(form.ShownTimes(), (QStringList{"01:00", "03:00", "04:00"}));
    EXPECT_TRUE(form.day[3]->isHidden());
    EXPECT_EQ(form.day[3]->currentIndex(), 0);

    // A time another row holds is taken back.
    form.day[2]->setCurrentText("01:00");
    // Row 1 holds 01:00 as well. The row edited last loses its choice, and the earlier one stays
    // as it is.
    EXPECT_EQ(NotificationTexts(), QStringList{"Time repeat,please select again!"});
    EXPECT_TRUE(form.day[2]->currentText().isEmpty());

    // Weekly: one time, and it must be chosen.
    form.period->setCurrentIndex(1);
    EXPECT_FALSE(form.week->isHidden());
    EXPECT_TRUE(form.day[0]->isHidden());
    // The daily rows still hold times, but they are hidden and do not count in weekly mode. The
    // weekly box is empty, so the save is refused.
    EXPECT_FALSE(page.Save());
    EXPECT_EQ(NotificationTexts(), QStringList{"Extract time not empty!"});
    form.week->setCurrentText("08:00");
    ASSERT_TRUE(page.Save());
    // The daily times are left out of the stored list, although their boxes were never cleared.
    EXPECT_EQ(QSystem::GetInstance()->m_lstExtractTime, QStringList{"08:00"});
}

// ----------------------------------------------------- Attendance reports

struct ReportLine {
    // The line number starts at 1 and becomes part of the object names, such as cbDayTime2. The
    // text behind qPrintable() lives until the end of the full expression, which covers the
    // Child() call it is passed to.
    ReportLine(QWidget* page, int n)
        : period(Child<QComboBox>(page, qPrintable(QStringLiteral("cbTimePeriod%1").arg(n)))),
          dayTime(Child<QComboBox>(page, qPrintable(QStringLiteral("cbDayTime%1").arg(n)))),
          weekDate(Child<QComboBox>(page, qPrintable(QStringLiteral("cbWeekDate%1").arg(n)))),
          weekTime(Child<QComboBox>(page, qPrintable(QStringLiteral("cbWeekTime%1").arg(n)))),
          types(
              Child<Bellkit::CCheckComboBox>(page, qPrintable(QStringLiteral("cbSelectSummary%1").arg(n)))) {}
    QComboBox* period;
    QComboBox* dayTime;
    QComboBox* weekDate;
    QComboBox* weekTime;
    Bellkit::CCheckComboBox* types;
};

TEST_F(OtherPagesTest, AttendanceReportSchedulesAndRepeats) {
    QSystem* store = QSystem::GetInstance();
    // The instance count is compared with its value at the start, so the test does not depend on
    // other instances being absent.
    const int before = QSystemAttendenceCfg::InstanceCount();
    // Held by a unique_ptr so that the page can be destroyed in the middle of the test, while two
    // later pages are still alive.
    auto page = std::make_unique<QSystemAttendenceCfg>();
    EXPECT_EQ(QSystemAttendenceCfg::InstanceCount(), before + 1);
    EXPECT_FALSE(page->CheckIfModified());
    ReportLine one(page.get(), 1), two(page.get(), 2);
    auto* send = Child<QCheckBox>(page.get(), "chkAttSummaryTime");

    // Unticked, anything saves.
    one.dayTime->setCurrentIndex(0);
    EXPECT_TRUE(page->Save());
    EXPECT_FALSE(store->m_bAttSummarySend);

    send->click();
    EXPECT_FALSE(Child<QWidget>(page.get(), "AttSummaryTimeContainer")->isHidden());
    EXPECT_EQ(one.types->GetAllCheckedData().size(), 24);
    one.period->setCurrentIndex(1);
    EXPECT_FALSE(one.weekDate->isHidden());
    EXPECT_TRUE(one.dayTime->isHidden());
    // The hour alone does not make a weekly moment. The weekday is still on its placeholder, so
    // the save is refused for a missing time.
    one.weekTime->setCurrentText("08:00");
    EXPECT_FALSE(page->Save());
    EXPECT_EQ(NotificationTexts(), QStringList{"The selected report sending time cannot be empty."});
    one.weekDate->setCurrentIndex(1);
    // Now the time is complete and the types are empty, so the second refusal comes from the types
    // alone.
    one.types->SetAllCheckState(false);
    EXPECT_FALSE(page->Save());
    EXPECT_EQ(NotificationTexts(), QStringList{"Report type cannot be empty."});
    one.types->SetCheckedDataStatus({0, 3}, true);

    Child<QPushButton>(page.get(), "btnAddTime")->click();
    EXPECT_FALSE(two.period->isHidden());
    Child<QPushButton>(page.get(), "btnAddTime")->click();
    EXPECT_EQ(NotificationTexts(), QStringList{"The number of time reaches max."});
    // The same moment as line 1 is refused.
    two.period->setCurrentIndex(1);
    two.weekTime->setCurrentText("08:00");
    two.weekDate->setCurrentText("MON");
    EXPECT_EQ(NotificationTexts(), QStringList{"Time repeat,please select again!"});
    EXPECT_EQ(two.weekDate->currentText(), "select weekday");
    two.period->setCurrentIndex(0);
    two.dayTime->setCurrentText("09:00");
    ASSERT_TRUE(page->Save());
    PersistAndReload();
    // The checked types are stored as their numbers joined by a dollar sign, here 0 and 3. The
    // half of a schedule that is not in use is stored as the placeholder text, not as an empty
    // string.
    EXPECT_EQ(store->m_strAttReportTypes1, "0$3");
    EXPECT_EQ(store->m_nAttPeriod1, 1);
    EXPECT_EQ(store->m_nAttWeekDay1, 1);
    EXPECT_EQ(store->m_strAttWeekTime1, "08:00");
    EXPECT_EQ(store->m_strAttDayTime1, "select time");
    EXPECT_EQ(store->m_strAttDayTime2, "09:00");
    EXPECT_EQ(store->m_strAttWeekTime2, "select time");

    auto again = std::make_unique<QSystemAttendenceCfg>();
    again->Load();
    ReportLine loaded(again.get(), 2);
    EXPECT_FALSE(loaded.period->isHidden());
    EXPECT_EQ(loaded.dayTime->currentText(), "09:00");
    // A stored second schedule with two moments is not shown.
    store->m_strAttWeekTime2 = "10:00";
    auto third = std::make_unique<QSystemAttendenceCfg>();
    third->Load();
    EXPECT_TRUE(ReportLine(third.get(), 2).period->isHidden());
    page.reset();
    // Three pages were created and one has been destroyed, which leaves two more than at the
    // start. This proves that the destructor lowers the count.
    EXPECT_EQ(QSystemAttendenceCfg::InstanceCount(), before + 2);
}

TEST_F(OtherPagesTest, AttendanceReportDayHourRepeatIsRefused) {
    QSystemAttendenceCfg page;
    ReportLine one(&page, 1), two(&page, 2);
    Child<QCheckBox>(&page, "chkAttSummaryTime")->click();
    one.dayTime->setCurrentText("07:00");
    Child<QPushButton>(&page, "btnAddTime")->click();
    two.dayTime->setCurrentText("07:00");
    EXPECT_EQ(NotificationTexts(), QStringList{"Time repeat,please select again!"});
    EXPECT_EQ(two.dayTime->currentText(), "select time");
}

// ------------------------------------------------------- Key sequences

struct Press {
    // One call of QTest::keyPress. With modifiers set it sends presses of the modifier keys first
    // and then this key, so one entry can reach the editor as several events.
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// Each case starts with an unassigned editor, sets the sequences already in use, and compares the
// captured sequence and the label separately. The two can differ: after Alt+C and then Space the
// sequence is empty, while the label still reads Alt+C. With Ctrl, Alt and A, the first event is
// Ctrl alone, which previews as "Ctrl+", and the combination of two modifiers captures nothing.
TEST_F(OtherPagesTest, KeySequenceEditorCapturesOneModifierAndOneKey) {
    const struct {
        const char* name;
        std::vector<Press> presses;
        QList<QKeySequence> taken;
        QString captured;
        QString label;
    } cases[] = {
        {"shift and a letter", {{Qt::Key_A, Qt::ShiftModifier}}, {}, "Shift+A", "Shift+A"},
        {"a keypad digit", {{Qt::Key_5, Qt::KeypadModifier}}, {}, "5", "5"},
        {"F1 alone", {{Qt::Key_F1, Qt::NoModifier}}, {}, "", "Not Assigned"},
        {"shift F1", {{Qt::Key_F1, Qt::ShiftModifier}}, {}, "Shift+F1", "Shift+F1"},
        // The test presses the modifier keys first: Shift alone previews.
        {"two modifiers", {{Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier}}, {}, "", "Shift+"},
        {"taken", {{Qt::Key_B, Qt::ControlModifier}}, {QKeySequence("Ctrl+B")}, "", "Hot Key Is Exsisted"},
        {"empty entry, nothing composed",
         {{Qt::Key_A, Qt::ControlModifier | Qt::AltModifier}},
         {QKeySequence()},
         "",
         "Ctrl+"},
        {"the last press decides",
         {{Qt::Key_C, Qt::AltModifier}, {Qt::Key_Space, Qt::NoModifier}},
         {},
         "",
         "Alt+C"},
        {"a modifier alone previews", {{Qt::Key_Control, Qt::ControlModifier}}, {}, "", "Ctrl+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QKeySequenceEditor editor;
        EXPECT_EQ(editor.LabelText(), "Not Assigned");
        // An empty sequence in this list must not count as a clash. Otherwise an editor that has
        // composed nothing would match it and report an existing hot key.
        editor.m_existKeys = c.taken;
        for (const Press& p : c.presses) QTest::keyPress(&editor, p.key, p.modifiers);
        // PortableText gives the same names on every platform and in every language, so the
        // expected strings can be written out.
        EXPECT_EQ(editor.m_keySequence.toString(QKeySequence::PortableText), c.captured);
        EXPECT_EQ(editor.LabelText(), c.label);
    }
}

TEST_F(OtherPagesTest, KeySequenceEditorShowsItsStateOnReleaseAndFocus) {
    QKeySequenceEditor editor;
    // The Shift key is pressed and released as an event of its own, as on a real keyboard. The
    // last release must not replace the captured Shift+A with a preview or a prompt.
    QTest::keyPress(&editor, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyPress(&editor, Qt::Key_A, Qt::ShiftModifier);
    QTest::keyRelease(&editor, Qt::Key_A, Qt::ShiftModifier);
    QTest::keyRelease(&editor, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(editor.LabelText(), "Shift+A");
    // Escape drops the captured sequence. On release the label shows the prompt, and losing the
    // focus then shows "Not Assigned", which would be Shift+A if the sequence were still held.
    QTest::keyPress(&editor, Qt::Key_Escape, Qt::NoModifier);
    QTest::keyRelease(&editor, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(editor.LabelText(), "Input Hot Keys");
    QFocusEvent out(QEvent::FocusOut);
    // sendEvent() calls the editor directly and does not take the event over, so an event on the
    // stack is fine and the window needs no real focus.
    QCoreApplication::sendEvent(&editor, &out);
    EXPECT_EQ(editor.LabelText(), "Not Assigned");
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(&editor, &in);
    EXPECT_EQ(editor.LabelText(), "Input Hot Keys");
}

// Edits the shortcut cell of a row through the table's delegate.
void EditHotKey(QTableWidget* table, int row, const std::vector<Press>& presses) {
    auto* delegate = table->itemDelegate();
    const QModelIndex index = table->model()->index(row, 1);
    QStyleOptionViewItem option;
    // The editor has the viewport as its parent, but the unique_ptr deletes it at the end of this
    // function. Deleting a child widget takes it off its parent, so it is not deleted a second
    // time.
    std::unique_ptr<QWidget> editor(delegate->createEditor(table->viewport(), option, index));
    // A failed ASSERT returns from this helper only; the calling test goes on with its own checks.
    ASSERT_NE(editor, nullptr);
    // Follows the order a view uses: fill the editor from the cell, take the input, then write the
    // result back to the model. The presses have to lie between the two delegate calls.
    delegate->setEditorData(editor.get(), index);
    for (const Press& p : presses) QTest::keyPress(editor.get(), p.key, p.modifiers);
    delegate->setModelData(editor.get(), table->model(), index);
}

TEST_F(OtherPagesTest, HotKeysAreCapturedThroughTheDelegateWithoutConflicts) {
    QSystem* store = QSystem::GetInstance();
    QSystemHotkeyCfg page;
    auto* table = Child<QTableWidget>(&page, "tableHotkeys");
    ASSERT_EQ(table->rowCount(), 11);
    EXPECT_EQ(table->item(6, 0)->text(), "Capture");
    EXPECT_EQ(table->item(10, 1)->text(), "Ctrl+R");
    // The store holds other texts: a change without any user action.
    EXPECT_TRUE(page.CheckIfModified());
    QStyleOptionViewItem option;
    // Column 0 holds the names of the actions. The delegate gives no editor for it, so names
    // cannot be changed.
    EXPECT_EQ(table->itemDelegate()->createEditor(table->viewport(), option, table->model()->index(0, 0)),
              nullptr);

    // Another row's shortcut is refused; the own one and a free one are taken.
    EditHotKey(table, 0, {{Qt::Key_F3, Qt::NoModifier}});
    EXPECT_EQ(table->item(0, 1)->text(), "F2");
    EditHotKey(table, 0, {{Qt::Key_F2, Qt::NoModifier}});
    EXPECT_EQ(table->item(0, 1)->text(), "F2");
    EditHotKey(table, 1, {{Qt::Key_Q, Qt::ControlModifier}});
    EXPECT_EQ(table->item(1, 1)->text(), "Ctrl+Q");
    ASSERT_TRUE(page.Save());
    PersistAndReload();
    // The index into m_strSetting is the row of the table: row 1 went from F3 to Ctrl+Q and row 10
    // kept Ctrl+R.
    EXPECT_EQ(store->m_strSetting[0], "F2");
    EXPECT_EQ(store->m_strSetting[1], "Ctrl+Q");
    EXPECT_EQ(store->m_strSetting[10], "Ctrl+R");
    page.Load();
    EXPECT_FALSE(page.CheckIfModified());
    Child<QPushButton>(&page, "btnApply")->click();
    EXPECT_FALSE(page.CheckIfModified());
    // Reset fills the table with the default shortcuts and leaves the store alone. Row 1 shows F3
    // while Ctrl+Q is still stored, so the page counts as modified until it is saved.
    Child<QPushButton>(&page, "btnReset")->click();
    EXPECT_EQ(table->item(1, 1)->text(), "F3");
    EXPECT_TRUE(page.CheckIfModified());
    EXPECT_EQ(store->m_strSetting[1], "Ctrl+Q");
}

// ------------------------------------------------------------ Base page

class RecordingRender : public DCM::IRenderComponent {
public:
    int GetPictureSize(int, int&, int&) override { return 0; }
    int SetAudioEnhanceLevel(int level) override {
        levels << level;
        return 0;
    }
    // Gives -1 as long as no level has been set, because last() must not be called on an empty
    // list.
    int GetAudioEnhanceLevel() const override { return levels.isEmpty() ? -1 : levels.last(); }
    QList<int> levels;
};

TEST_F(OtherPagesTest, BasePageStoresTheCheckedMaximiseModeAndTellsTheRenderer) {
    QSystem* store = QSystem::GetInstance();
    RecordingRender render;
    theApp.pRenderComponent = &render;
    QSystemBaseCfg page;
    auto* full = Child<QRadioButton>(&page, "radioFullScreen");
    auto* maximum = Child<QRadioButton>(&page, "radioMaximumWindow");
    auto* audio = Child<QComboBox>(&page, "comboAudioEnhanceLevel");
    auto* initial = Child<QComboBox>(&page, "comboDefaultPage");
    // Both buttons are checked at the same time, so the maximise mode and the video scale are
    // separate groups. These are the page's defaults; Load() then moves the first group to the
    // stored mode.
    EXPECT_TRUE(full->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(&page, "radioOriginal")->isChecked());
    page.Load();
    EXPECT_TRUE(maximum->isChecked());
    EXPECT_EQ(audio->currentText(), "Close");
    EXPECT_FALSE(page.CheckIfModified());

    full->setChecked(true);
    Child<QRadioButton>(&page, "radioExpanding")->setChecked(true);
    audio->setCurrentIndex(5);
    initial->setCurrentIndex(2);
    ASSERT_TRUE(page.Save());
    EXPECT_EQ(store->m_nMaximizeMode, 0);
    EXPECT_EQ(store->m_nVideoScale, 1);
    // The stored level is the list index minus one: index 5 is saved as 4, and its entry reads
    // "5". The initial page does not follow its index that way, since index 2 is saved as 4.
    EXPECT_EQ(store->m_nAudioEnhanceLevel, 4);
    EXPECT_EQ(store->m_nInitialPage, 4);
    EXPECT_EQ(render.levels, QList<int>{4});
    // The same level again calls nothing.
    ASSERT_TRUE(page.Save());
    EXPECT_EQ(render.levels, QList<int>{4});
    PersistAndReload();
    page.Load();
    EXPECT_TRUE(full->isChecked());
    EXPECT_EQ(audio->currentText(), "5");
    EXPECT_FALSE(page.CheckIfModified());

    // Stored values without an entry.
    store->m_nInitialPage = 2;
    // Level 6 has no entry, so the box ends up without a selection.
    store->m_nAudioEnhanceLevel = 6;
    page.Load();
    EXPECT_TRUE(page.CheckIfModified());
    EXPECT_EQ(audio->currentIndex(), -1);
    theApp.pRenderComponent = nullptr;
    ASSERT_TRUE(page.Save());
    // The same minus one applies to a box without a selection: index -1 is saved as -2. The save
    // also has to work with no renderer set.
    EXPECT_EQ(store->m_nAudioEnhanceLevel, -2);
}

TEST_F(OtherPagesTest, FacePageAlwaysCountsAsChangedAndKeepsNoRace) {
    QSystem* store = QSystem::GetInstance();
    QSystemFaceRecognition page;
    // The page reports a change even before an edit and right after Load(), so its answer cannot
    // be used to find out whether the user changed anything.
    EXPECT_TRUE(page.CheckIfModified());
    Child<QCheckBox>(&page, "chkMask")->setChecked(false);
    Child<QCheckBox>(&page, "chkRace")->setChecked(false);
    ASSERT_TRUE(page.Save());
    PersistAndReload();
    EXPECT_FALSE(store->m_bFaceAttrMask);
    // This box was not touched and keeps its value, so saving the mask attribute does not switch
    // off its neighbour.
    EXPECT_TRUE(store->m_bFaceAttrAge);
    page.Load();
    EXPECT_TRUE(page.CheckIfModified());
    EXPECT_FALSE(Child<QCheckBox>(&page, "chkRace")->isChecked());
    page.Reset();
    EXPECT_TRUE(Child<QCheckBox>(&page, "chkRace")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(&page, "chkMask")->isChecked());
}

// ---------------------------------------------------- System and language

TEST_F(OtherPagesTest, SystemPageStoresTheLanguageIdAndSwitchesItsFileOnCommit) {
    // Only Chinese is installed: its id is 2 although it is the list's first.
    {
        // The inner block ends the life of this QSettings object. Its destructor writes pending
        // changes to the file, which has to happen before LoadConfing() reads it.
        QSettings ini(QSystem::ConfigFilePath(), QSettings::IniFormat);
        ini.setValue("Language/EnglishInstalled", false);
    }
    QSystem* store = QSystem::GetInstance();
    store->LoadConfing();
    const QString cn = QgetConfBasePath() + "/../DE-DAD/Config/Cn/Lang.ini";
    const QString target = QgetConfBasePath() + "/../DE-DAD/Config/Lang.ini";
    WriteFile(cn, "[Lang]\nName=Cn\n");
    QSystemSysAndLangCfg page;
    auto* language = Child<QComboBox>(&page, "comboLanguage");
    ASSERT_EQ(language->count(), 1);
    EXPECT_TRUE(language->isEnabled());
    page.Load();
    // The stored language differs from the only entry on offer, so the page is modified without
    // any user action.
    EXPECT_TRUE(page.CheckIfModified());
    ASSERT_TRUE(page.Save());
    EXPECT_EQ(store->m_nLanguageId, 2);
    // Save() stores the language id but leaves the language file alone; CommitSave() is the step
    // that copies it. A caller that saves without committing keeps the old language file.
    EXPECT_FALSE(QFile::exists(target));
    page.CommitSave();
    EXPECT_EQ(ReadFile(target), "[Lang]\nName=Cn\n");
    EXPECT_FALSE(page.CheckIfModified());
    // The same language again copies nothing.
    QFile::remove(target);
    ASSERT_TRUE(page.Save());
    page.CommitSave();
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(OtherPagesTest, SystemPageAsksBeforeTheDevicesTakeThePcTime) {
    QSystem* store = QSystem::GetInstance();
    store->m_bAutoCheckTime = false;
    // A time edit cannot hold this text, so the page has to load without it and counts as modified
    // from the start.
    store->m_strAutoCheckTime = "not a time";
    store->m_nNetAbility = 4;
    QSystemSysAndLangCfg page;
    auto* check = Child<QCheckBox>(&page, "chkAutoCheckTime");
    page.Load();
    EXPECT_EQ(Child<QComboBox>(&page, "comboNetAbility")->currentText(), "Medium");
    EXPECT_TRUE(page.CheckIfModified());
    // The answer is queued before the click because the message box opens while mouseClick() is
    // still running, and the test gets no turn in between.
    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kNegative});
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_FALSE(check->isChecked());
    EXPECT_FALSE(Child<QTimeEdit>(&page, "timeEdit")->isEnabled());
    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kYes});
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_TRUE(check->isChecked());
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_FALSE(check->isChecked());
    // Three clicks opened two boxes: the refused tick and the accepted one asked, and unticking
    // did not.
    EXPECT_EQ(BoxTexts().size(), 2);
    page.Reset();
    EXPECT_EQ(Child<QComboBox>(&page, "comboNetAbility")->currentText(), "High");
    EXPECT_EQ(Child<QTimeEdit>(&page, "timeEdit")->time(), QTime(8, 0));
}

// -------------------------------------------------------------- Intercom

TEST_F(OtherPagesTest, PortTestBindsTcpAndUdpLikeTheListenersWould) {
    QTcpServer tcp;
    // Port 0 lets the system choose a free port, so the test does not rely on a fixed number being
    // available.
    ASSERT_TRUE(tcp.listen(QHostAddress::LocalHost, 0));
    EXPECT_TRUE(QSystemTalkgateCfg::GetPortUse(tcp.serverPort()));
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // No TCP listener of this test holds this port. A UDP socket alone is enough for it to count
    // as in use.
    EXPECT_TRUE(QSystemTalkgateCfg::GetPortUse(udp.localPort()));
    // The number has to be read before close(), since a server that is not listening reports port
    // 0.
    const quint16 freed = tcp.serverPort();
    tcp.close();
    EXPECT_FALSE(QSystemTalkgateCfg::GetPortUse(freed));
    EXPECT_FALSE(QSystemTalkgateCfg::GetPortUse(0));
}

TEST_F(OtherPagesTest, IntercomRefusalsLeaveTheStoreAsItWas) {
    QSystem* store = QSystem::GetInstance();
    // Keeps listening until the test ends, so its port is really in use when the matching case is
    // saved.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    QTcpServer probe;
    // Listening and closing again yields a port number that was free a moment ago, needed for the
    // case that must pass the port test.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString freePort = QString::number(probe.serverPort());
    probe.close();
    // With this node present, a change of the organisation settings is refused. It lets the last
    // case get past the port and fail afterwards.
    KWDXModel::Testing::SetOrganizationNodeExists(KWDXModel::EM_NODE_TYPE(4), true);

    const struct {
        const char* name;
        QString port;
        bool building, unit;
        QString notice;
    } cases[] = {
        {"unit alone", "5080", false, true, "Community organization can't just choose unit!"},
        {"no port", "", false, false, "Port can not be empty!"},
        {"above 65535", "65536", false, false, "Port can not be more than 65535!"},
        {"taken port", QString::number(taken.serverPort()), false, false, "The port is not available."},
        {"organisation in use, after a good port", freePort, true, false, "Failed to save."},
    };
    // In the last case the port is accepted before the organisation is refused. The port, its
    // changed flag and the file must still be untouched, so Save() may not store the port as soon
    // as it has passed its own check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSystemTalkgateCfg page;
        page.Load();
        Child<QLineEdit>(&page, "lineSipPort")->setText(c.port);
        Child<QCheckBox>(&page, "chkBuilding")->setChecked(c.building);
        // setChecked() is used and not a mouse click, because a click on the unit box ticks the
        // building box as well and "unit alone" could then not be reached.
        Child<QCheckBox>(&page, "chkUnit")->setChecked(c.unit);
        EXPECT_FALSE(page.Save());
        EXPECT_EQ(NotificationTexts(), QStringList{c.notice});
        EXPECT_EQ(store->m_nSipServerPort, 5080);
        EXPECT_FALSE(store->m_bSipPortChanged);
        EXPECT_FALSE(store->m_bOrgBuilding);
        // Reads the file itself, as a successful save writes this key there. Looking at the store
        // in memory would not show a value that had been written too early.
        EXPECT_FALSE(
            QSettings(QSystem::ConfigFilePath(), QSettings::IniFormat).contains("VIConfig/SipServerPort"));
    }
}

TEST_F(OtherPagesTest, IntercomSavesPersistsAndGivesUpTheOrganisation) {
    QSystem* store = QSystem::GetInstance();
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();
    QSystemTalkgateCfg page;
    page.Load();
    auto* building = Child<QCheckBox>(&page, "chkBuilding");
    auto* unit = Child<QCheckBox>(&page, "chkUnit");
    // A unit needs a building, so clicking the unit box ticks the building box too. This goes
    // through a real click because setting the box from code does not do it.
    QTest::mouseClick(unit, Qt::LeftButton);
    EXPECT_TRUE(building->isChecked());
    Child<QLineEdit>(&page, "lineSipPort")->setText(QString::number(port));
    EXPECT_TRUE(page.CheckIfModified());
    ASSERT_TRUE(page.Save());
    EXPECT_TRUE(store->m_bSipPortChanged);
    EXPECT_TRUE(store->m_bOrganizationChanged);
    QSettings ini(QSystem::ConfigFilePath(), QSettings::IniFormat);
    // The values are in the file without any separate persist step, so Save() on this page writes
    // them out itself.
    EXPECT_EQ(ini.value("VIConfig/SipServerPort").toInt(), port);
    EXPECT_TRUE(ini.value("VIConfig/OrgUnit").toBool());

    // Declining the restart gives the organisation up; the port stays.
    page.GiveUpSave();
    EXPECT_FALSE(building->isChecked());
    EXPECT_FALSE(unit->isChecked());
    // Reading the file again shows that the organisation was withdrawn on disk too and not just in
    // the check boxes.
    store->LoadConfing();
    EXPECT_FALSE(store->m_bOrgBuilding);
    EXPECT_EQ(store->m_nSipServerPort, port);

    // Unchanged with leading zero: no port test, no flag.
    QTcpServer busy;
    // Occupies the stored port, so a port test would refuse the save. That Save() succeeds shows
    // the number was compared as a number: the leading zero makes no difference and the test is
    // skipped.
    ASSERT_TRUE(busy.listen(QHostAddress::Any, static_cast<quint16>(port)));
    page.Load();
    Child<QLineEdit>(&page, "lineSipPort")->setText("0" + QString::number(port));
    ASSERT_TRUE(page.Save());
    EXPECT_FALSE(store->m_bSipPortChanged);
    // Both boxes are off here. The first click ticks the building, the second the unit, and the
    // third unticks the building, which has to take the unit with it.
    QTest::mouseClick(building, Qt::LeftButton);
    QTest::mouseClick(unit, Qt::LeftButton);
    QTest::mouseClick(building, Qt::LeftButton);
    EXPECT_FALSE(unit->isChecked());
    Child<QPushButton>(&page, "btnReset")->click();
    EXPECT_EQ(Child<QLineEdit>(&page, "lineSipPort")->text(), "5080");
}

// ------------------------------------------------ Local recorder worker

class VersionModule : public Quelt::IQUELTDevConfig {
public:
    int GetDevConfig(Quelt::DevConfig_Device* config) override {
        lastDeviceId = config->szDeviceId;
        config->nVersion = version;
        return result;
    }
    int version = 30;
    int result = 0;
    // A copy of the text, since the config structure belongs to the caller and may be gone when
    // the test looks at it.
    std::string lastDeviceId;
};

// Turns recorded log signals into "number:text", where the text is the signal's first argument and
// the number its second. The text is inserted last, so a percent sign in it is not taken for a
// placeholder.
QStringList Lines(const QSignalSpy& spy) {
    QStringList lines;
    for (const QList<QVariant>& args : spy)
        lines << QStringLiteral("%1:%2").arg(args[1].toInt()).arg(args[0].toString());
    return lines;
}

TEST_F(OtherPagesTest, RecorderWorkerOnlySaysItIsNotRunning) {
    QCloseDEDAD worker;
    EXPECT_EQ(worker.LocalIps().first(), "127.0.0.1");
    // An IPv6 address would contain a colon, so this limits the list to IPv4.
    for (const QString& ip : worker.LocalIps()) EXPECT_FALSE(ip.contains(':')) << ip.toStdString();
    QSignalSpy lines(&worker, &QCloseDEDAD::SignalLogStr);
    QSignalSpy finished(&worker, &QThread::finished);
    for (int run = 0; run < 2; ++run) {
        worker.start(QThread::InheritPriority);
        // start() does nothing on a thread that is still running. The second round therefore has
        // to wait until the first has finished, and the count of finished signals shows which
        // round is over.
        ASSERT_TRUE(WaitFor([&] { return finished.count() == run + 1; }));
        worker.Stop();
    }
    EXPECT_EQ(Lines(lines), (QStringList{"1:Is not running.", "1:Is not running."}));
    EXPECT_FALSE(worker.IsPolling());
    EXPECT_EQ(worker.Info().nDeviceId, -1);

    KWDXLogic::KWDXLogicEvent added;
    added.eventId = KWDXLogic::EVENT_DEVICE_ADDED;
    added.requestId = 5;
    added.deviceId = 9;
    // The event reports success but does not fill in a device by itself. The failing event after
    // it raises the failure flag, and Stop() lowers it again.
    worker.ResponseEvent(&added);
    EXPECT_EQ(worker.Info().nDeviceId, -1);
    EXPECT_FALSE(worker.AddFailed());
    added.result = -1;
    worker.ResponseEvent(&added);
    EXPECT_TRUE(worker.AddFailed());
    worker.Stop();
    EXPECT_FALSE(worker.AddFailed());
}

TEST_F(OtherPagesTest, RecorderProcedureFindsTheLocalRecorderAndClosesNewVersions) {
    PageTest::FakeDeviceManager manager;
    // The arguments are the device id, its type, its address and whether it is online. The first
    // device is not local and has to be passed over; the other two share the local address.
    manager.devices.emplace_back(3, 2, "192.0.2.7", true);
    manager.devices.emplace_back(8, 12, "127.0.0.1", true);
    manager.devices.emplace_back(9, 15, "127.0.0.1", true);
    VersionModule versions;
    theApp.pDeviceManager = &manager;
    theApp.pQUELTDevConfig = static_cast<Quelt::IQUELTDevConfig*>(&versions);
    theApp.pXSDKDevConfigEx = Quelt::GetQUELTEntity()->GetXSDKDevConfigEx();
    QCloseDEDAD worker;
    QSignalSpy lines(&worker, &QCloseDEDAD::SignalLogStr);
    // The procedure runs directly in this call, without starting the thread, so its results can be
    // checked on the next lines.
    emit worker.SignalGetInfo();
    // The first local device is taken, whatever its type.
    EXPECT_EQ(worker.Info().nDeviceId, 8);
    EXPECT_EQ(worker.Info().nVersion, 30);
    EXPECT_EQ(versions.lastDeviceId, "8");
    EXPECT_EQ(Lines(lines), (QStringList{"1:Local device ip: 127.0.0.1 is not de-dad. Type: 12.",
                                         "1:Local device ip: 127.0.0.1:37777.", "1:Get version successed.",
                                         "1:Device is exist and online.And version is acquired."}));
    lines.clear();
    // Version 30 is asked to power off (the SDK refuses config 65 here).
    EXPECT_EQ(worker.CloseDEDAD(), 0);
    // The refusal by the SDK shows up in the log only; the return value above is 0 all the same.
    EXPECT_EQ(Lines(lines), QStringList{"0:ERR Close DE-DAD service failed!"});
    lines.clear();
    // Clears the state of the first query before the version is changed. 29 is the highest version
    // that takes the other way out: 30 leads to the power-off request above, 29 to the message for
    // older versions.
    worker.Stop();
    versions.version = 29;
    emit worker.SignalGetInfo();
    lines.clear();
    worker.CloseDEDAD();
    EXPECT_EQ(Lines(lines), QStringList{"1:Oleder version closed."});
}

TEST_F(OtherPagesTest, RecorderProcedureAddsTheRecorderWithTheConfiguredLogin) {
    QSystem* store = QSystem::GetInstance();
    EXPECT_EQ(store->m_strLocalRecorderUser, "admin");
    // User and key are changed from their defaults, so the checks below prove that the login comes
    // from the store and not from fixed values in the worker.
    store->m_strLocalRecorderUser = "operator";
    store->m_strLocalRecorderKey = "configured-key";
    PageTest::FakeDeviceManager manager;
    theApp.pDeviceManager = &manager;
    // Declared after the manager, so the worker is destroyed first and does not outlive the
    // manager it uses.
    QCloseDEDAD worker;
    QSignalSpy lines(&worker, &QCloseDEDAD::SignalLogStr);
    // The manager has no devices yet, so the procedure finds no local recorder and asks for one to
    // be added.
    emit worker.SignalGetInfo();
    EXPECT_EQ(manager.addedIp, "127.0.0.1");
    EXPECT_EQ(manager.addedPort, 37777);
    EXPECT_EQ(manager.addedUser, "operator");
    EXPECT_EQ(manager.addedPassword, "configured-key");
    EXPECT_EQ(worker.AddRequestId(), 41);
    EXPECT_TRUE(worker.IsPolling());
    // The login key must not appear in any log line, since these texts are meant to be shown.
    for (const QString& line : Lines(lines)) EXPECT_FALSE(line.contains("configured-key"));
    // A failed add ends the poll.
    KWDXLogic::KWDXLogicEvent failed;
    failed.eventId = KWDXLogic::EVENT_DEVICE_ADDED;
    // The same number as the worker's pending add request checked above, so the event answers that
    // request.
    failed.requestId = 41;
    failed.result = -1;
    manager.Respond(failed);
    // The poll does not have to end inside Respond(), so the test waits for it before it looks for
    // the message.
    ASSERT_TRUE(WaitFor([&] { return !worker.IsPolling(); }));
    EXPECT_TRUE(Lines(lines).contains("1:Add device failed."));

    // An offline recorder is asked to log in and polled.
    manager.devices.emplace_back(4, 15, "127.0.0.1", false);
    emit worker.SignalGetInfo();
    // Exactly one login request, for the device that is already known. The worker then polls, and
    // Stop() has to end that poll.
    EXPECT_EQ(manager.loginRequests, std::vector<int64_t>{4});
    EXPECT_TRUE(worker.IsPolling());
    EXPECT_TRUE(Lines(lines).contains("1:Device is exist but is not online."));
    worker.Stop();
    EXPECT_FALSE(worker.IsPolling());
}

}  // namespace
