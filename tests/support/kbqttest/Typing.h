// Typing into a line edit as a person does.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QTest>

namespace kbqttest {

// Types text over what the box holds, as a person who selects it all first
// does, a key at a time; an empty text clears the box.
inline void TypeOver(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    if (text.isEmpty())
        edit->clear();
    else
        QTest::keyClicks(edit, text);
}

}  // namespace kbqttest
