#include "kbqttest/ReaderWords.h"

#include <QAccessible>
#include <QTest>

#include <iostream>

#include "kbtest/Child.h"
#include "kbtest/Wait.h"

namespace kbqttest {

ReaderWords::ReaderWords() = default;
ReaderWords::~ReaderWords() = default;

bool ReaderWords::Start() {
    m_listener = std::make_unique<kbtest::Child>(
        "/usr/bin/python3",
        std::vector<std::string>{"-u", kbtest::SourcePath("tests/support/kbqttest/reader_words.py")},
        kbtest::ChildOptions{});
    const bool ready =
        m_listener->Started() &&
        kbtest::WaitUntil([this] { return Told().contains(QStringLiteral("ready")); }, 30000,
                          [] { QTest::qWait(20); }) &&
        kbtest::WaitUntil([] { return QAccessible::isActive(); }, 30000, [] { QTest::qWait(20); });
    if (!ready) {
        std::cerr << "the reader's listener did not listen: " << m_listener->LogTail(2000) << std::endl;
        return false;
    }
    Take();
    return true;
}

QStringList ReaderWords::Told() {
    QStringList lines = QString::fromStdString(m_listener->Log()).split(QLatin1Char('\n'));
    // The last line may be on its way.
    lines.removeLast();
    return lines;
}

QStringList ReaderWords::Take() {
    const QStringList lines = Told();
    const QStringList taken = lines.mid(m_taken);
    m_taken = lines.size();
    return taken;
}

bool ReaderWords::WaitFor(const QRegularExpression& pattern, int ms, QStringList* lines) {
    QStringList told;
    const bool found = kbtest::WaitUntil(
        [&] {
            const QStringList lines = Told();
            for (int i = m_taken; i < lines.size(); ++i) {
                if (!pattern.match(lines.at(i)).hasMatch()) continue;
                told = lines.mid(m_taken, i + 1 - m_taken);
                m_taken = i + 1;
                return true;
            }
            return false;
        },
        ms, [] { QTest::qWait(20); });
    if (!found) told = Take();
    if (lines != nullptr) *lines << told;
    return found;
}

}  // namespace kbqttest
