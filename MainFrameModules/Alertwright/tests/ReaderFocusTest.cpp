// What a screen reader is told of the focus while the keyboard moves in
// Event Config's device tree, on a display and an accessibility bus of the
// program's own: Qt tells its views' focus to a reader only while its bridge
// is on, which the offscreen platform never has.
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>

#include <vector>

#include "AlertwrightFixture.h"
#include "KWDXComponent/GroupTreeView.h"
#include "kbqttest/GuiMain.h"
#include "kbqttest/Keys.h"
#include "kbqttest/VirtualDisplay.h"

namespace AlertwrightTesting {
namespace {

// The focus events Qt hands the reader's bridge while the listener lives
// (they go to it in the bridge's place): the object told of and the name a
// reader reads for it.
class FocusHeard {
public:
    struct Told {
        QObject* object;
        QString name;
    };
    FocusHeard() {
        s_self = this;
        m_previous = QAccessible::installUpdateHandler(&Take);
    }
    ~FocusHeard() {
        QAccessible::installUpdateHandler(m_previous);
        s_self = nullptr;
    }
    const std::vector<Told>& All() const { return m_told; }

private:
    static void Take(QAccessibleEvent* event) {
        if (s_self == nullptr || event->type() != QAccessible::Focus) return;
        QAccessibleInterface* told = event->accessibleInterface();
        s_self->m_told.push_back(
            {event->object(), told != nullptr ? told->text(QAccessible::Name) : QString()});
    }
    static FocusHeard* s_self;
    QAccessible::UpdateHandler m_previous = nullptr;
    std::vector<Told> m_told;
};
FocusHeard* FocusHeard::s_self = nullptr;

class ReaderFocusTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ASSERT_TRUE(WaitFor([] { return QAccessible::isActive(); }, 15000))
            << "Qt's accessibility bridge did not find the program's accessibility bus";
    }
};

// Moving by keys onto devices with external alarms fills the External Alarm
// tree and makes its first input current; the keyboard stays in the device
// tree, so a reader is told of the device rows only, the one moved to last.
TEST_F(ReaderFocusTest, TheAlarmInputTreeTellsNoFocusWhileTheKeyboardIsInTheDeviceTree) {
    EditorPeer peer = Peer();
    Editor().show();
    ASSERT_TRUE(kbqttest::Keys::Activate(&Editor()));
    QAbstractItemView* devices = peer.Tree()->GetTreeView();
    QTreeWidget* inputs = peer.Inputs();
    FocusHeard heard;
    // Past Recorder-1 (alarm inputs) to Access-1 (door inputs), then Enter.
    ASSERT_TRUE(kbqttest::Keys::MoveTo(devices, QStringLiteral("Access-1")));
    kbqttest::Keys::Press(Qt::Key_Return);
    ASSERT_EQ(peer.Cur().sourceId.toStdString(), "2$1$0$-1");
    ASSERT_GT(inputs->topLevelItemCount(), 0);
    ASSERT_NE(inputs->currentItem(), nullptr);
    ASSERT_FALSE(inputs->hasFocus());
    ASSERT_FALSE(heard.All().empty());
    for (const FocusHeard::Told& told : heard.All()) {
        auto* widget = qobject_cast<QWidget*>(told.object);
        EXPECT_FALSE(widget == inputs || (widget != nullptr && inputs->isAncestorOf(widget)))
            << "the alarm input tree told a reader of \"" << told.name.toStdString() << "\"";
    }
    EXPECT_EQ(heard.All().back().object, devices);
    EXPECT_EQ(heard.All().back().name.toStdString(), "Access-1");
}

// The program runs where a screen reader finds it: on a virtual display, in a
// D-Bus session whose accessibility bus is up, Qt's accessibility on.
const kbqttest::AddMainHooks readerBus(
    {[] { return kbqttest::StartVirtualDisplay() && kbqttest::StartReaderBus(); }, nullptr, nullptr});

}  // namespace
}  // namespace AlertwrightTesting
