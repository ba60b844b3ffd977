#include "kbqttest/ReaderWords.h"

#include <QAccessible>
#include <QTest>
#include <QWidget>

#include <iostream>

#include "kbtest/Child.h"
#include "kbtest/Wait.h"

namespace kbqttest {

ReaderWords::ReaderWords() = default;
ReaderWords::~ReaderWords() = default;

bool ReaderWords::Start(bool keys, bool text, bool context, bool search) {
    std::vector<std::string> arguments{"-u", kbtest::SourcePath("tests/support/kbqttest/reader_words.py")};
    if (keys) arguments.push_back("--keys");
    if (text) arguments.push_back("--text");
    if (context) arguments.push_back("--context");
    if (search) arguments.push_back("--search");
    m_listener = std::make_unique<kbtest::Child>("/usr/bin/python3", arguments, kbtest::ChildOptions{});
    const bool ready =
        m_listener->Started() &&
        kbtest::WaitUntil([this] { return Told().contains(QStringLiteral("ready")); }, 30000,
                          [] { QTest::qWait(20); }) &&
        kbtest::WaitUntil([] { return QAccessible::isActive(); }, 30000, [] { QTest::qWait(20); });
    if (!ready) {
        std::cerr << "the reader's listener did not listen: " << m_listener->LogTail(2000) << std::endl;
        return false;
    }
    // Qt's bridge hears of the listener's events from the registry on its
    // own time, and until then sends none of them: a probe's description,
    // the last kind the listener asks for, told again until it arrives. The
    // probe lives as long as the listener: its id let go would be handed to
    // the next object made, which the listener would read as the probe.
    m_probe = std::make_unique<QWidget>();
    QWidget& probe = *m_probe;
    probe.setAccessibleName(QStringLiteral("reader probe"));
    int round = 0;
    const bool heard = kbtest::WaitUntil(
        [&] {
            for (const QString& line : Told())
                if (line.contains(QLatin1String("|reader probe|"))) return true;
            probe.setAccessibleDescription(QString::number(++round));
            return false;
        },
        30000, [] { QTest::qWait(50); });
    if (!heard) {
        std::cerr << "the reader's listener was told nothing: " << m_listener->LogTail(2000) << std::endl;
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
