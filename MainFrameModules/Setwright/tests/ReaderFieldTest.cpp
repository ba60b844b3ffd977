// A path field of the settings as a screen reader meets it, on a display and
// an accessibility bus of the program's own, with the reader filter the
// launcher puts in place: the first Tab into the empty field tells the
// reader of the focus before any caret move in it. A reader
// (Orca) takes a caret move in a focused field that comes first as the focus
// having arrived already, and then says nothing of the field at all: not its
// name, not that it is one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QVBoxLayout>

#include "Bellwork/KBLineEditEx.h"
#include "KBGui/KBReaderEvents.h"
#include "PageTestSupport.h"
#include "SystemConfig/CompUI/QSystemFileEditor.h"
#include "SystemConfig/QSystemEventCfg.h"
#include "kbqttest/GuiMain.h"
#include "kbqttest/HostRun.h"
#include "kbqttest/Keys.h"
#include "kbqttest/ReaderWords.h"
#include "kbqttest/VirtualDisplay.h"

namespace {

using namespace PageTest;

class ReaderField : public PageFixture {};

// What the reader is told from Tab on the control before the field until
// the field's focus, the focus line last; empty when the focus never came.
QStringList ToldOnTabInto(kbqttest::ReaderWords& reader, QWidget* before, QWidget* field,
                          const QString& name) {
    before->setFocus(Qt::OtherFocusReason);
    if (!kbqttest::WaitFor([before] { return before->hasFocus(); }, 5000)) return {};
    reader.WaitFor(QRegularExpression("^object:state-changed:focused\\|1\\|"), 3000);
    reader.Take();
    QTest::keyClick(before, Qt::Key_Tab);
    QStringList told;
    const bool focused = reader.WaitFor(QRegularExpression("^object:state-changed:focused\\|1\\|text\\|" +
                                                           QRegularExpression::escape(name) + "\\|"),
                                        15000, &told) &&
                         field->hasFocus();
    return focused ? told : QStringList();
}

// The field's caret moves told before its focus.
QStringList CaretMovesBeforeFocus(const QStringList& told, const QString& name) {
    QStringList lines;
    for (int i = 0; i + 1 < told.size(); ++i)
        if (told[i].startsWith("object:text-caret-moved|") && told[i].contains("|text|" + name + "|"))
            lines << told[i];
    return lines;
}

TEST_F(ReaderField, TheFirstTabIntoTheEmptyWavFieldTellsItsFocusBeforeAnyCaretMove) {
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start(false, true));
    // As the client's launcher does at its start.
    KBGUI::SkipUnreachableReaderEvents();

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* page = new QSystemEventCfg(nullptr);
    column->addWidget(page);
    page->Load();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(kbqttest::Keys::Activate(&window));

    auto* wav = page->findChild<QSystemFileEditor*>()->GetLineEdit();
    ASSERT_TRUE(wav->text().isEmpty()) << "a sound was set: " << wav->text().toStdString();
    ASSERT_TRUE(wav->isVisible());
    // The event type's list, the Tab stop before the field.
    QWidget* wavBefore = nullptr;
    for (QComboBox* list : page->findChildren<QComboBox*>())
        if (list->isVisible() && kbqttest::Keys::NextTabStop(list) == wav) wavBefore = list;
    ASSERT_NE(wavBefore, nullptr) << "no list comes before the field in the Tab order";

    const QString name = QStringLiteral("Wav File Path");
    const QStringList told = ToldOnTabInto(reader, wavBefore, wav, name);
    std::cout << "Tab into " << name.toStdString() << ":\n  " << told.join("\n  ").toStdString() << std::endl;
    ASSERT_FALSE(told.isEmpty()) << "the reader was not told of the focus in the field";
    EXPECT_EQ(CaretMovesBeforeFocus(told, name).join('\n').toStdString(), "");
}

const kbqttest::AddMainHooks readerBus(
    {[] { return kbqttest::StartVirtualDisplay() && kbqttest::StartReaderBus(); }, nullptr, nullptr});

}  // namespace
