// The handling dialogs: what the single-event dialog and the batch dialog
// hand back for each button, state and radio choice; the handler's rules; the
// "Remove alarm" button; the picture poll; the single-event dialog's live
// video (which camera plays) and the room it takes when the dialog grows, its
// recording search (time, menu, replay) and the answers when nothing is
// found.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QValidator>

#include <cstdio>
#include <cstdlib>
#include <list>

#include "AlarmCenter/AlarmClock.h"
#include "AlarmCenter/QAlarmEventShowView/BatchHandleAlarmEventDlg.h"
#include "AlarmCenter/QAlarmEventShowView/HandleAlarmEventDlg.h"
#include "AlarmCenter/QAlarmEventShowView/QAlarmPicture.h"
#include "AlertdeckFixture.h"
#include "DCM/RecordAccess.h"
#include "DCM/Stream.h"
#include "DCM/Testing.h"
#include "Groundwork/QAlarmEventPlayer.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QRealPlayCtrl.h"
#include "KBGui/Testing.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/ACSUserDataManager.h"
#include "TestHost.h"
#include "kbqttest/Dialogs.h"
#include "kbqttest/Drag.h"

namespace {

using AlertdeckTest::Event;

// The pinned clock of these tests. SetUp hands it to the dialogs, so a handling time can be
// compared to the second, and kNowText is the same moment in the form the dialogs write into
// remarks.
const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0, 0));
const QString kNowText = "2026-06-01 12:00:00";

// Builds the record a dialog is loaded with. Its event lies 60 s before kNow, so event time and
// handling time can't be mixed up unnoticed. The fixed id 41 lets a later update match the loaded
// event. A dealState of 2 (handled) also fills in handler, remark and an older handling time; with
// the default 16 (unhandled) they stay empty.
AlarmEventHandleInfo Record(int type, int eventState, const QString& text = QString(), int dealState = 16) {
    AlarmEventHandleInfo info;
    info.event = Event(type, 1, 0, kNow.toSecsSinceEpoch() - 60, text);
    info.event.eventState = eventState;
    info.event.eventId = 41;
    info.dealState = dealState;
    if (dealState == 2) {
        info.handler = "earlier";
        info.remark = "seen before";
        info.handleTime = kNow.addSecs(-30);
    }
    return info;
}

// The using declarations below make the dialog's own slots callable from a test, so the picture
// poll and the picture button can be run directly, without waiting for a timer or aiming a click.
class HandleDialogProbe : public Alertdeck::HandleAlarmEventDlg {
public:
    using HandleAlarmEventDlg::OnBtnPictureCilcked;
    using HandleAlarmEventDlg::OnPicUpdate;
    template <class T>
    T* Get(const char* name) const {
        // A null name becomes a null QString, which findChild takes as "any name": Get<T>(nullptr)
        // finds a child by type alone. A name that matches nothing gives a null pointer, and most
        // callers dereference the result at once, so renaming a widget makes them crash rather
        // than fail an expectation.
        return findChild<T*>(name);
    }
    // Reads the record the dialog holds at this moment, without a result signal. That is how a
    // test sees that a refused confirmation changed nothing.
    AlarmEventHandleInfo Current() const {
        AlarmEventHandleInfo info;
        GetCurrentAlarmInfo(info);
        return info;
    }
};

class HandleDialogTest : public AlertdeckTest::PageTest {
protected:
    // The base fixture comes first, then the clock. The two Take calls throw away boxes and
    // notices left by an earlier test, since the tests here compare exact counts and texts.
    void SetUp() override {
        PageTest::SetUp();
        Alertdeck::SetCurrentDateTimeForTest(kNow.toMSecsSinceEpoch());
        KBGUI::Testing::SetHeadless(true);
        KBGUI::Testing::TakeMessageBoxes();
        KBGUI::Testing::TakeNotifications();
    }
    // A box counted as unexpected fails the test here, even if its body never looked at the boxes.
    // The pinned time is then replaced by -1 so that it does not stay set for later tests.
    void TearDown() override {
        EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
        Alertdeck::SetCurrentDateTimeForTest(-1);
    }
};

// Escape, pressed in a field of the dialog on show, hands back what its x
// does.
TEST_F(HandleDialogTest, EachButtonHandsBackItsResult) {
    // The first four values index the array of button names further down, so their order must
    // match it. Escape has no button and must stay outside that range; it takes the key branch
    // instead.
    enum Button { Confirm, Remove, Cancel, TitleClose, Escape };
    struct Row {
        Button button;
        bool chooseHandled;
        int loadedState;
        int dealState;
        bool handled;  // bHandled
        bool remove;   // bRemoveAlarm
        bool completed;
    };
    // The handled flag tells whether the event was already handled when loaded, not what the
    // operator chose: the row {Confirm, true, 16, ...} ends with dealState 2 and still expects
    // false. Removing an alarm handles it whatever radio is chosen, so both Remove rows expect 2.
    // The ways out that don't complete give back the loaded dealState.
    const Row rows[] = {
        {Confirm, true, 16, 2, false, false, true},  {Confirm, false, 16, 16, false, false, true},
        {Remove, false, 16, 2, false, true, true},   {Remove, true, 16, 2, false, true, true},
        {Cancel, true, 16, 16, false, false, false}, {TitleClose, false, 16, 16, false, false, false},
        {Cancel, false, 2, 2, true, false, false},   {Confirm, false, 2, 2, true, false, true},
        {Escape, true, 16, 16, false, false, false}, {Escape, false, 2, 2, true, false, false},
    };
    for (const Row& r : rows) {
        HandleDialogProbe dialog;
        dialog.InitUpdateRemarks(Record(1080, 1, QString(), r.loadedState), "guard", 2);
        QSignalSpy finished(&dialog, &Alertdeck::HandleAlarmEventDlg::SignalHandleFinish);
        // A record loaded as handled is left untouched. Setting text from code works even on a
        // disabled field, so filling it in here would replace the "seen before" that is expected
        // back below.
        if (r.loadedState != 2) {
            dialog.Get<QLineEdit>("edtRemark")->setText("checked");
            dialog.Get<QRadioButton>(r.chooseHandled ? "radioHandled" : "radioUnhandled")->setChecked(true);
        }
        if (r.button == Escape) {
            // Only this branch shows the dialog: the key press is sent to a window that is really
            // up, while click() on a button also works on a hidden one.
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            // The remark of a handled event is read-only: the dialog has the key.
            QWidget* field = dialog.Get<QLineEdit>("edtRemark");
            QTest::keyClick(field->isEnabled() ? field : static_cast<QWidget*>(&dialog), Qt::Key_Escape);
        } else {
            const char* button[] = {"btnOk", "btnRemoveAlarm", "btnCancel", "btnClose"};
            dialog.Get<QPushButton>(button[r.button])->click();
        }
        ASSERT_EQ(finished.size(), 1) << r.button;
        const auto info = finished.at(0).at(0).value<AlarmEventHandleInfo>();
        EXPECT_EQ(info.dealState, r.dealState) << r.button << r.chooseHandled;
        // A confirmation that stores nothing says so.
        QStringList told;
        // Taking the notices also empties the store, so each row sees only its own. In this table
        // just {Confirm, false, 16, ...} expects the notice; confirming an event that was already
        // handled stays silent.
        for (const auto& notice : KBGUI::Testing::TakeNotifications()) told << notice.text;
        EXPECT_EQ(told, r.button == Confirm && r.loadedState != 2 && !r.chooseHandled
                            ? QStringList{"Nothing was stored: the alarm stays unhandled."}
                            : QStringList())
            << r.button << r.chooseHandled;
        EXPECT_EQ(finished.at(0).at(1).toBool(), r.handled);
        EXPECT_EQ(finished.at(0).at(2).toBool(), r.remove);
        EXPECT_TRUE(dialog.isHidden());
        // A result that was not completed must equal the record as loaded. The typed "checked" and
        // the handler "guard" must not leak into it, hence the comparison with a freshly built
        // Record.
        if (!r.completed) {
            EXPECT_EQ(info.handler, Record(1080, 1, QString(), r.loadedState).handler);
            EXPECT_EQ(info.remark, Record(1080, 1, QString(), r.loadedState).remark);
            continue;
        }
        const QString remark = r.loadedState == 2 ? "seen before" : "checked";
        EXPECT_EQ(info.handler, r.loadedState == 2 ? "earlier" : "guard");
        // Any completed result is stamped with the present time, even when the event stays
        // unhandled or had been handled before. An event loaded as handled 30 s ago keeps its
        // handler "earlier", but its time moves on to kNow.
        EXPECT_EQ(info.handleTime, kNow);
        // The stamp is added to the remark as well: "checked" comes back as "checked Handling
        // Time:2026-06-01 12:00:00", and a confirmed old remark gets a stamp of its own in the
        // same way.
        EXPECT_EQ(info.remark, remark + " Handling Time:" + kNowText);
        // Removal is recorded in the event's object text, not in the remark. It is a text of this
        // kind that later keeps "Remove alarm" from being offered again for the same event.
        EXPECT_EQ(AlarmObjectText(info.event), r.remove ? "Manual remove:" + kNowText : QString());
    }
}

// Made larger, the dialog gives the room to the live picture (and to the
// event's picture on the other page); the event's details, the thumbnails
// and the buttons keep their size. Made smaller again from its corner, the
// picture has its size of old. (The test's screen is smaller than the
// dialog, and a dragged edge stays on the screen: the larger size is set.)
TEST_F(HandleDialogTest, ALargerDialogGivesItsRoomToThePicture) {
    HandleDialogProbe dialog;
    dialog.InitUpdateRemarks(Record(1080, 1), "guard", 2);
    dialog.InitDisplayPos();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* pictures = dialog.Get<QStackedWidget>("stackedWidget");
    auto* live = dialog.findChild<QRealPlayCtrl*>();
    ASSERT_NE(live, nullptr);
    // The sizes are taken only after the window is exposed, when the layout has run. Taken
    // earlier, they would not be the sizes that the growth below is measured against.
    const QSize picture = pictures->size();
    const QSize liveSize = live->size();
    const QSize details = dialog.Get<QWidget>("wgtAlarmInfo")->size();
    const QSize thumbnails = dialog.Get<QWidget>("wgtThumbnails")->size();
    const QSize buttons = dialog.Get<QPushButton>("btnOk")->size();
    EXPECT_GE(picture.width(), 540);
    EXPECT_GE(picture.height(), 362);

    // Width and height grow by different amounts so that a mix-up of the two shows. A picture of
    // 540 x 362, the smallest allowed above, would become 740 x 512.
    const QSize more(200, 150);
    const QSize before = dialog.size();
    dialog.resize(before + more);
    ASSERT_EQ(dialog.size(), before + more);
    EXPECT_EQ(pictures->size(), picture + more);
    EXPECT_EQ(live->size(), liveSize + more);
    // The details column keeps its width but is stretched to the dialog's height: 150 more in
    // height, none in width. For the thumbnails below only the height is compared, as their strip
    // may widen with the picture.
    EXPECT_EQ(dialog.Get<QWidget>("wgtAlarmInfo")->size(),
              QSize(details.width(), details.height() + more.height()));
    EXPECT_EQ(dialog.Get<QWidget>("wgtThumbnails")->height(), thumbnails.height());
    EXPECT_EQ(dialog.Get<QPushButton>("btnOk")->size(), buttons);
    // The page that was hidden during the resize must have received the room too, so it is
    // switched in and measured at the larger size, before the dialog is made smaller again.
    QTest::mouseClick(dialog.Get<QLabel>("labEventCapture"), Qt::LeftButton);
    EXPECT_EQ(dialog.Get<QWidget>("wgtPicInfo")->size(), picture + more);

    kbqttest::DragCorner(dialog, QPoint(-more.width(), -more.height()));
    EXPECT_EQ(dialog.size(), before);
    EXPECT_EQ(pictures->size(), picture);
}

TEST_F(HandleDialogTest, AnEmptyHandlerIsRefusedAndAnEmptyRemarkStartsWithASpace) {
    HandleDialogProbe dialog;
    dialog.InitUpdateRemarks(Record(1, 1), "", 2);
    QSignalSpy finished(&dialog, &Alertdeck::HandleAlarmEventDlg::SignalHandleFinish);
    // The answer has to be queued before the click, because the box comes up and is answered while
    // the click is still being processed.
    KBGUI::Testing::QueueMessageBoxAnswers({0x4000});
    dialog.Get<QPushButton>("btnOk")->click();
    EXPECT_TRUE(finished.isEmpty());
    const auto boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, "Prompt");
    EXPECT_EQ(boxes[0].text, "The handler cannot be empty.");
    EXPECT_EQ(boxes[0].buttons, 0x4000);
    // The refusal comes before anything is taken over: the record is still unhandled and without a
    // handler, and the dialog can be confirmed again once a name is entered.
    EXPECT_EQ(dialog.Current().dealState, 16);
    EXPECT_TRUE(dialog.Current().handler.isEmpty());

    dialog.Get<QLineEdit>("edtHandlePerson")->setText("guard");
    // Return in the remark field works like the confirm button. As the remark is empty, the result
    // shows that the separating space is put in front of the stamp even when there is nothing to
    // separate.
    QTest::keyClick(dialog.Get<QLineEdit>("edtRemark"), Qt::Key_Return);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<AlarmEventHandleInfo>().remark, " Handling Time:" + kNowText);
}

TEST_F(HandleDialogTest, RemoveAlarmIsOfferedForOccurringRemovableTypesNotYetRemoved) {
    struct Row {
        int type;
        int eventState;
        QString text;
        int dealState;
        bool offered;
    };
    // The button needs four things at once: a removable type, eventState 1, no removal noted in
    // the text, and an unhandled event. Each row that expects false differs from the accepted
    // {1080, 1, "", 16} in just one field, so a failure points to one condition. The odd capitals
    // in the two removal texts check that case doesn't matter.
    const Row rows[] = {
        {6, 1, "", 16, true},
        {639, 1, "", 16, true},
        {1080, 1, "", 16, true},
        {1104, 1, "", 16, true},
        {1142, 1, "", 16, true},
        {1080, 2, "", 16, false},
        {1, 1, "", 16, false},
        {1080, 1, "AUTO REMOVE:2026-06-01 11:00:00", 16, false},
        {1080, 1, "manual Remove:2026-06-01 11:00:00", 16, false},
        {1080, 1, "", 2, false},
    };
    for (const Row& r : rows) {
        HandleDialogProbe dialog;
        dialog.InitUpdateRemarks(Record(r.type, r.eventState, r.text, r.dealState), "guard", 2);
        // isHidden() asks for the button's own state. The dialog is never shown here, so
        // isVisible() would be false for every row and would prove nothing.
        EXPECT_EQ(!dialog.Get<QPushButton>("btnRemoveAlarm")->isHidden(), r.offered)
            << r.type << " " << r.eventState << " " << r.text.toStdString();
    }
}

TEST_F(HandleDialogTest, AHandledEventIsShownReadOnly) {
    HandleDialogProbe dialog;
    dialog.InitUpdateRemarks(Record(1, 1, "human", 2), "guard", 2);
    EXPECT_EQ(dialog.Get<QLineEdit>("edtHandlePerson")->text(), "earlier");
    EXPECT_EQ(dialog.Get<QLineEdit>("edtRemark")->text(), "seen before");
    EXPECT_FALSE(dialog.Get<QLineEdit>("edtRemark")->isEnabled());
    EXPECT_FALSE(dialog.Get<QWidget>("wgtRadio")->isEnabled());
    EXPECT_TRUE(dialog.Get<QRadioButton>("radioHandled")->isChecked());
    // Handled elsewhere: an update of the loaded event turns an open dialog read-only.
    HandleDialogProbe open;
    open.InitUpdateRemarks(Record(1, 1), "guard", 2);
    EXPECT_TRUE(open.Get<QLineEdit>("edtRemark")->isEnabled());
    // The same state change under id 7, while the dialog holds 41: an update for another event
    // must leave this one editable.
    AlarmEventHandleInfo other = Record(1, 1, QString(), 2);
    other.event.eventId = 7;
    // The slot is called by name, and Q_ARG has to spell the type as the slot's signature does. A
    // mismatch only makes invokeMethod return false, so the first check could then pass without
    // any call. The second call, which must turn the field read-only, shows that the name and
    // types do match.
    QMetaObject::invokeMethod(&open, "OnUpdateAlarmInfo", Q_ARG(AlarmEventHandleInfo_t, other),
                              Q_ARG(QString, "x"));
    EXPECT_TRUE(open.Get<QLineEdit>("edtRemark")->isEnabled());
    QMetaObject::invokeMethod(&open, "OnUpdateAlarmInfo",
                              Q_ARG(AlarmEventHandleInfo_t, Record(1, 1, QString(), 2)), Q_ARG(QString, "x"));
    EXPECT_FALSE(open.Get<QLineEdit>("edtRemark")->isEnabled());
}

TEST_F(HandleDialogTest, BothDialogsKeepTheHandlerWithin59BytesAndRefuseForbiddenCharacters) {
    HandleDialogProbe single;
    Alertdeck::BatchHandleAlarmEventDlg batch;
    const QList<QPair<QLineEdit*, QLineEdit*>> edits = {
        {single.Get<QLineEdit>("edtHandlePerson"), single.Get<QLineEdit>("edtRemark")},
        {batch.findChild<QLineEdit*>("edtPerson"), batch.findChild<QLineEdit*>("edtRemark")}};
    // These 20 characters fit the limit of 59 characters but need 60 bytes in UTF-8, so only a
    // separate byte limit can stop them. The expected 19 characters take 57 bytes: the cut falls
    // between characters, never inside one.
    const QString wide = QString(20, QChar(0x4E2D));  // 20 x 3 bytes
    struct Check {
        QString text;
        bool handlerOk;
        bool remarkOk;
    };
    // The two fields have different rules. The handler refuses "#" and letters such as U+00E9,
    // which the remark accepts; the characters refused in the remark are refused in the handler as
    // well.
    const Check checks[] = {
        {"guard_01 (A)", true, true},
        {QString::fromUtf8("\xce\xa9mega"), true, true},  // U+03A9
        {QString::fromUtf8("\xc3\xa9"), false, true},     // U+00E9 is below U+0370
        {"a/b", false, false},
        {"ok, fine; [x] {y} 'z' = + & ^ % ~ ` -", true, true},
        {"a\\b", false, false},
        {"a:b", false, false},
        {"a*b", false, false},
        {"a?b", false, false},
        {"a\"b", false, false},
        {"a<b>", false, false},
        {"a|b", false, false},
        {"a#b", false, true},
    };
    for (const auto& pair : edits) {
        QLineEdit* handler = pair.first;
        QLineEdit* remark = pair.second;
        EXPECT_EQ(handler->maxLength(), 59);
        EXPECT_EQ(remark->maxLength(), 256);
        handler->setText(wide);
        EXPECT_EQ(handler->text(), QString(19, QChar(0x4E2D)));
        EXPECT_LE(handler->text().toUtf8().size(), 59);
        // The counterpart to the wide text: with one byte per character all 59 fit, so the byte
        // limit does not cut sooner than it must.
        handler->setText(QString(59, 'a'));
        EXPECT_EQ(handler->text().size(), 59);
        for (const Check& c : checks) {
            // validate() takes its text by non-const reference and may change it, so it works on a
            // copy and the table entry stays as written for the failure message.
            QString text = c.text;
            int pos = 0;
            EXPECT_EQ(handler->validator()->validate(text, pos) == QValidator::Acceptable, c.handlerOk)
                << c.text.toStdString();
            EXPECT_EQ(remark->validator()->validate(text, pos) == QValidator::Acceptable, c.remarkOk)
                << c.text.toStdString();
        }
    }
}

TEST_F(HandleDialogTest, TheBatchDialogCompletesEveryEventOrNone) {
    QList<AlarmEventHandleInfo> events;
    for (int i = 0; i < 3; ++i) {
        events << Record(1, 1);
        // The ids 100, 101 and 102 tell the otherwise equal events apart, so the loop over the
        // results can check that all come back, in the order they were given.
        events.last().event.eventId = 100 + i;
    }
    struct Row {
        bool handled;
        bool byReturn;
        int expected;
    };
    // The events come back all together or not at all: 3 when handled is chosen, 0 otherwise. The
    // last row repeats the first with the Return key in place of the button.
    for (const Row& r : {Row{true, false, 3}, Row{false, false, 0}, Row{true, true, 3}}) {
        Alertdeck::BatchHandleAlarmEventDlg dialog;
        dialog.InitUpdateRemarks("guard", events);
        // Unhandled is the choice before anyone touches the radios, so a hasty confirmation does
        // not mark a whole batch as handled.
        EXPECT_TRUE(dialog.findChild<QRadioButton*>("radioUnhandled")->isChecked());
        QSignalSpy finished(&dialog, &Alertdeck::BatchHandleAlarmEventDlg::SignalHandleFinish);
        dialog.findChild<QRadioButton*>(r.handled ? "radioHandled" : "radioUnhandled")->setChecked(true);
        dialog.findChild<QLineEdit*>("edtRemark")->setText("night round");
        if (r.byReturn)
            QTest::keyClick(dialog.findChild<QLineEdit*>("edtRemark"), Qt::Key_Return);
        else
            dialog.findChild<QPushButton*>("btnOk")->click();
        // The signal is sent for a confirmation that stores nothing, too. A receiver must
        // therefore expect an empty list, and can't take the signal alone as a sign that events
        // were handled.
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const auto infos = finished.at(0).at(0).value<QList<AlarmEventHandleInfo>>();
        ASSERT_EQ(infos.size(), r.expected);
        // A confirmation that stores nothing says so.
        QStringList told;
        for (const auto& notice : KBGUI::Testing::TakeNotifications()) told << notice.text;
        EXPECT_EQ(told,
                  r.handled ? QStringList() : QStringList{"Nothing was stored: the alarms stay unhandled."});
        for (int i = 0; i < infos.size(); ++i) {
            EXPECT_EQ(infos[i].event.eventId, 100 + i);
            EXPECT_EQ(infos[i].dealState, 2);
            EXPECT_EQ(infos[i].handler, "guard");
            EXPECT_EQ(infos[i].handleTime, kNow);
            EXPECT_EQ(infos[i].remark, "night round Handling Time:" + kNowText);
        }
    }
    // An empty handler is refused; Cancel hands back nothing.
    Alertdeck::BatchHandleAlarmEventDlg dialog;
    dialog.InitUpdateRemarks("", events);
    QSignalSpy finished(&dialog, &Alertdeck::BatchHandleAlarmEventDlg::SignalHandleFinish);
    KBGUI::Testing::QueueMessageBoxAnswers({0x4000});
    dialog.findChild<QPushButton*>("btnOk")->click();
    // The refused confirmation leaves the dialog usable, so the same one can be cancelled next.
    // Neither step may send the signal, which is why the spy is checked only after both.
    EXPECT_EQ(KBGUI::Testing::TakeMessageBoxes().size(), 1);
    dialog.findChild<QPushButton*>("btnCancel")->click();
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(dialog.size(), QSize(450, 250));
}

TEST_F(HandleDialogTest, APictureWrittenLateIsShownWithTheBoxesOfItsSideFile) {
    AlarmEventHandleInfo info = Record(302, 1, "human");
    // The path is loaded into the dialog before the file exists. Both this file and its side file
    // are later written to the current folder, where the absolute path points.
    info.event.picturePath = QDir::current().absoluteFilePath("late.jpg");
    HandleDialogProbe dialog;
    dialog.InitUpdateRemarks(info, "guard", 2);
    auto* picture = dialog.Get<Alertdeck::QAlarmPicture>("wgtPicInfo");
    // The dialog is never shown, so no layout can be relied on for the size. Setting it by hand
    // keeps the pixels read below inside the picture.
    picture->resize(540, 362);
    // grab() paints the widget into an image, which works without a window on the screen. Only
    // pure red counts, the colour expected of the box's lines.
    auto redAt = [picture](int x, int y) {
        return picture->grab().toImage().pixelColor(x, y) == QColor(255, 0, 0);
    };
    EXPECT_FALSE(redAt(0, 100));
    dialog.OnPicUpdate();  // not there yet: nothing changes
    // A plain green without any red in it: a red pixel found afterwards can come only from a box
    // drawn over the picture.
    QImage green(704, 576, QImage::Format_RGB32);
    green.fill(QColor(0, 128, 0));
    ASSERT_TRUE(green.save("late.jpg"));
    QFile side("late.xml");
    ASSERT_TRUE(side.open(QIODevice::WriteOnly));
    side.write(
        "<IvsRule><Objects count=\"1\"><Object><SubType type=\"human\"/>"
        "<Rect left=\"0\" top=\"0\" right=\"8192\" bottom=\"8192\"/></Object></Objects></IvsRule>");
    // Closing writes out the buffered text. If the file were still open at the next poll, the
    // dialog could read it empty or cut short and find no box.
    side.close();
    dialog.OnPicUpdate();
    // The side file's path follows the picture's ("jpg" made "xml"): the box is drawn.
    EXPECT_TRUE(redAt(0, 100));
    // The box starts at left 0 and top 0, so its lines run along the edges of the widget. The
    // point before lies on its left line, this one on its top line; together they show a box and
    // not just one stray stripe.
    EXPECT_TRUE(redAt(100, 0));
    // The "Event Capture" thumbnail switches the picture page in.
    auto* stack = dialog.Get<QStackedWidget>("stackedWidget");
    EXPECT_EQ(stack->currentIndex(), 0);
    QTest::mouseClick(dialog.Get<QWidget>("labEventCapture"), Qt::LeftButton);
    EXPECT_EQ(stack->currentIndex(), 1);
}

// The picture button hands the system opener (xdg-open, here a fake on PATH
// that notes its argument) only a real image, as a file URL; a script named
// like a picture gives the "not found" notice instead.
// The offscreen platform has no opener: alertdeck_opener_tests runs this
// test on an X server.
TEST_F(HandleDialogTest, OnlyARealImageGoesToTheSystemOpener) {
    if (QGuiApplication::platformName() == "offscreen") GTEST_SKIP() << "needs an X server";
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString record = bin.filePath("opened.txt");
    QFile fake(bin.filePath("xdg-open"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // The fake adds its first argument to the record file as one line. QString::arg replaces only
    // numbered markers, so %1 becomes the file's path while printf's %s stays as it is for the
    // shell.
    fake.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record).toUtf8());
    fake.close();
    ASSERT_TRUE(fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    // The folder goes in front of the old PATH, so the fake is found before a real xdg-open, while
    // the shell tools it needs can still be found behind it.
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + path);
    // The desktop detection must not find a desktop that has its own opener.
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("XDG_CURRENT_DESKTOP");

    // The script is executable and carries a picture's name, so neither the extension nor the file
    // mode can give the right answer. If it were run, it would leave the file "ran", which is
    // looked for at the end.
    QFile script("evil.jpg");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch ran\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save("real picture.jpg", "JPEG"));

    // Each call uses a dialog of its own: load the event, let the poll pick up the file, press the
    // button. It returns the notices this raised, so an empty list means that no "not found"
    // notice was given.
    auto open = [](const QString& file) {
        AlarmEventHandleInfo info = Record(302, 1);
        info.event.picturePath = QDir::current().absoluteFilePath(file);
        HandleDialogProbe dialog;
        dialog.InitUpdateRemarks(info, "guard", 2);
        dialog.OnPicUpdate();
        dialog.OnBtnPictureCilcked();
        return KBGUI::Testing::TakeNotifications();
    };
    const auto notices = open("evil.jpg");
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().text, "Alarm event captrue is not found.");
    EXPECT_TRUE(open("real picture.jpg").isEmpty());
    // The shell makes the file before printf fills it: wait for its line.
    const bool opened = AlertdeckTest::WaitFor([&] { return QFileInfo(record).size() > 0; }, 10000);
    // The environment is put back before the ASSERT on the result, which leaves the test at once
    // when it fails and would carry the changed PATH into the tests that follow.
    qputenv("PATH", path);
    // A variable that was not set before stays unset. Writing back the empty value would create
    // it.
    if (!desktop.isEmpty()) qputenv("XDG_CURRENT_DESKTOP", desktop);
    ASSERT_TRUE(opened);
    QFile seen(record);
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    const QByteArray expected =
        QUrl::fromLocalFile(QDir::current().absoluteFilePath("real picture.jpg")).toEncoded();
    // A local path starts with one slash and the URL adds two, so exactly three are right. The
    // encoded form also turns the space of "real picture.jpg" into %20, so the opener gets the
    // name as a single argument.
    EXPECT_TRUE(expected.startsWith("file:///") && !expected.startsWith("file:////"));
    // Comparing the whole file, less the last line break, also shows that the opener was called
    // just once: a call for evil.jpg would have left another line in front.
    EXPECT_EQ(seen.readAll().trimmed(), expected);
    EXPECT_FALSE(QFile::exists("ran"));
}

// The record-access component as the dialog meets it: it answers each
// search with the records it holds and remembers what it was asked.
class FakeRecords final : public DCM::IRecordAccessComponent {
public:
    // One search as it was asked for. The camera is kept as a string of its own, since the
    // caller's pointer need not outlive the call.
    struct Query {
        int64_t time;
        int type;
        std::string camera;
    };
    std::vector<Query> queries;
    // Given out as a copy for each search, so it serves any number of them. It starts empty, which
    // is the "nothing found" case.
    std::list<DCM::RecordInfo> answer;

    // Finding nothing is not an error here: the call returns 0 with an empty list, so the dialog
    // has to look at the list and not only at the return value.
    int QueryAlarmRecord(int64_t time, int type, const char* camera,
                         std::list<DCM::RecordInfo>* out) override {
        queries.push_back({time, type, camera});
        *out = answer;
        return 0;
    }
    // This and the overrides below are there to satisfy the interface. They note nothing, so a
    // test would not see it if the dialog called one of them.
    int AddRecordIndex(const std::string&, int64_t, int64_t, const std::string&, int) override { return -1; }
    void* GetRecordSink() override { return nullptr; }
    int StartRecord(int, const char*, int, const char*, const char*, const char*, void*, int) override {
        return 0;
    }
    int CheckRecord(int) override { return -1; }
    int StopRecord(int) override { return -1; }
    std::string GetRecordFilePath(int) override { return {}; }
};

// A recording in the folder "rec" of the current folder.
DCM::RecordInfo FoundRecord(const char* head, const char* tail, const char* path, const char* camera) {
    // Each text is cut to the size of its field and terminated. The folder part ends in "/"
    // because the path is the two parts joined: ".../rec/" and "a.simrec" give ".../rec/a.simrec".
    DCM::RecordInfo r;
    std::snprintf(r.labelHead, sizeof r.labelHead, "%s", head);
    std::snprintf(r.labelTail, sizeof r.labelTail, "%s", tail);
    std::snprintf(r.filePathHead, sizeof r.filePathHead, "%s",
                  (QDir::current().absoluteFilePath("rec") + "/").toUtf8().constData());
    std::snprintf(r.filePathTail, sizeof r.filePathTail, "%s", path);
    std::snprintf(r.cameraId, sizeof r.cameraId, "%s", camera);
    return r;
}

// What a replay dialog showed, copied out while it was open, so the values can be checked after it
// has closed. If none appeared, opened stays false.
struct Replay {
    bool opened = false;
    QString camera, path, name, shown;
    QDateTime time;
};

// Gives null as long as the active modal widget is missing or of another kind, so it can serve as
// the condition to wait on. A menu is a popup and not a modal dialog, hence the different query in
// OpenMenu.
QAlarmEventPlayer* OpenReplay() {
    return qobject_cast<QAlarmEventPlayer*>(QApplication::activeModalWidget());
}
QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

// Notes the replay dialog that is about to run and closes it.
void CloseReplaySoon(Replay& replay) {
    // This must be set up before the click that opens the replay, because that click does not
    // return until the dialog is closed. The caller's Replay is captured by reference and has to
    // live until then.
    kbqttest::WhenShown(OpenReplay, [&replay](QAlarmEventPlayer* player) {
        // The values follow the order in which Replay declares its fields. Camera, path, name and
        // shown are all strings, so the compiler would not notice if two were swapped.
        replay = {true,           player->CameraId(),  player->FilePath(),
                  player->Name(), player->ShownText(), player->AlarmTime()};
        // Ends the dialog's run, so the click that opened it can return and the test can go on.
        player->reject();
    });
}

// The dialog's video over the fixture site, with the host's device manager,
// access-control user data, live streams and a record-access component.
class DialogVideoTest : public HandleDialogTest {
protected:
    // The site is loaded before the host is bound, as the tests look up its devices and cameras.
    // Without a delay for the first frame the live picture need not be waited for; TearDown sets
    // 300 again, as the setting outlives this fixture.
    void SetUp() override {
        HandleDialogTest::SetUp();
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(AlertdeckTest::SiteFixturePath()));
        DCM::Testing::SetFirstFrameDelay(0);
        Bind(true, true);
    }
    void TearDown() override {
        DCM::Testing::SetFirstFrameDelay(300);
        HandleDialogTest::TearDown();
    }
    // Sets up the host anew and can be called again within a test. False binds a null pointer,
    // which stands for a host without that component; streams and records are bound in either
    // case.
    void Bind(bool devices, bool userData) {
        m_bound.host.devices = devices ? &m_devices : nullptr;
        m_bound.host.userData = userData ? &m_userData : nullptr;
        m_bound.host.streams = DCM::GetRealStreamComponent();
        m_bound.host.records = static_cast<DCM::IRecordAccessComponent*>(&m_records);
        m_bound.registry.GetMoudleManager(theApp);
    }
    // An event with both places a camera can be taken from: its own camera id and the source id.
    // The tests leave one of them empty to see which is used.
    static AlarmEventHandleInfo On(int type, const QString& cameraId, const QString& sourceId) {
        AlarmEventHandleInfo info = Record(type, 1);
        info.event.cameraId = cameraId;
        info.event.typeInfo.sourceId = sourceId;
        return info;
    }

    AlertdeckTest::RecordingDevices m_devices;
    KWDXModel::ACSUserDataManager m_userData;
    FakeRecords m_records;
    // Declared last and so destroyed first: the host points to the three members above and must
    // not outlive them.
    AlertdeckTest::BoundHost m_bound;
};

TEST_F(DialogVideoTest, TheRealPagePlaysTheEventsCameraByTheCameraIdRules) {
    // The ids have four parts split by "$", the last being the channel. For the door-station type
    // 205 the channel becomes 0 whatever was given, so "1$1$0$1" plays "1$1$0$0". An empty
    // "played" means that no video may start, and "text" is then what the pane has to say; for the
    // last three rows it says nothing.
    const struct {
        const char* what;
        int type;
        QString cameraId, sourceId;
        bool devices, userData;
        QString played, text;
    } rows[] = {
        {"empty camera id: the source id", 1, "", "1$1$0$1", true, true, "1$1$0$1", ""},
        {"door station: channel 0", 205, "", "1$1$0$1", true, true, "1$1$0$0", ""},
        {"channel -1: channel 0", 1, "", "1$1$0$-1", true, true, "1$1$0$0", ""},
        {"door: its linked camera", 15, "2$1$0$1", "2$3$0$2302", true, true, "1$1$0$1", ""},
        {"door-station type on a door: channel 0, then its camera", 205, "2$1$0$1", "", true, true, "1$1$0$0",
         ""},
        {"offline device", 1, "12$1$0$3", "", true, true, "", "Device Offline"},
        // An online device is never said to be offline: an id without video
        // names what has none.
        {"input of an online device without a camera", 1080, "5$1$0$0", "5$3$0$5101", true, true, "",
         "Controller-1 has no video"},
        {"door without a camera", 15, "7$1$0$0", "7$3$0$7301", true, true, "", "Door-17 has no video"},
        {"input of a recorder with cameras", 2, "", "1$3$0$1", true, true, "", "Alarm Input 2 has no video"},
        {"camera the recorder does not have", 1, "", "1$1$0$7", true, true, "", "No video"},
        {"neither id has four parts", 1, "1$1$0", "7", true, true, "", ""},
        {"no device manager", 1, "1$1$0$0", "", false, true, "", ""},
        {"no access-control user data", 1, "1$1$0$0", "", true, false, "", ""},
    };
    for (const auto& row : rows) {
        // The host is set before the dialog is created, so that each row's dialog meets the
        // components it asks for and not those of the row before.
        Bind(row.devices, row.userData);
        HandleDialogProbe dialog;
        auto* player = dialog.Get<QRealPlayCtrl>(nullptr);
        ASSERT_NE(player, nullptr);
        dialog.InitUpdateRemarks(On(row.type, row.cameraId, row.sourceId), "guard", 2);
        EXPECT_EQ(dialog.Get<QStackedWidget>("stackedWidget")->currentIndex(), 0) << row.what;
        EXPECT_EQ(player->WndCamera(0), row.played) << row.what;
        // The pane's text is compared only where nothing plays. In the other rows the text column
        // has no meaning.
        if (row.played.isEmpty()) {
            EXPECT_EQ(player->WndText(0), row.text) << row.what;
        }
    }
}

TEST_F(DialogVideoTest, OnlyItsOwnPlayersTalkAndCloseButtonsAct) {
    HandleDialogProbe dialog;
    auto* player = dialog.Get<QRealPlayCtrl>(nullptr);
    dialog.InitUpdateRemarks(On(1, "1$1$0$0", ""), "guard", 2);
    ASSERT_EQ(player->WndCamera(0), "1$1$0$0");
    // A pane's tools are made when it is shown, only those it offers.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* window = player->findChild<QWidget*>("PlayWindow0");
    EXPECT_EQ(window->findChild<QPushButton*>("btnTool0"), nullptr) << "no recording here";
    // Called directly, the slot is not reached through the dialog's own player. The same tool
    // number 6 does close the video when it comes from that player's button further down, so the
    // number alone must not decide.
    dialog.OnBtnClick(0, 6, nullptr);
    EXPECT_EQ(player->WndCamera(0), "1$1$0$0") << "another player's close";
    window->findChild<QPushButton*>("btnTool29")->click();
    EXPECT_EQ(player->WndText(0), "Talk is not supported");
    window->findChild<QPushButton*>("btnTool6")->click();
    EXPECT_EQ(player->WndCamera(0), "");
    // Each click on "Real" opens the video again.
    QTest::mouseClick(dialog.Get<QWidget>("labRealPaly"), Qt::LeftButton);
    EXPECT_EQ(player->WndCamera(0), "1$1$0$0");
    dialog.findChild<QPushButton*>("btnCancel")->click();
    EXPECT_EQ(player->WndCamera(0), "") << "every result closes the video";
}

TEST_F(DialogVideoTest, TheSearchTimeIsUtcExceptForDoorStationsOwnEvents) {
    const int utc = QCommon::GetDeviceUTCTime(1);
    // With an offset of 0 the two kinds of rows would expect the same time, and the test would
    // pass without checking anything.
    ASSERT_NE(utc, 0) << "the fixture's recorder is not in UTC";
    const struct {
        int deviceType;  // 0: the recorder's own
        int alarmType;
        QString cameraId;
        bool subtracted;
        const char* camera;
    } rows[] = {
        {0, 1, "1$1$0$1", true, "1$1$0$1"},
        {10, 118, "1$1$0$1", true, "1$1$0$1"},
        {10, 1, "1$1$0$1", false, "1$1$0$1"},
        {0, 205, "1$1$0$1", true, "1$1$0$0"},
    };
    for (const auto& row : rows) {
        // The device manager is shared by all rows, so a type set for one has to be cleared before
        // the next.
        m_devices.types.clear();
        if (row.deviceType) m_devices.types[1] = row.deviceType;
        HandleDialogProbe dialog;
        const AlarmEventHandleInfo info = On(row.alarmType, row.cameraId, "");
        dialog.InitUpdateRemarks(info, "guard", 2);
        Replay replay;
        CloseReplaySoon(replay);
        dialog.Get<QPushButton>("btnPlayBack")->click();
        ASSERT_FALSE(m_records.queries.empty());
        const FakeRecords::Query asked = m_records.queries.back();
        // An event time T is asked for as T less the device's offset, for example T - 3600 with an
        // offset of 3600. Just the row with device type 10 and alarm type 1 asks for T itself; the
        // same device with alarm type 118 is converted like the recorder's own events.
        EXPECT_EQ(asked.time, info.event.eventTime - (row.subtracted ? utc : 0)) << row.alarmType;
        EXPECT_EQ(asked.type, row.alarmType);
        EXPECT_EQ(asked.camera, row.camera);
        EXPECT_TRUE(replay.opened) << "nothing found: the replay at the event's time";
    }
}

TEST_F(DialogVideoTest, TheRecordMenuListsTheRecordingsAndReplaysAtTheEventTime) {
    const std::string longName(300, 'W');
    // The long label is made of two parts of 63 characters. With " / " between them it has 129,
    // far more than a menu entry should show, while the first record stays short for comparison.
    m_records.answer = {FoundRecord("A", "B", "a.simrec", "1$1$0$1"),
                        FoundRecord(longName.substr(0, 63).c_str(), longName.substr(0, 63).c_str(),
                                    "long.simrec", "1$1$0$1")};
    HandleDialogProbe dialog;
    const AlarmEventHandleInfo info = On(1, "1$1$0$1", "");
    dialog.InitUpdateRemarks(info, "guard", 2);
    // Recording A: a frame a second from 10 s before the event to 10 s after.
    ASSERT_TRUE(QDir().mkpath("rec"));
    QFile file("rec/a.simrec");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("SIMREC 1 1$1$0$1 0\n");
    // Frame i + 1 gets the time event - 10 + i. The event itself falls on i = 10 and so on frame
    // 11, which is why the replay is expected to show "#11" further down.
    for (int i = 0; i <= 20; ++i)
        file.write(QStringLiteral("%1 %2 2\n").arg(i + 1).arg(info.event.eventTime - 10 + i).toUtf8());
    file.close();
    const QString longLabel = QString::fromStdString(longName.substr(0, 63) + " / " + longName.substr(0, 63));
    struct Entry {
        QString text, tip, name, path, camera;
        qint64 time;
    };
    QList<Entry> entries;
    Replay replay;
    // All of this runs while the click on the playback button is still waiting in the menu. The
    // entries are copied here because the menu is gone once the click returns.
    kbqttest::WhenShown(OpenMenu, [&](QMenu* menu) {
        for (QAction* a : menu->actions())
            entries << Entry{a->text(),
                             a->toolTip(),
                             a->property("strName").toString(),
                             a->property("strFilePath").toString(),
                             a->property("strCameraId").toString(),
                             a->property("iTime").toLongLong()};
        // Must come before the key press: choosing the entry opens the replay, which would
        // otherwise wait for someone to close it.
        CloseReplaySoon(replay);
        menu->setActiveAction(menu->actions().at(0));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    dialog.Get<QPushButton>("btnPlayBack")->click();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].text, "A / B");
    EXPECT_EQ(entries[0].tip, "A / B");
    EXPECT_EQ(entries[0].name, "A / B");
    EXPECT_EQ(entries[0].path, QDir::current().absoluteFilePath("rec/a.simrec"));
    EXPECT_EQ(entries[0].camera, "1$1$0$1");
    EXPECT_EQ(entries[0].time, info.event.eventTime);
    // Only the visible text is shortened, ending in an ellipsis. The name property and the tool
    // tip keep the whole label, and it is the name property that stands for the recording when it
    // is replayed.
    EXPECT_TRUE(entries[1].text.endsWith(QChar(0x2026))) << entries[1].text.toStdString();
    EXPECT_LT(entries[1].text.size(), longLabel.size());
    EXPECT_EQ(entries[1].name, longLabel);
    EXPECT_EQ(entries[1].tip, longLabel);
    // The replay of the chosen record starts at the event's time, not the record's.
    ASSERT_TRUE(replay.opened);
    EXPECT_EQ(replay.path, QDir::current().absoluteFilePath("rec/a.simrec"));
    EXPECT_EQ(replay.camera, "1$1$0$1");
    EXPECT_EQ(replay.name, "A / B");
    EXPECT_EQ(replay.time.toSecsSinceEpoch(), info.event.eventTime);
    EXPECT_EQ(replay.time.timeSpec(), Qt::LocalTime);
    EXPECT_TRUE(replay.shown.startsWith("#11\n")) << replay.shown.toStdString();
    EXPECT_TRUE(OpenMenu() == nullptr);
}

TEST_F(DialogVideoTest, TwoReplaysLeaveOneReplayDialog) {
    HandleDialogProbe dialog;
    dialog.InitUpdateRemarks(On(1, "1$1$0$1", ""), "guard", 2);
    // A QPointer turns null when its object is deleted. It can therefore tell a first replay
    // dialog that was destroyed from one that was merely closed and kept as a child.
    QPointer<QAlarmEventPlayer> first;
    for (int i = 0; i < 2; ++i) {
        Replay replay;
        CloseReplaySoon(replay);
        dialog.Get<QPushButton>("btnPlayBack")->click();
        ASSERT_TRUE(replay.opened);
        if (i == 0) first = dialog.findChild<QAlarmEventPlayer*>();
    }
    EXPECT_TRUE(first.isNull());
    // A closed replay dialog stays a child until the next replay or CloseRecordPlayer. That call
    // deletes it at once, as the list is empty right after it, with no event loop in between.
    EXPECT_EQ(dialog.findChildren<QAlarmEventPlayer*>().size(), 1);
    dialog.CloseRecordPlayer();
    EXPECT_TRUE(dialog.findChildren<QAlarmEventPlayer*>().isEmpty());
}

TEST_F(DialogVideoTest, WithoutRecordsTheReplayOpensOrTheOperatorIsTold) {
    const struct {
        const char* what;
        QString cameraId;
        bool devices;
        bool notified;
    } rows[] = {
        {"a recorder: the replay at the event's time", "1$1$0$1", true, false},
        {"no such device", "99$1$0$0", true, true},
        {"an access controller without video channels", "2$1$0$0", true, true},
        {"no device manager", "1$1$0$1", false, true},
    };
    for (const auto& row : rows) {
        Bind(row.devices, true);
        // The list of searches grows over the rows, so each row compares with the count before its
        // own click. Without a device manager no search is made at all; an unknown device is still
        // searched for before the operator is told.
        const size_t asked = m_records.queries.size();
        HandleDialogProbe dialog;
        const AlarmEventHandleInfo info = On(1, row.cameraId, "");
        dialog.InitUpdateRemarks(info, "guard", 2);
        Replay replay;
        // Set up only where a replay should open. In the other rows nothing would appear for it to
        // close, and the wait would outlast its row.
        if (!row.notified) CloseReplaySoon(replay);
        dialog.Get<QPushButton>("btnPlayBack")->click();
        EXPECT_EQ(m_records.queries.size(), asked + (row.devices ? 1 : 0)) << row.what;
        const auto notices = KBGUI::Testing::TakeNotifications();
        if (row.notified) {
            ASSERT_EQ(notices.size(), 1) << row.what;
            EXPECT_EQ(notices.first().text, "No records were found.");
            EXPECT_EQ(notices.first().kind, 1);
            EXPECT_EQ(notices.first().title, "");
            continue;
        }
        EXPECT_TRUE(notices.isEmpty());
        ASSERT_TRUE(replay.opened) << row.what;
        EXPECT_EQ(replay.camera, row.cameraId);
        // With no recording found, the replay has no file. It takes the name of the device and the
        // time of the event instead, and says "No record" in place of a picture.
        EXPECT_EQ(replay.path, "");
        EXPECT_EQ(replay.name, "Recorder-1");
        EXPECT_EQ(replay.time.toSecsSinceEpoch(), info.event.eventTime);
        EXPECT_EQ(replay.shown, "No record");
    }
}

}  // namespace
