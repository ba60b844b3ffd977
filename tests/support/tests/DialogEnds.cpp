// Run by DialogsTest.cpp as a program of its own: a case that ends with a
// wait still armed, then a case that opens a dialog of its own, which that
// wait must not take.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>

#include "kbqttest/Dialogs.h"

namespace {

TEST(DialogEnds, AnAnswerNeverTaken) { kbqttest::AnswerNextFileDialog(QStringLiteral("/never")); }

TEST(DialogEnds, TheNextCaseOpensADialogOfItsOwn) {
    QDialog dialog;
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

}  // namespace
