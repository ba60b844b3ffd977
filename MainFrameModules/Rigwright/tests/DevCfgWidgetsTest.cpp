// The small widgets of the device pages: the waiting overlay and its
// animation, the configuration-file chooser, the operation page frame, the
// focus-reporting edits and the time-section helpers.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include "Bellwork/CFloatDialog.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDevCfgBackground.h"
#include "DeviceConfig/CDevCfgButton.h"
#include "DeviceConfig/CDevCfgConfigFile.h"
#include "DeviceConfig/CDevCfgFireWall.h"
#include "DeviceConfig/CDevCfgNetConfig.h"
#include "DeviceConfig/DevCfgDateTimeEdit.h"
#include "DeviceConfig/QDevCfgGlobal.h"
#include "DeviceConfig/Testing.h"
#include "DeviceConfig/WaitingWidget_DevCfgCtrl.h"
#include "Keystone/TimeSect.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

// Relative to the current folder, so it resolves only while a DevCfgAppFolder with its linked skin
// is alive.
const char* const kLoadingPicture = "./Skin/theme1/common/loading.gif";

class DevCfgWidgetsTest : public ::testing::Test {
protected:
    // The divisor outlasts the case that sets it; left at 1000, it would cut the waits of every
    // later case in the program.
    void TearDown() override { Testing::SetWaitDivisor(1); }
    DevCfgAppFolder folder;
};

TEST_F(DevCfgWidgetsTest, TheOverlayAnimationNeedsQtsGifPlugInAndGivesTheOverlayItsSize) {
    // Checked before the movie, so that a missing plug-in is reported as the cause rather than
    // just an invalid picture.
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("gif")) << "libqt5gui5's gif plug-in";
    QMovie movie(kLoadingPicture);
    ASSERT_TRUE(movie.isValid());
    EXPECT_EQ(movie.frameCount(), 2);
    QWidget parent;
    WaitingWidget_DevCfgCtrl overlay(&parent);
    // Equal minimum and maximum sizes mean the overlay is fixed at 64 by 64 and no layout can
    // stretch it.
    EXPECT_EQ(overlay.minimumSize(), QSize(64, 64));
    EXPECT_EQ(overlay.maximumSize(), QSize(64, 64));
}

TEST_F(DevCfgWidgetsTest, TheOverlayTimesOutOnceAndAStopDecidesWhatItEmits) {
    Testing::SetWaitDivisor(1000);  // 20 s are 20 ms
    QWidget parent;
    WaitingWidget_DevCfgCtrl overlay(&parent);
    QSignalSpy unnormal(&overlay, &WaitingWidget_DevCfgCtrl::sgnUnNormalExit);
    QSignalSpy ready(&overlay, &WaitingWidget_DevCfgCtrl::sgnReadyToStopWaiting);

    overlay.SetTimeOut(20);
    overlay.StartWaiting();
    EXPECT_TRUE(overlay.IsWaiting());
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_TRUE(overlay.isModal());
    // Given while the first wait runs, -1 must not cancel the 20 ms already counting; it takes
    // effect at the next StartWaiting, which then has no time-out.
    overlay.SetTimeOut(-1);  // only for the next wait
    ASSERT_TRUE(WaitFor([&] { return unnormal.count() == 1; }));
    // Three times the 20 ms time-out, so a timer that repeated would have raised the count above 1
    // by now.
    QTest::qWait(60);
    EXPECT_EQ(unnormal.count(), 1) << "a time-out fires once per wait";
    EXPECT_FALSE(overlay.IsWaiting());
    EXPECT_FALSE(overlay.isVisible());

    overlay.StartWaiting();  // no time-out now
    QTest::qWait(60);
    EXPECT_TRUE(overlay.IsWaiting());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Without the cancel setting, Escape only emits sgnReadyToStopWaiting. The overlay goes on
    // waiting until its owner calls StopWaiting.
    QCoreApplication::sendEvent(&overlay, &escape);
    EXPECT_EQ(ready.count(), 1);
    EXPECT_TRUE(overlay.IsWaiting());
    // True marks a normal end: the wait stops and sgnUnNormalExit stays at the one emission from
    // the time-out.
    overlay.StopWaiting(true);
    EXPECT_EQ(unnormal.count(), 1);
    EXPECT_FALSE(overlay.IsWaiting());

    overlay.SetPressESCToCancel(true);
    // GetIfCanceled reports the setting just made, not that a wait has been cancelled; none is
    // running here.
    EXPECT_TRUE(overlay.GetIfCanceled());
    QCoreApplication::sendEvent(&overlay, &escape);  // hidden: dropped
    EXPECT_EQ(unnormal.count(), 1);
    overlay.StartWaiting();
    // With the setting on and the overlay waiting, the same key ends the wait and counts as an
    // abnormal exit, the second.
    QCoreApplication::sendEvent(&overlay, &escape);
    EXPECT_EQ(unnormal.count(), 2);
    EXPECT_FALSE(overlay.IsWaiting());
    // False emits the abnormal exit even though the wait is already over, hence 3.
    overlay.StopWaiting(false);
    EXPECT_EQ(unnormal.count(), 3);
}

TEST_F(DevCfgWidgetsTest, TheChooserRecordsTheButtonPressedOrNothing) {
    struct Row {
        const char* button;  // null: closed without a choice
        int result;
        int choice;
    };
    const Row rows[] = {{"btnImport", QDialog::Accepted, 1},
                        {"btnExport", QDialog::Accepted, 2},
                        {nullptr, QDialog::Rejected, 0}};
    for (const Row& row : rows) {
        // A fresh chooser for each row, so the 0 expected after closing cannot be a choice left
        // over from the row before.
        CDevCfgConfigFile chooser(nullptr);
        EXPECT_EQ(chooser.size(), QSize(300, 200));
        // exec blocks, so the press is queued first and runs inside its event loop. Capturing by
        // reference works because exec returns only after the press, while row and chooser still
        // exist.
        QTimer::singleShot(0, [&] {
            if (row.button != nullptr) {
                chooser.findChild<QPushButton*>(row.button)->click();
            } else {
                chooser.OnCloseBtmClicked();
            }
        });
        EXPECT_EQ(chooser.exec(), row.result);
        EXPECT_EQ(chooser.GetChoice(), row.choice);
    }
}

TEST_F(DevCfgWidgetsTest, TheFrameFollowsItsParentOnePixelSmallerAndRewritesItsSkinFolder) {
    struct Row {
        QPoint parentAt;
        QSize parentSize;
        QRect frame;
    };
    // Wherever the parent sits, the frame covers it from its own corner.
    const Row rows[] = {{{0, 0}, {400, 300}, {0, 0, 399, 299}}, {{10, 20}, {400, 300}, {0, 0, 399, 299}}};
    for (const Row& row : rows) {
        QWidget top;
        top.resize(600, 500);
        QWidget parent(&top);
        parent.move(row.parentAt);
        // Made while the parent has its default size, so the geometry checked below can only come
        // from following the later resize.
        CDevCfgBackground frame(&parent);
        top.show();  // a hidden widget is told of its resize only once shown
        EXPECT_EQ(frame.objectName(), "CDevCfgBackground");
        parent.resize(row.parentSize);
        // Frame geometry is in the parent's coordinates: a 400 by 300 parent gives 0, 0, 399, 299
        // whether it sits at 0, 0 or at 10, 20.
        EXPECT_EQ(frame.geometry(), row.frame);
    }
    // With no parent there is nothing to follow; the frame must still be constructible and keep
    // its size when some other widget is resized.
    CDevCfgBackground orphan(nullptr);
    const QSize before = orphan.size();
    QWidget unrelated;
    unrelated.resize(200, 100);
    EXPECT_EQ(orphan.size(), before);
    // The replacement ignores case and is not limited to paths: "skin" in the URL and "SKIN" in
    // the style sheet's comment both become "Skin".
    EXPECT_EQ(CDevCfgBackground::RewriteSkinFolder("QWidget { image: url(./skin/a.png); } /* SKIN */"),
              "QWidget { image: url(./Skin/a.png); } /* Skin */");
}

// The header's captions show whole in the lines below the picture, at the
// button's width, or elided with the whole caption in the tool tip.
TEST_F(DevCfgWidgetsTest, HeaderCaptionsWrapIntoTheButtonOrKeepTheWholeTextInTheToolTip) {
    for (const char* caption :
         {"Time Settings", "Restart", "Extract Personnel", "Extract Attendance Record", "Upgrade",
          "Local Alarm Link", "Soft Reset", "Hard Reset", "ModifyPassword", "Firewall", "IP Config",
          "Config File",
          "A caption far too long to be shown in the three lines that the button has room for"}) {
        CDevCfgButton button;
        button.setFixedSize(120, 120);
        button.SetDevCfgButtonInfo("none.png", caption, Qt::white);
        const QString shown = CDevCfgButton::FitCaption(caption, button.CaptionFont());
        const QStringList lines = shown.split('\n');
        const QFontMetrics fm(button.CaptionFont());
        // The text area is 43 pixels high. At a line spacing of 14, for example, three lines take
        // 42 and fit, while a fourth would need 56.
        EXPECT_LE(lines.size() * fm.lineSpacing(), 43) << caption;
        for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line), 120) << caption;
        // Wrapping only turns spaces into line breaks, so undoing it gives back the caption
        // exactly when nothing was elided. Then no tool tip is set; otherwise the text carries an
        // ellipsis and the tool tip holds the whole caption.
        if (QString(shown).replace('\n', ' ') == caption) {
            EXPECT_TRUE(button.toolTip().isEmpty()) << caption;
        } else {
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << caption;
            EXPECT_EQ(button.toolTip(), caption);
        }
    }
    // The captions once cut on one line now show whole.
    for (const char* caption : {"Extract Attendance Record", "Extract Personnel"}) {
        // The loop above would also accept these two elided with a tool tip; here they must come
        // through whole.
        EXPECT_EQ(CDevCfgButton::FitCaption(caption, CDevCfgButton().CaptionFont()).replace('\n', ' '),
                  caption);
    }
}

// What a button draws itself, without the window background behind it (whose
// colour follows the enabled state anyway).
QImage Drawn(QWidget* button) {
    // A QImage made from a size starts with undefined pixels. Without the transparent fill, two
    // drawings of the same button could differ by chance and the comparisons would mean nothing.
    QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// While the firewall is off its rules cannot be edited: "+" and delete are
// disabled and drawn so by the page's skin, not as the live buttons.
TEST_F(DevCfgWidgetsTest, TheFirewallsAddAndDeleteLookDisabledWhileItIsOff) {
    QWidget header;
    CDevCfgFireWall page(&header);
    // With no style sheet the buttons would fall back to the platform's look and the drawings
    // would say nothing about the skin, so the case stops here.
    ASSERT_FALSE(page.styleSheet().isEmpty()) << "the page's skin";
    QWidget* form = page.GetFloatDialog();
    form->resize(450, 700);
    form->show();
    auto* enable = form->findChild<QPushButton*>("btnEnable");
    QWidget* const buttons[] = {form->findChild<QPushButton*>("btnAdd"),
                                form->findChild<QPushButton*>("btnDelete")};
    // The page starts with the firewall off, so the first click turns it on. The drawings taken
    // now are the reference for both later states.
    enable->click();  // on
    QList<QImage> live;
    for (QWidget* button : buttons) {
        ASSERT_TRUE(button->isEnabled());
        live << Drawn(button);
    }
    enable->click();  // off
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(buttons[i]->isEnabled());
        // Being disabled is not enough: a skin without a disabled style would pass the check above
        // and still draw the button as live.
        EXPECT_NE(Drawn(buttons[i]), live[i]) << "drawn as when it is live";
    }
    enable->click();  // on again
    // Back to the very same pixels, which shows that the difference above came from the enabled
    // state and not from something like focus.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Drawn(buttons[i]), live[i]);
    form->hide();
}

// The port rows' hints show their whole text at the dialog's fixed size.
TEST_F(DevCfgWidgetsTest, TheRuleDialogsPortHintsAreNotCut) {
    CDevCfgNetConfig dialog;
    dialog.show();
    // Lets the layout settle; geometry read earlier could still be the sizes from before the
    // dialog was shown.
    QCoreApplication::processEvents();
    for (const char* name : {"labStartPortTip", "labEndPortTip"}) {
        SCOPED_TRACE(name);
        auto* hint = dialog.findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->text(), "(1-65535)");
        // The contents rectangle leaves out the label's margins, so it is the width the text
        // really has.
        EXPECT_GE(hint->contentsRect().width(), hint->fontMetrics().horizontalAdvance(hint->text()));
        const QWidget* row = hint->parentWidget();
        // The hint's geometry is in its row's coordinates, so it is held against the row's own
        // rectangle. The row is then mapped into the dialog, since it could itself run past the
        // dialog's edge.
        EXPECT_LE(hint->geometry().right(), row->rect().right());
        EXPECT_TRUE(row->isVisible());
        EXPECT_LE(row->mapTo(&dialog, row->rect().topRight()).x(), dialog.width());
    }
}

TEST_F(DevCfgWidgetsTest, EditsTellFocusChangesBeforeHandlingThem) {
    QStringList seen;  // outlives the edits, which still report as they go
    QWidget window;
    auto* date = new CDevCfgDateEdit(&window);
    auto* time = new CDevCfgTimeEdit(&window);
    QObject::connect(date, &CDevCfgDateEdit::sgnFocusChanged,
                     [&](bool in) { seen << (in ? "date in" : "date out"); });
    QObject::connect(time, &CDevCfgTimeEdit::sgnFocusChanged,
                     [&](bool in) { seen << (in ? "time in" : "time out"); });
    window.show();
    window.activateWindow();
    // Qt delivers focus events only within the active window, so without this the list could stay
    // empty or incomplete.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    date->setFocus();
    QCoreApplication::processEvents();
    time->setFocus();
    QCoreApplication::processEvents();
    // The edit losing focus reports before the one gaining it. There is no "time out" yet because
    // the time edit still has the focus.
    EXPECT_EQ(seen, QStringList({"date in", "date out", "time in"}));
}

TEST_F(DevCfgWidgetsTest, TimeSectionsShowTheEndOfTheDayAs235959AndBack) {
    struct Row {
        Quelt::TimeSect sect;
        QTime begin;
        QTime end;
    };
    Quelt::TimeSect day;
    // 24:00:00 marks the end of the day, which QTime cannot hold since its hours stop at 23. The
    // edit shows 23:59:59 instead, and converting back must give 24, 0, 0 rather than 23, 59, 59.
    day.endHour = 24;
    Quelt::TimeSect noon;
    noon.beginHour = 12;
    noon.beginMinute = 30;
    noon.beginSecond = 15;
    noon.endHour = 13;
    const Row rows[] = {{day, QTime(0, 0, 0), QTime(23, 59, 59)}, {noon, QTime(12, 30, 15), QTime(13, 0, 0)}};
    for (const Row& row : rows) {
        QTimeEdit begin;
        QTimeEdit end;
        Quelt::TimeSect sect = row.sect;
        EXPECT_TRUE(DCM::QDevCfgGlobal::TimeSectToTimeEdit(&sect, &begin, &end));
        EXPECT_EQ(begin.time(), row.begin);
        EXPECT_EQ(end.time(), row.end);
        Quelt::TimeSect back;
        // A marker value: the conversion back must fill in the six time fields only and leave this
        // one alone.
        back.nReserved = 99;
        EXPECT_TRUE(DCM::QDevCfgGlobal::TimeEditToTimeSect(&begin, &end, &back));
        EXPECT_EQ(back.nReserved, 99) << "the leading part is not touched";
        // All six fields are compared at once. The noon row, 12:30:15 to 13:00:00, shows that an
        // ordinary time passes through both conversions unchanged.
        EXPECT_EQ(std::make_tuple(back.beginHour, back.beginMinute, back.beginSecond, back.endHour,
                                  back.endMinute, back.endSecond),
                  std::make_tuple(row.sect.beginHour, row.sect.beginMinute, row.sect.beginSecond,
                                  row.sect.endHour, row.sect.endMinute, row.sect.endSecond));
    }
    // A device nobody has set counts as logged in; only an explicit false changes that.
    EXPECT_TRUE(DCM::QDevCfgGlobal::GetDevLogin("never set"));
    DCM::QDevCfgGlobal::SetDevLogin("dev", false);
    EXPECT_FALSE(DCM::QDevCfgGlobal::GetDevLogin("dev"));
    // The tolerance is exclusive: edges 4 apart are similar at a limit of 5, edges exactly 5 apart
    // are not, even when only one direction differs.
    EXPECT_TRUE(DCM::QDevCfgGlobal::SimilarRect(QRect(0, 0, 10, 10), QRect(4, 4, 10, 10), 5));
    EXPECT_FALSE(DCM::QDevCfgGlobal::SimilarRect(QRect(0, 0, 10, 10), QRect(5, 0, 10, 10), 5));
}

}  // namespace
