// Answers the next save dialog through the active modal widget, as a user
// does: the name given is chosen and saved; an empty name cancels.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

#include "kbtest/QtWait.h"

namespace QuarryTest {

// offered, when given, receives the name the dialog proposed; the answer is
// given only while the case that asked runs, offered being its local.
inline void AnswerSaveDialog(const QString& path, QString* offered = nullptr) {
    QTimer::singleShot(0, [path, offered, sameCase = kbtest::SameCase()] {
        QFileDialog* dialog = nullptr;
        for (int waited = 0; !dialog && waited < 5000 && sameCase(); waited += 10) {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) QTest::qWait(10);
        }
        if (!sameCase()) return;
        if (!dialog) {
            ADD_FAILURE() << "no save dialog";
            return;
        }
        if (offered) *offered = dialog->selectedFiles().value(0);
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog checks the name first
    });
}

}  // namespace QuarryTest
