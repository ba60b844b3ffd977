// The floating panel ends its modal run when its slide-out ends, and the
// button dialog's buttons only signal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "Bellwork/CFloatDialog.h"
#include "Bellwork/Testing.h"
#include "KBGui/KBCustomDialog.h"

TEST(FloatDialog, SlideOutEndsTheModalRunThroughItsSignal) {
    // With instant animations AnimaShow emits its finished signal before it returns, so the test
    // depends on no slide time.
    Bellkit::Testing::SetAnimationsInstant(true);
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    Bellkit::CFloatDialog panel(&owner);
    panel.SetFixWidth(350);
    panel.SetTitle("Device Update");
    QSignalSpy finished(&panel, &Bellkit::CFloatDialog::SignalAnimationFinished);
    QSignalSpy closeClicked(&panel, &Bellkit::CFloatDialog::SignalBtnCloseClicked);
    // The signal ends a slide in as well as a slide out, so visibility decides. The one sent by
    // AnimaShow(true) finds the panel still hidden too, but there is no modal run to end yet.
    QObject::connect(&panel, &Bellkit::CFloatDialog::SignalAnimationFinished, &panel, [&] {
        if (!panel.isVisible()) panel.reject();
    });
    bool shownModal = false;
    // exec blocks, so the checks and the closing are queued beforehand and run inside its event
    // loop.
    QTimer::singleShot(0, &panel, [&] {
        shownModal = panel.isVisible() && QApplication::activeModalWidget() == &panel;
        panel.findChild<QPushButton*>("btnClose")->click();
        panel.AnimaShow(false);
    });
    panel.AnimaShow(true);
    EXPECT_EQ(panel.exec(), QDialog::Rejected);
    EXPECT_TRUE(shownModal);
    EXPECT_EQ(panel.width(), 350);
    EXPECT_EQ(finished.count(), 2);  // in and out
    EXPECT_EQ(closeClicked.count(), 1);
    EXPECT_FALSE(panel.isVisible());
    // The flag is shared by the whole process and would otherwise stay set for later tests.
    Bellkit::Testing::SetAnimationsInstant(false);
}

TEST(CustomDialog, ButtonsSignalAndCanBeRelabelledAndDisabled) {
    // The values combined here serve again, one by one, to look up the buttons.
    KBGUI::KBCustomDialog dialog(nullptr, 0x400 | 0x400000, 1);
    QSignalSpy ok(&dialog, &KBGUI::KBCustomDialog::SignalOkButtonClicked);
    QSignalSpy cancel(&dialog, &KBGUI::KBCustomDialog::SignalCancelButtonClicked);
    dialog.SetButtonText(0x400, "Upgrade");
    EXPECT_EQ(dialog.GetButton(0x400)->text(), "Upgrade");
    dialog.GetButton(0x400)->click();
    dialog.GetButton(0x400000)->click();
    EXPECT_EQ(ok.count(), 1);
    EXPECT_EQ(cancel.count(), 1);
    dialog.SetButtonEnabled(0x400000, false);
    EXPECT_FALSE(dialog.GetButton(0x400000)->isEnabled());
    // Made without a parent; AddCentralWidget puts it under the central widget, which then owns
    // and deletes it.
    auto* form = new QLabel("form");
    dialog.AddCentralWidget(form);
    EXPECT_EQ(form->parentWidget(), dialog.GetCentralWidget());

    // Without button flags the lookup gives null, and setting a text must do nothing.
    KBGUI::KBCustomDialog bare(nullptr, 0, 0);
    EXPECT_EQ(bare.GetButton(0x400), nullptr);
    bare.SetButtonText(0x400, "ignored");
}

TEST(FloatDialog, FormsNameTheirOwnTopWidget) {
    Bellkit::CFloatDialog panel;
    KBGUI::KBCustomDialog dialog;
    EXPECT_TRUE(panel.GetCentralWidget()->objectName().isEmpty());
    EXPECT_TRUE(dialog.GetCentralWidget()->objectName().isEmpty());
}
