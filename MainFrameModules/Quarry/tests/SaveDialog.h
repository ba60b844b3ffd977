// Answers the next save dialog through the active modal widget, as a user
// does: the name given is chosen and saved; an empty name cancels.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

namespace QuarryTest {

// offered, when given, receives the name the dialog proposed.
inline void AnswerSaveDialog(const QString& path, QString* offered = nullptr) {
    QTimer::singleShot(0, [path, offered] {
        QFileDialog* dialog = nullptr;
        for (int waited = 0; !dialog && waited < 5000; waited += 10) {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) QTest::qWait(10);
        }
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
