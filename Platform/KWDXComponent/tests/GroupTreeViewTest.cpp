// The device tree's view as its user meets it: a screen reader reads its
// rows, the chosen row is painted whole, the rows at its edges are painted,
// each key moves the choice as a tree view's does, right to left mirrors the
// rows, the fitted column is measured once per layout, and the nodes the
// user closed stay closed on a new model of a changed site. The control's
// passes a page relies on (a device removed, the group's mark, a search in
// a hidden tree) are held here too.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QHoverEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXComponent/GroupTreeView.h"
#include "KWDXComponent/Testing.h"
#include "Keystone/Testing.h"
#include "TreeFixture.h"
#include "kbqttest/Contrast.h"
#include "kbqttest/DeviceReports.h"
#include "kbqttest/EditedJson.h"
#include "kbtest/QtWait.h"

using namespace KWDXModel;
using KWDXComponent::GroupTreeView;
using treetest::Answering;
using treetest::Answers;
using treetest::EndRequest;
using treetest::Painted;
using treetest::ReadEveryChild;
using treetest::ReadRow;
using treetest::Rows;
using treetest::Shown;
using treetest::ShownIndex;
using treetest::Walk;

namespace {

class GroupTreeViewTest : public treetest::ShippedTree {};

// The fixture tree's rows as the set-up shows them, every node open.
const QStringList kRowNames = {"Default Group", "Recorder-1",    "Camera 1", "Camera 2", "Alarm Input 1",
                               "Alarm Input 2", "Access-1",      "Door 1",   "Door 2",   "Alarm Input 1",
                               "Controller-1",  "Alarm Input 1", "Camera-6", "Camera-6", "Gate-QKV",
                               "Access-QKWZ4M", "Access-QKW",    "Offline-1"};

// What the trees tell a screen reader: each event's kind, its row, and what
// the row's interface said when it was sent.
struct Heard {
    QAccessible::Event type;
    int row;
    QString name;
    bool expanded;  // StateChanged: whether the open state changed
    int firstRow;   // TableModelChanged
    int lastRow;
    QAccessibleTableModelChangeEvent::ModelChangeType change = QAccessibleTableModelChangeEvent::ModelReset;
    bool tick = false;     // StateChanged: whether the tick changed
    bool checked = false;  // the row's tick
    QAccessible::Role role = QAccessible::NoRole;
    bool expandable = false;
    QString parentName = QString();
};

class Listener {
public:
    Listener() {
        KWDXComponent::Testing::SpyAccessibleEvents([this](QAccessibleEvent* event) {
            Heard heard{event->type(), event->child(), QString(), false, -1, -1};
            if (event->type() == QAccessible::TableModelChanged) {
                const auto* change = static_cast<QAccessibleTableModelChangeEvent*>(event);
                heard.firstRow = change->firstRow();
                heard.lastRow = change->lastRow();
                heard.change = change->modelChangeType();
            } else if (QAccessibleInterface* row = event->accessibleInterface()) {
                heard.name = row->text(QAccessible::Name);
                heard.checked = row->state().checked;
                heard.role = row->role();
                heard.expandable = row->state().expandable;
                if (QAccessibleInterface* parent = row->parent())
                    heard.parentName = parent->text(QAccessible::Name);
            }
            if (event->type() == QAccessible::StateChanged) {
                const QAccessible::State changed =
                    static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
                heard.expanded = changed.expanded;
                heard.tick = changed.checked;
            }
            events.push_back(heard);
        });
    }
    ~Listener() { KWDXComponent::Testing::SpyAccessibleEvents(nullptr); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // The events of that kind heard so far.
    std::vector<Heard> Of(QAccessible::Event type) const {
        std::vector<Heard> of;
        for (const Heard& heard : events)
            if (heard.type == type) of.push_back(heard);
        return of;
    }
    std::vector<Heard> events;
};

}  // namespace

TEST_F(GroupTreeViewTest, AScreenReaderReadsEveryShownRowWithItsNameTickAndOpenState) {
    GroupTreeView* view = Show();
    tree.UpdateSelectedState(Node(NODE_CHANNEL, 1001), true);  // Camera 1, and Recorder-1 partly
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::Tree);
    QAccessibleInterface* search =
        QAccessible::queryAccessibleInterface(tree.findChild<QLineEdit*>(QStringLiteral("editSearch")));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->text(QAccessible::Name), "Search");
    ASSERT_EQ(reader->childCount(), kRowNames.size());
    for (int row = 0; row < reader->childCount(); ++row) {
        QAccessibleInterface* child = reader->child(row);
        ASSERT_NE(child, nullptr) << row;
        EXPECT_EQ(child->role(), QAccessible::TreeItem) << row;
        EXPECT_EQ(child->text(QAccessible::Name), kRowNames[row]) << row;
        EXPECT_EQ(reader->indexOfChild(child), row);
        EXPECT_EQ(child->parent(), reader) << row;
    }
    const auto state = [&](int row) { return reader->child(row)->state(); };
    EXPECT_TRUE(state(2).checkable && state(2).checked) << "Camera 1";
    EXPECT_TRUE(state(3).checkable && !state(3).checked && !state(3).checkStateMixed) << "Camera 2";
    EXPECT_TRUE(state(1).checkStateMixed && !state(1).checked) << "Recorder-1, partly";
    EXPECT_TRUE(state(1).expandable && state(1).expanded) << "Recorder-1";
    EXPECT_FALSE(state(2).expandable) << "Camera 1";
    EXPECT_FALSE(state(14).expandable) << "Gate-QKV has nothing below it";

    view->collapse(ShownNode(NODE_DEVICE, 1));
    EXPECT_EQ(reader->childCount(), kRowNames.size() - 4);
    EXPECT_TRUE(state(1).expandable && !state(1).expanded) << "Recorder-1, closed";
    EXPECT_EQ(reader->child(2)->text(QAccessible::Name), "Access-1");

    // The same rows as a table of one column, and by where they lie.
    QAccessibleTableInterface* table = reader->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), reader->childCount());
    EXPECT_EQ(table->columnCount(), 1);
    EXPECT_EQ(table->cellAt(2, 0), reader->child(2));
    ASSERT_NE(reader->child(2)->tableCellInterface(), nullptr);
    EXPECT_EQ(reader->child(2)->tableCellInterface()->rowIndex(), 2);
    const QPoint access = view->viewport()->mapToGlobal(view->visualRect(ShownNode(NODE_DEVICE, 2)).center());
    EXPECT_EQ(reader->childAt(access.x(), access.y()), reader->child(2));
    EXPECT_EQ(reader->child(2)->rect().center(), access);
}

TEST_F(GroupTreeViewTest, AScreenReaderFollowsTheChosenRowAsTheKeysMoveIt) {
    GroupTreeView* view = Show();
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
    tree.SelectItem(Node(NODE_DEVICE, 1));
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(view);
    ASSERT_EQ(reader->role(), QAccessible::Tree);
    Listener listener;

    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Left);  // up to Recorder-1
    QTest::keyClick(view, Qt::Key_Left);  // which closes
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_End);

    std::vector<std::pair<int, QString>> focus;
    for (const Heard& heard : listener.Of(QAccessible::Focus)) focus.emplace_back(heard.row, heard.name);
    EXPECT_EQ(focus, (std::vector<std::pair<int, QString>>{{2, "Camera 1"},
                                                           {3, "Camera 2"},
                                                           {2, "Camera 1"},
                                                           {1, "Recorder-1"},
                                                           {2, "Access-1"},
                                                           {13, "Offline-1"}}));
    std::vector<std::pair<int, QString>> chosen;
    for (const Heard& heard : listener.Of(QAccessible::SelectionAdd))
        chosen.emplace_back(heard.row, heard.name);
    EXPECT_EQ(chosen.size(), focus.size());
    EXPECT_EQ(chosen.back(), (std::pair<int, QString>{13, "Offline-1"}));
    const std::vector<Heard> opened = listener.Of(QAccessible::StateChanged);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].expanded);
    EXPECT_EQ(opened[0].name, "Recorder-1");
    const std::vector<Heard> rows = listener.Of(QAccessible::TableModelChanged);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].firstRow, 2);
    EXPECT_EQ(rows[0].lastRow, 5) << "its four channels went";

    ASSERT_NE(reader->focusChild(), nullptr);
    EXPECT_EQ(reader->focusChild()->text(QAccessible::Name), "Offline-1");
    EXPECT_TRUE(reader->focusChild()->state().focused);
    EXPECT_TRUE(reader->focusChild()->state().selected);
}

// While the search box holds the focus no row is told to a reader as
// focused, nor reads as focused: a search that shows the chosen row again makes it current, and it
// is the reader's focus only once the tree takes the focus.
TEST_F(GroupTreeViewTest, NoRowIsToldFocusedWhileTheSearchBoxHoldsTheFocus) {
    ChooseCamera2();
    GroupTreeView* view = tree.GetTreeView();
    search->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }));
    Listener listener;
    QTest::keyClicks(search, "Cam");
    QTest::keyClick(search, Qt::Key_Backspace);
    ASSERT_EQ(view->currentIndex(), ShownNode(NODE_CHANNEL, 1002)) << "the chosen row is current again";
    EXPECT_TRUE(listener.Of(QAccessible::Focus).empty());
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(view);
    EXPECT_EQ(reader->focusChild(), nullptr);
    // The names of the rows whose state says focused: the focus is one
    // object, so the current row of a tree without the focus is not one.
    const auto focusedRows = [reader] {
        QStringList rows;
        for (int row = 0; row < reader->childCount(); ++row)
            if (reader->child(row)->state().focused) rows << reader->child(row)->text(QAccessible::Name);
        return rows.join(", ").toStdString();
    };
    EXPECT_EQ(focusedRows(), "");
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
    ASSERT_NE(reader->focusChild(), nullptr);
    EXPECT_EQ(reader->focusChild()->text(QAccessible::Name), "Camera 2");
    EXPECT_EQ(focusedRows(), "Camera 2");
}

// Each tick the user makes or takes off by Space reaches a reader as the
// tick of the row's box: a check box, the row's child, that does not open
// (a reader tells no tick changing on a row that opens, as Recorder-1
// does), reading as it is now. The box then has the reader's focus, which
// a reader follows to tell it.
TEST_F(GroupTreeViewTest, AReaderIsToldOfEachTickTheUserMakesOnTheRowsTickBox) {
    GroupTreeView* view = Show();
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
    Listener listener;
    using Tick = std::tuple<std::string, std::string, bool>;  // what is told, of which row, ticked
    std::vector<Tick> ticks;
    const struct {
        std::vector<Qt::Key> to;
        QString row;
    } rows[] = {{{Qt::Key_Home, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, "Camera 2"},
                {{Qt::Key_Up, Qt::Key_Up}, "Recorder-1"}};
    for (const auto& r : rows) {
        for (const Qt::Key key : r.to) QTest::keyClick(view, key);
        listener.events.clear();
        QTest::keyClick(view, Qt::Key_Space);
        QTest::keyClick(view, Qt::Key_Space);
        // The rows above and below whose tick follows are told too.
        for (const Heard& heard : listener.events) {
            if (heard.role != QAccessible::CheckBox || heard.expandable || heard.parentName != r.row)
                continue;
            if (heard.type == QAccessible::StateChanged && heard.tick)
                ticks.emplace_back("tick", heard.parentName.toStdString(), heard.checked);
            if (heard.type == QAccessible::Focus)
                ticks.emplace_back("focus", heard.parentName.toStdString(), heard.checked);
        }
    }
    EXPECT_EQ(ticks, (std::vector<Tick>{{"tick", "Camera 2", true},
                                        {"focus", "Camera 2", true},
                                        {"tick", "Camera 2", false},
                                        {"focus", "Camera 2", false},
                                        {"tick", "Recorder-1", true},
                                        {"focus", "Recorder-1", true},
                                        {"tick", "Recorder-1", false},
                                        {"focus", "Recorder-1", false}}));
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(view)->focusChild();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->childCount(), 1);
    EXPECT_EQ(row->child(0)->text(QAccessible::Name), "Recorder-1");
    EXPECT_EQ(row->indexOfChild(row->child(0)), 0);
    // The box's Toggle ticks as Space does.
    ASSERT_NE(row->child(0)->actionInterface(), nullptr);
    row->child(0)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(view->currentIndex().data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

namespace {

std::string Sorted(QStringList names) {
    names.sort();
    return names.join(", ").toStdString();
}

}  // namespace

// Each time the shown tree is made anew the tree tells a listening reader
// so, as a Qt item view does, and tells it which of the rows it read went
// (Qt's bridge passes that on as the tree's children changed); every row
// read before then answers as gone, never as the row now in its place,
// whether a reader listened as the tree was made anew or not (a row kept
// from a tree made anew unheard stands for its node in the old tree alone).
class GroupTreeViewReaders : public GroupTreeViewTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GroupTreeViewReaders, EachNewShownTreeIsToldAndTheRowsReadBeforeAnswerAsGone) {
    const bool listening = GetParam();
    GroupTreeModel other(KWDXLogic::GetDeviceManager(), 1, nullptr, true);
    const struct {
        const char* change;
        std::function<bool()> make;
    } changes[] = {
        {"a search narrowing the rows", [&] { return search->setText("Camera"), true; }},
        {"the search cleared", [&] { return search->clear(), true; }},
        {"a device removed",
         [&] {
             return KWDXLogic::Testing::RemoveDevice(2) &&
                    kbtest::WaitTurningEventLoop(
                        [&] { return !Shown(tree.GetTreeView()->model()).contains("Access-1"); }, 5000);
         }},
        {"a new model", [&] { return tree.SetModel(&other), true; }},
    };
    GroupTreeView* view = Show();
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(view);
    for (const auto& change : changes) {
        const std::vector<ReadRow> read = ReadEveryChild(reader);
        ASSERT_GT(read.size(), 1u) << change.change;
        QStringList names;
        for (const ReadRow& row : read) names << row.name;
        std::unique_ptr<Listener> listener = listening ? std::make_unique<Listener>() : nullptr;
        ASSERT_TRUE(change.make()) << change.change;

        if (listener) {
            int resets = 0;
            for (const Heard& heard : listener->Of(QAccessible::TableModelChanged))
                resets += heard.change == QAccessibleTableModelChangeEvent::ModelReset;
            EXPECT_GE(resets, 1) << change.change << ": the rows made anew";
            QStringList gone;
            for (const Heard& heard : listener->Of(QAccessible::ObjectDestroyed)) gone << heard.name;
            EXPECT_EQ(Sorted(gone.mid(0, names.size())), Sorted(names))
                << change.change << ": the rows read went";
        }
        for (const ReadRow& row : read)
            EXPECT_EQ(Answers(row.id), "") << change.change << ": " << row.name.toStdString();
    }
    tree.SetModel(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Readers, GroupTreeViewReaders, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "listening" : "not_listening";
                         });

// A page closed and opened again: no object of the new page (its search
// box, its tree, their rows) answers for a row read on the old one.
TEST_F(GroupTreeViewTest, RowsReadOnAClosedPageAreNotReadAsTheReopenedPagesObjects) {
    std::vector<ReadRow> read;
    {
        KWDXComponent::GroupTreeCtrl page;
        page.SetModel(model.get());
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        read = ReadEveryChild(QAccessible::queryAccessibleInterface(page.GetTreeView()));
        ASSERT_GT(read.size(), 1u);
    }
    KWDXComponent::GroupTreeCtrl reopened;
    reopened.SetModel(model.get());
    reopened.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&reopened));
    QStringList made;
    for (QWidget* widget :
         {static_cast<QWidget*>(reopened.findChild<QLineEdit*>(QStringLiteral("editSearch"))),
          static_cast<QWidget*>(reopened.GetTreeView()), static_cast<QWidget*>(&reopened)})
        made << QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    for (const ReadRow& row : ReadEveryChild(QAccessible::queryAccessibleInterface(reopened.GetTreeView())))
        made << row.name;
    ASSERT_GT(made.size(), 3);
    for (const ReadRow& row : read) EXPECT_EQ(Answers(row.id), "") << row.name.toStdString();
}

namespace {

// Whether a pixel is of the highlight (the style shades the item's part a
// little apart from the row's).
bool IsHighlight(QRgb pixel, QRgb highlight) {
    const auto near = [](int a, int b) { return std::abs(a - b) <= 12; };
    return near(qRed(pixel), qRed(highlight)) && near(qGreen(pixel), qGreen(highlight)) &&
           near(qBlue(pixel), qBlue(highlight));
}

// Whether a row is highlighted at its left end (the sign's place) and at its
// right end.
struct RowPaint {
    bool left;
    bool right;
};
RowPaint Highlighted(const QImage& image, const QRect& row, QRgb highlight) {
    const int y = row.center().y();
    return {IsHighlight(image.pixel(2, y), highlight),
            IsHighlight(image.pixel(image.width() - 6, y), highlight)};
}

}  // namespace

namespace {

// Every plain colour a skin's style sheets paint a ground in, whatever the
// module and the skin.
QStringList SkinGrounds() {
    const QDir source(qEnvironmentVariable("KB_SOURCE_DIR"));
    static const QRegularExpression ground(
        QStringLiteral("background(?:-color)?\\s*:\\s*(#[0-9a-fA-F]{3,6})\\b"));
    QStringList grounds;
    QDirIterator sheets(source.path(), {QStringLiteral("*.qss")}, QDir::Files, QDirIterator::Subdirectories);
    while (sheets.hasNext()) {
        const QString path = source.relativeFilePath(sheets.next());
        if (path.startsWith(QLatin1String("build")) || !path.contains(QLatin1String("/Skin/"))) continue;
        QFile sheet(source.filePath(path));
        if (!sheet.open(QIODevice::ReadOnly)) continue;
        auto found = ground.globalMatch(QString::fromUtf8(sheet.readAll()));
        while (found.hasNext()) {
            const QString colour = QColor(found.next().captured(1)).name();
            if (!grounds.contains(colour)) grounds << colour;
        }
    }
    return grounds;
}

// The colour most of an area's pixels have.
QColor Fullest(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    QRgb fullest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            if (++counts[pixel] > counts.value(fullest)) fullest = pixel;
        }
    }
    return QColor(fullest);
}

// The pixel of an area that stands out most from the ground.
QColor Ink(const QImage& image, const QRect& area, const QColor& ground) {
    QColor ink = ground;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel(image.pixel(x, y) | 0xff000000u);
            if (kbqttest::ContrastRatio(pixel, ground) > kbqttest::ContrastRatio(ink, ground)) ink = pixel;
        }
    return ink;
}

}  // namespace

// An offline device's name stands out from the ground of the tree's rows as
// text must (4.5:1) on every plain ground a skin paints a page in: in the
// model's grey where that does (on white), else in the grey nearest it that
// does.
TEST_F(GroupTreeViewTest, AnOfflineDevicesNameStandsOutOnEveryGroundOfTheSkins) {
    const QStringList grounds = SkinGrounds();
    ASSERT_GT(grounds.size(), 10) << "the skins' grounds";
    ASSERT_TRUE(grounds.contains("#1c2a3a")) << "the live view's channel tree on DustyBlue";
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* plain = new KWDXComponent::GroupTreeCtrl(&page);
    layout->addWidget(plain);
    plain->SetModel(model.get());
    page.resize(300, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    GroupTreeView* view = plain->GetTreeView();
    const QModelIndex offline = ShownIndex(*plain, Node(NODE_DEVICE, 12));
    ASSERT_EQ(offline.data().toString(), "Offline-1");
    const QColor grey(QRgb(KWDXModel::OFFLINE_GREY));
    for (const QString& colour : grounds) {
        page.setStyleSheet(QStringLiteral("QWidget { background-color: %1; }").arg(colour));
        view->scrollTo(offline);
        const QImage painted = Painted(view->viewport());
        const QRect row = view->visualRect(offline).intersected(view->viewport()->rect());
        ASSERT_FALSE(row.isEmpty()) << colour.toStdString();
        const QColor ground = Fullest(painted, row);
        EXPECT_EQ(ground.name(), colour) << "the row's ground";
        const QColor ink = Ink(painted, row, ground);
        EXPECT_GE(kbqttest::ContrastRatio(ink, ground), 4.5)
            << ink.name().toStdString() << " on " << ground.name().toStdString();
        if (kbqttest::ContrastRatio(grey, ground) >= 4.5) {
            EXPECT_EQ(offline.data(Qt::ForegroundRole).value<QBrush>().color(), grey) << colour.toStdString();
        }
    }
    plain->SetModel(nullptr);
}

// After every way the choice moves, the chosen row is highlighted across its
// whole width and no other row keeps any of it.
TEST_F(GroupTreeViewTest, TheChosenRowIsPaintedWholeAndTheRowLeftIsClear) {
    GroupTreeView* view = Show(300, 240);
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
    const QRgb highlight = view->palette().color(QPalette::Highlight).rgb();
    const auto click = [&](int nodeType, int64_t id) {
        return [=] {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(ShownNode(nodeType, id)).center());
        };
    };
    const auto key = [&](Qt::Key pressed) { return [=] { QTest::keyClick(view, pressed); }; };
    const struct {
        const char* move;
        std::function<void()> act;
    } moves[] = {
        {"a click on Recorder-1", click(NODE_DEVICE, 1)},
        {"Right into Camera 1", key(Qt::Key_Right)},
        {"a click on Camera 2", click(NODE_CHANNEL, 1002)},
        {"a click on Access-1", click(NODE_DEVICE, 2)},
        {"Down", key(Qt::Key_Down)},
        {"Up", key(Qt::Key_Up)},
        {"End", key(Qt::Key_End)},
        {"Page Up", key(Qt::Key_PageUp)},
        {"Home", key(Qt::Key_Home)},
        {"a click on Door 1", click(NODE_CHANNEL, 2301)},
        {"a search that shows it", [&] { search->setText("Door"); }},
        {"the search cleared", [&] { search->clear(); }},
        {"a scroll by half a row",
         [&] { view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 7); }},
        {"a scroll to the bottom", [&] { view->scrollToBottom(); }},
    };
    for (const auto& move : moves) {
        move.act();
        const QImage painted = Painted(view->viewport());
        const QModelIndex chosen = view->currentIndex();
        ASSERT_TRUE(chosen.isValid()) << move.move;
        for (const QModelIndex& index : Rows(view)) {
            const QRect row = view->visualRect(index);
            if (row.center().y() < 0 || row.center().y() >= painted.height()) continue;
            const RowPaint paint = Highlighted(painted, row, highlight);
            const std::string name = index.data().toString().toStdString();
            if (index == chosen) {
                EXPECT_TRUE(paint.left && paint.right)
                    << move.move << ": " << name << " highlighted " << (paint.left ? "" : "not ")
                    << "at its left end and " << (paint.right ? "" : "not ") << "at its right end";
            } else {
                EXPECT_FALSE(paint.left || paint.right) << move.move << ": " << name << " keeps a highlight";
            }
        }
    }
}

// The rows at the view's top and bottom edges are painted, however far the
// view is scrolled.
TEST_F(GroupTreeViewTest, TheRowsAtTheViewsEdgesArePainted) {
    GroupTreeView* view = Show(300, 240);
    const QRgb highlight = view->palette().color(QPalette::Highlight).rgb();
    const std::vector<QModelIndex> rows = Rows(view);
    const int height = view->visualRect(rows[0]).height();
    const struct {
        const char* edge;
        int scroll;  // the scroll bar's value; -1 for its end
        size_t row;
    } cases[] = {
        {"the top row, scrolled up by half its height", height / 2, 0},
        {"the top row, scrolled up by all but a pixel of it", height - 1, 0},
        {"the last row, scrolled to the end", -1, rows.size() - 1},
    };
    for (const auto& c : cases) {
        view->setCurrentIndex(rows[c.row]);
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(c.scroll < 0 ? bar->maximum() : c.scroll);
        const QImage painted = view->viewport()->grab().toImage();
        const QRect row = view->visualRect(rows[c.row]).intersected(view->viewport()->rect());
        ASSERT_FALSE(row.isEmpty()) << c.edge;
        EXPECT_TRUE(IsHighlight(painted.pixel(painted.width() - 6, row.top()), highlight)) << c.edge;
        EXPECT_TRUE(IsHighlight(painted.pixel(painted.width() - 6, row.bottom()), highlight)) << c.edge;
    }
    // A tree shorter than its view ends with its last row.
    tree.resize(300, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->verticalScrollBar()->maximum() == 0; }));
    view->scrollToTop();
    view->setCurrentIndex(rows.back());
    const QImage painted = view->viewport()->grab().toImage();
    EXPECT_TRUE(IsHighlight(painted.pixel(painted.width() - 6, view->visualRect(rows.back()).center().y()),
                            highlight));
}

TEST_F(GroupTreeViewTest, EachKeyMovesTheChoiceAsATreeViewDoes) {
    GroupTreeView* view = Show(300, 240);
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
    const std::vector<QModelIndex> rows = Rows(view);
    const auto rowOf = [&](int nodeType, int64_t id) {
        return static_cast<int>(std::find(rows.begin(), rows.end(), ShownNode(nodeType, id)) - rows.begin());
    };
    const int last = static_cast<int>(rows.size()) - 1;
    const int page = view->viewport()->height() / view->visualRect(rows[0]).height();
    ASSERT_GT(page, 1);
    ASSERT_LT(page, last);
    const struct {
        const char* name;
        int from;
        Qt::Key key;
        int to;
    } cases[] = {
        {"Up", rowOf(NODE_CHANNEL, 1002), Qt::Key_Up, rowOf(NODE_CHANNEL, 1001)},
        {"Up from a parent's first child", rowOf(NODE_CHANNEL, 1001), Qt::Key_Up, rowOf(NODE_DEVICE, 1)},
        {"Up at the top", 0, Qt::Key_Up, 0},
        {"Down", rowOf(NODE_CHANNEL, 1001), Qt::Key_Down, rowOf(NODE_CHANNEL, 1002)},
        {"Down past a branch's end", rowOf(NODE_CHANNEL, 1102), Qt::Key_Down, rowOf(NODE_DEVICE, 2)},
        {"Down at the bottom", last, Qt::Key_Down, last},
        {"Home", rowOf(NODE_CHANNEL, 1002), Qt::Key_Home, 0},
        {"End", rowOf(NODE_CHANNEL, 1001), Qt::Key_End, last},
        {"Page Down", 1, Qt::Key_PageDown, 1 + page},
        {"Page Down near the bottom", last - 1, Qt::Key_PageDown, last},
        {"Page Up", last, Qt::Key_PageUp, last - page},
        {"Page Up near the top", 1, Qt::Key_PageUp, 0},
        {"Left to the parent", rowOf(NODE_CHANNEL, 1002), Qt::Key_Left, rowOf(NODE_DEVICE, 1)},
        {"Right into the first child", rowOf(NODE_DEVICE, 2), Qt::Key_Right, rowOf(NODE_CHANNEL, 2301)},
        {"Right on a leaf", rowOf(NODE_CHANNEL, 2301), Qt::Key_Right, rowOf(NODE_CHANNEL, 2301)},
    };
    for (const auto& c : cases) {
        view->setCurrentIndex(rows[static_cast<size_t>(c.from)]);
        QTest::keyClick(view, c.key);
        EXPECT_EQ(view->currentIndex(), rows[static_cast<size_t>(c.to)])
            << c.name << ": at " << view->currentIndex().data().toString().toStdString();
    }
    EXPECT_EQ(Rows(view), rows) << "no key opened or closed a node";
}

TEST_F(GroupTreeViewTest, RightToLeftMirrorsTheRowsTheirSignsAndTheirClicks) {
    GroupTreeView* view = Show();
    const std::vector<QModelIndex> rows = Rows(view);
    std::vector<QRect> leftToRight;
    for (const QModelIndex& index : rows) leftToRight.push_back(view->visualRect(index));
    const QRect recorderLeftToRight = view->visualRect(ShownNode(NODE_DEVICE, 1));

    tree.setLayoutDirection(Qt::RightToLeft);
    const QRect area = view->viewport()->rect();
    for (size_t i = 0; i < rows.size(); ++i) {
        const QRect mirrored = view->visualRect(rows[i]);
        const std::string name = rows[i].data().toString().toStdString();
        EXPECT_EQ(mirrored, QStyle::visualRect(Qt::RightToLeft, area, leftToRight[i])) << name;
        EXPECT_EQ(view->indexAt(mirrored.center()), rows[i]) << name;
        EXPECT_EQ(view->indexAt(QPoint(mirrored.left() + 1, mirrored.center().y())), rows[i]) << name;
        EXPECT_FALSE(view->indexAt(QPoint(mirrored.right() + 2, mirrored.center().y())).isValid())
            << name << ": the indentation right of it";
    }

    // The sign right of the name is painted there, and opens and closes.
    const QModelIndex recorder = ShownNode(NODE_DEVICE, 1);
    const QRect name = view->visualRect(recorder);
    const QRect sign(name.right() + 1, name.top(), view->indentation(), name.height());
    const QRgb base = view->palette().color(QPalette::Base).rgb();
    const auto inked = [&](const QImage& image, const QRect& rect) {
        int pixels = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) pixels += image.pixel(x, y) != base;
        return pixels;
    };
    const QImage painted = view->viewport()->grab().toImage();
    EXPECT_GT(inked(painted, sign), 0) << "the sign right of Recorder-1";
    const QRect leftSign(recorderLeftToRight.left() - view->indentation(), name.top(), view->indentation(),
                         name.height());
    EXPECT_EQ(inked(painted, leftSign), 0) << "nothing where the sign was left to right";
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, sign.center());
    EXPECT_FALSE(view->isExpanded(recorder));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, sign.center());
    EXPECT_TRUE(view->isExpanded(recorder));

    // Left goes towards the children, Right towards the parent.
    view->setFocus();
    view->setCurrentIndex(recorder);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(view->currentIndex(), ShownNode(NODE_CHANNEL, 1001));
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->currentIndex(), recorder);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_FALSE(view->isExpanded(recorder));
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_TRUE(view->isExpanded(recorder));
}

// A click lands on the row or sign it is on right up to each of their
// edges, left to right and mirrored, and a pixel past an edge it does not.
TEST_F(GroupTreeViewTest, AClickOnEachEdgeOfARowOrItsSignLandsOnIt) {
    GroupTreeView* view = Show();
    const QModelIndex recorder = ShownNode(NODE_DEVICE, 1);
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        tree.setLayoutDirection(direction);
        const bool mirrored = direction == Qt::RightToLeft;
        const char* way = mirrored ? "right to left" : "left to right";
        for (const QModelIndex& index : Rows(view)) {
            const QRect row = view->visualRect(index);
            const int y = row.center().y();
            const std::string name = index.data().toString().toStdString();
            EXPECT_EQ(view->indexAt(QPoint(row.left(), y)), index) << way << ": " << name << ", left edge";
            EXPECT_EQ(view->indexAt(QPoint(row.right(), y)), index) << way << ": " << name << ", right edge";
            const int beside = mirrored ? row.right() + 1 : row.left() - 1;
            EXPECT_FALSE(view->indexAt(QPoint(beside, y)).isValid()) << way << ": " << name << ", its sign";
        }
        const QRect name = view->visualRect(recorder);
        const int indent = view->indentation();
        const QRect sign = mirrored ? QRect(name.right() + 1, name.top(), indent, name.height())
                                    : QRect(name.left() - indent, name.top(), indent, name.height());
        for (const int x : {sign.left(), sign.right()}) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(x, sign.center().y()));
            EXPECT_FALSE(view->isExpanded(recorder)) << way << ": the sign's edge at " << x;
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(x, sign.center().y()));
            EXPECT_TRUE(view->isExpanded(recorder)) << way << ": the sign's edge at " << x;
        }
        const int past = mirrored ? sign.right() + 1 : sign.left() - 1;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(past, sign.center().y()));
        EXPECT_TRUE(view->isExpanded(recorder)) << way << ": a pixel past the sign";
    }
}

// A column fitted to names wider than the view scrolls sideways: right to
// left, the rows move right as the bar's value grows, and what is painted as
// they scroll is what a whole paint shows.
TEST_F(GroupTreeViewTest, RightToLeftScrollsSidewaysMirrored) {
    tree.GetTreeView()->SetFitsContents(true);
    GroupTreeView* view = Show(110, 600);
    QScrollBar* across = view->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 10) << "the names are wider than the view";
    const QModelIndex input = ShownNode(NODE_CHANNEL, 1101);
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        tree.setLayoutDirection(direction);
        across->setValue(0);
        const QRect start = view->visualRect(input);
        Painted(view->viewport());
        across->setValue(10);
        const int moved = view->visualRect(input).left() - start.left();
        EXPECT_EQ(moved, direction == Qt::RightToLeft ? 10 : -10);
        EXPECT_EQ(view->indexAt(view->visualRect(input).center()), input);
        EXPECT_EQ(Painted(view->viewport()), view->viewport()->grab().toImage())
            << (direction == Qt::RightToLeft ? "right to left" : "left to right");
    }
}

namespace {

// Counts the rows measured.
class CountingDelegate : public QStyledItemDelegate {
public:
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++measured;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable int measured = 0;
};

class GroupTreeViewOnABigSite : public treetest::GeneratedSite {
protected:
    GroupTreeViewOnABigSite() : GeneratedSite(120) {}
    void TearDown() override {
        shown.SetModel(nullptr);
        GeneratedSite::TearDown();
    }
    // A control over the site shown at 200 by 400; its view.
    GroupTreeView* Show() {
        shown.SetModel(model.get());
        shown.resize(200, 400);
        shown.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&shown));
        return shown.GetTreeView();
    }

    KWDXComponent::GroupTreeCtrl shown;
};

}  // namespace

// The alarm centre's live-view tree fits its column to the names: they are
// measured once per layout, never per hover, hit test or row's place.
TEST_F(GroupTreeViewOnABigSite, TheFittedColumnIsMeasuredOncePerLayoutNeverPerHover) {
    CountingDelegate delegate;
    KWDXComponent::GroupTreeCtrl tree;
    tree.SetModel(model.get());
    GroupTreeView* view = tree.GetTreeView();
    view->setItemDelegate(&delegate);
    view->SetFitsContents(true);
    tree.resize(200, 400);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    const std::vector<QModelIndex> rows = Rows(view);
    ASSERT_GT(rows.size(), 2000u) << "more rows than are measured at once";
    EXPECT_GT(delegate.measured, 0) << "the rows around the shown ones";

    delegate.measured = 0;
    QPoint last(50, 0);
    for (int y = 0; y < view->viewport()->height(); y += 3) {
        QHoverEvent hover(QEvent::HoverMove, QPoint(50, y), last);
        QCoreApplication::sendEvent(view->viewport(), &hover);
        last = QPoint(50, y);
        view->indexAt(last);
    }
    for (const QModelIndex& index : rows) view->visualRect(index);
    Painted(view->viewport());
    EXPECT_EQ(delegate.measured, 0) << "hovers, hit tests and the rows' places";

    QSignalSpy changes(view->model(), &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(Quelt::Testing::SetOnline(1, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() > 0; }, 5000));
    Painted(view->viewport());
    EXPECT_EQ(delegate.measured, 0) << "a device gone offline";

    view->collapse(rows[1]);
    view->visualRect(rows[0]);
    view->indexAt(last);
    Painted(view->viewport());
    EXPECT_GT(delegate.measured, 0) << "a node closed";
    EXPECT_LE(delegate.measured, 1000 + 1) << "measured once";

    delegate.measured = 0;
    view->scrollToBottom();
    Painted(view->viewport());
    EXPECT_GT(delegate.measured, 0) << "rows not measured scrolled into view";
    EXPECT_LE(delegate.measured, 1000) << "measured once";
    delegate.measured = 0;
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() - 50);
    Painted(view->viewport());
    EXPECT_EQ(delegate.measured, 0) << "a scroll among the rows measured";
}

namespace {}  // namespace

// Qt's bridge answers a reader's call for every child of the tree (AT-SPI's
// GetChildren) by asking the tree for each child in turn within the call:
// every row it answers with answers as itself until the reader asks the
// tree again, however many rows the tree shows. From then on the rows kept
// are bounded again (those on screen and those asked for last), as they are
// through a walk of one row per call: a row let go answers as gone, never
// as another, and is made again when asked for.
TEST_F(GroupTreeViewOnABigSite, TheRowsOfOneRequestAllAnswerAndTheBoundHoldsBetweenRequests) {
    GroupTreeView* view = Show();
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(view);
    const int onScreen = view->viewport()->height() / view->visualRect(view->model()->index(0, 0)).height();
    ASSERT_GT(onScreen, 5);
    for (const Walk& walk : treetest::kWalks) {
        const std::vector<ReadRow> read = ReadEveryChild(reader, walk.oneRequest);
        ASSERT_EQ(read.size(), static_cast<size_t>(reader->childCount())) << walk.name;
        ASSERT_GT(read.size(), 2000u);
        EndRequest();
        if (walk.oneRequest) {
            EXPECT_EQ(Answering(read), read.size()) << walk.name << ": the rows answered with";
        }

        QAccessibleInterface* again = reader->child(1000);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->text(QAccessible::Name), read[1000].name);
        EXPECT_EQ(reader->indexOfChild(again), 1000);
        EXPECT_LE(Answering(read), 300u) << walk.name << ": kept of " << read.size() << " rows read";
        for (int row = 0; row < onScreen; ++row)
            EXPECT_NE(Answers(read[static_cast<size_t>(row)].id), "")
                << walk.name << ": row " << row << " on screen";
        EndRequest();
    }
}

// The chosen row is a reader's focus object: scrolled out of view, it stays
// through walks of every row, whatever else the bound lets go.
TEST_F(GroupTreeViewOnABigSite, TheReadersFocusObjectOutOfViewStaysThroughAWalkOfEveryRow) {
    GroupTreeView* view = Show();
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
    const QModelIndex chosen = Rows(view)[3];
    view->setCurrentIndex(chosen);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(view);
    QAccessibleInterface* focus = reader->focusChild();
    ASSERT_NE(focus, nullptr);
    const QAccessible::Id id = QAccessible::uniqueId(focus);
    const QString name = focus->text(QAccessible::Name);
    view->scrollToBottom();
    ASSERT_FALSE(view->visualRect(chosen).intersects(view->viewport()->rect()));
    for (const bool oneRequest : {true, false}) {
        for (int row = 0; row < reader->childCount(); ++row) {
            ASSERT_NE(reader->child(row), nullptr);
            if (!oneRequest) EndRequest();
        }
        EndRequest();
        reader->child(0);
        const std::string answers = Answers(id);
        ASSERT_NE(answers, "") << (oneRequest ? "one request" : "a row per request");
        EXPECT_EQ(answers.substr(answers.find(": ") + 2), name.toStdString());
        EXPECT_EQ(QAccessible::uniqueId(reader->focusChild()), id);
        EndRequest();
    }
}

// After every key the chosen row is wholly in view, whatever came before:
// the row half hidden at an edge (rows opened or closed above it, a scroll
// by pixels), a key that leaves it chosen (End or Page Down at the last row,
// Left or Right opening or closing it, Plus or Minus, Up at the top), or a
// new font not yet laid out when the key comes.
TEST_F(GroupTreeViewOnABigSite, AfterEveryKeyTheChosenRowIsWhollyInView) {
    GroupTreeView* view = Show();
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
    QScrollBar* bar = view->verticalScrollBar();
    const auto top = [&](const QModelIndex& index) { return view->visualRect(index).top() + bar->value(); };
    // The row chosen, 7 of its pixels shown at the bottom edge (or at the
    // top edge).
    const auto halfShown = [&](const QModelIndex& index, bool atBottom) {
        view->setCurrentIndex(index);
        const int height = view->visualRect(index).height();
        bar->setValue(atBottom ? top(index) - (view->viewport()->height() - 7) : top(index) + height - 7);
    };
    const std::vector<QModelIndex> rows = Rows(view);
    const QModelIndex last = rows.back();
    QModelIndex device;
    for (size_t i = rows.size() / 2; i < rows.size() && !device.isValid(); ++i)
        if (rows[i].parent().parent().isValid()) device = rows[i].parent();
    ASSERT_TRUE(device.isValid());
    QFont larger = view->font();
    larger.setPointSize(larger.pointSize() + 6);
    const struct {
        const char* before;
        std::function<void()> set;
        Qt::Key key;
    } cases[] = {
        {"the last row half shown at the bottom", [&] { halfShown(last, true); }, Qt::Key_End},
        {"the last row half shown at the bottom", [&] { halfShown(last, true); }, Qt::Key_PageDown},
        {"the last row chosen, the view scrolled to the top",
         [&] {
             view->setCurrentIndex(last);
             bar->setValue(0);
         },
         Qt::Key_End},
        {"a device half shown at the bottom", [&] { halfShown(device, true); }, Qt::Key_Left},
        {"a device closed, half shown at the bottom",
         [&] {
             view->collapse(device);
             halfShown(device, true);
         },
         Qt::Key_Right},
        {"a device half shown at the top", [&] { halfShown(device, false); }, Qt::Key_Minus},
        {"a device closed, half shown at the top", [&] { halfShown(device, false); }, Qt::Key_Plus},
        {"the top row half shown at the top", [&] { halfShown(rows.front(), false); }, Qt::Key_Up},
        {"a new font not yet laid out",
         [&] {
             view->setCurrentIndex(rows.front());
             view->setFont(larger);
         },
         Qt::Key_End},
    };
    for (const auto& c : cases) {
        view->expand(device);
        c.set();
        QTest::keyClick(view, c.key);
        const QRect row = view->visualRect(view->currentIndex());
        EXPECT_TRUE(row.top() >= 0 && row.bottom() < view->viewport()->height())
            << c.before << ", then " << QKeySequence(c.key).toString().toStdString() << ": "
            << view->currentIndex().data().toString().toStdString() << " at " << row.top() << ".."
            << row.bottom() << " of a viewport " << view->viewport()->height() << " high";
        kbtest::TurnEventLoop();
    }
}

// A device removed from the site leaves every open tree, and no search
// finds it or its channels.
TEST_F(GroupTreeViewTest, ARemovedDeviceLeavesEveryOpenTreeAndItsSearches) {
    Show();
    GroupTreeModel otherModel(KWDXLogic::GetDeviceManager(), 1, nullptr, true);
    KWDXComponent::GroupTreeCtrl other;
    other.SetModel(&otherModel);
    other.show();
    QLineEdit* otherSearch = other.findChild<QLineEdit*>("editSearch");
    otherSearch->setText("Door");
    ASSERT_EQ(Shown(other.GetTreeView()->model()),
              "Default Group{Access-1{Door 1,Door 2},Door-17{Door 1},Door-17-installer}");

    ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(2));
    ASSERT_TRUE(kbtest::WaitTurningEventLoop(
        [&] { return !Shown(tree.GetTreeView()->model()).contains("Access-1"); }, 5000));
    EXPECT_EQ(Shown(tree.GetTreeView()->model()),
              "Default Group{Recorder-1{Camera 1,Camera 2,Alarm Input 1,Alarm Input 2},"
              "Controller-1{Alarm Input 1},Camera-6{Camera-6},Gate-QKV,Access-QKWZ4M,Access-QKW,Offline-1}");
    EXPECT_EQ(Shown(other.GetTreeView()->model()), "Default Group{Door-17{Door 1},Door-17-installer}");
    search->setText("Access");
    EXPECT_EQ(Shown(tree.GetTreeView()->model()), "Default Group{Access-QKWZ4M,Access-QKW}");
    search->setText("Door");
    EXPECT_EQ(Shown(tree.GetTreeView()->model()), "");
    otherSearch->setText("Door 2");
    EXPECT_EQ(Shown(other.GetTreeView()->model()), "");
}

namespace {

// Devices removed in one turn (true) or a turn each (false).
class GroupTreeViewRemovals : public GroupTreeViewTest, public ::testing::WithParamInterface<bool> {};

}  // namespace

// Devices removed together make one new shown tree, told once to a reader,
// and it shows what removing them one at a time shows; the chosen row of a
// device that stays stays chosen.
TEST_P(GroupTreeViewRemovals, ARunOfRemovalsIsOneNewShownTreeAsRemovingThemOneByOne) {
    const bool together = GetParam();
    const QStringList names = {"Access-1", "Camera-6", "Offline-1"};
    std::vector<kbqttest::DeviceReport> removals;
    for (int64_t id : {2, 6, 12}) removals.push_back({id, kbqttest::DeviceReport::Removed});
    ASSERT_NO_FATAL_FAILURE(ChooseCamera2());
    QAbstractItemModel* shown = tree.GetTreeView()->model();
    QSignalSpy resets(shown, &QAbstractItemModel::modelReset);
    Listener listener;
    for (size_t i = 0; i < removals.size(); ++i) {
        if (together && i + 1 < removals.size()) continue;
        if (together)
            ASSERT_TRUE(kbqttest::ReportTogether(removals));
        else
            ASSERT_TRUE(kbqttest::ReportOneByOne({removals[i]}));
        ASSERT_TRUE(kbtest::WaitTurningEventLoop(
            [&] {
                const QString now = Shown(shown);
                for (size_t gone = 0; gone <= i; ++gone)
                    if (now.contains(names[static_cast<int>(gone)])) return false;
                return true;
            },
            5000));
    }
    for (int turn = 0; turn < 3; ++turn) kbtest::TurnEventLoop();
    EXPECT_EQ(Shown(shown),
              "Default Group{Recorder-1{Camera 1,Camera 2,Alarm Input 1,Alarm Input 2},"
              "Controller-1{Alarm Input 1},Gate-QKV,Access-QKWZ4M,Access-QKW}");
    const int runs = together ? 1 : static_cast<int>(removals.size());
    EXPECT_EQ(resets.count(), runs);
    int told = 0;
    for (const Heard& heard : listener.Of(QAccessible::TableModelChanged))
        told += heard.change == QAccessibleTableModelChangeEvent::ModelReset;
    EXPECT_EQ(told, runs);
    EXPECT_EQ(tree.GetSelectedItem(), Node(NODE_CHANNEL, 1002));
    EXPECT_EQ(tree.GetItem(tree.GetTreeView()->currentIndex()), Node(NODE_CHANNEL, 1002));
}

INSTANTIATE_TEST_SUITE_P(TogetherOrOneByOne, GroupTreeViewRemovals, ::testing::Bool());

// A page's pass over the tree while devices leave together (a handler of
// each removal) reads the devices left: no removed device's row, and no row
// without its item.
TEST_F(GroupTreeViewTest, APassWhileDevicesLeaveTogetherReadsTheDevicesLeft) {
    Show();
    QStringList seen;
    QObject::connect(model.get(), &QAbstractItemModel::rowsRemoved, &tree, [&] {
        QStringList names;
        for (QStandardItem* item : tree.GetAllVisibleItem())
            names << (item ? item->text() : QStringLiteral("(none)"));
        seen << names.join(",");
    });
    std::vector<kbqttest::DeviceReport> removals;
    for (int64_t id : {2, 6}) removals.push_back({id, kbqttest::DeviceReport::Removed});
    ASSERT_TRUE(kbqttest::ReportTogether(removals));
    ASSERT_TRUE(kbtest::WaitTurningEventLoop([&] { return seen.size() == 2; }, 5000));
    EXPECT_FALSE(seen[0].contains("(none)")) << seen[0].toStdString();
    EXPECT_FALSE(seen[0].contains("Access-1"));
    EXPECT_TRUE(seen[0].contains("Camera-6"));
    EXPECT_FALSE(seen[1].contains("(none)")) << seen[1].toStdString();
    EXPECT_FALSE(seen[1].contains("Camera-6"));
}

// "Default Group" sums up the devices' marks as the user ticks their boxes
// one by one (the control keeps the sum between ticks).
TEST_F(GroupTreeViewTest, TheGroupsMarkFollowsEachDeviceBoxTheUserTicks) {
    QObject::connect(&tree, &KWDXComponent::GroupTreeCtrl::SignalChecked,
                     [&](const QModelIndex& index, bool checked) {
                         tree.UpdateSelectedState(tree.GetItem(index), checked);
                     });
    QStandardItem* group = Node(NODE_GROUP, 0);
    const QList<QStandardItem*> devices = tree.GetVisibleItem(
        group, [](const KWDXComponent::TreeNode& node) { return node.nodeType == NODE_DEVICE; });
    ASSERT_EQ(devices.size(), 8);
    for (int i = 0; i < devices.size(); ++i) {
        devices[i]->setCheckState(Qt::Checked);  // as a click on its box does
        EXPECT_EQ(group->checkState(), i + 1 < devices.size() ? Qt::PartiallyChecked : Qt::Checked)
            << devices[i]->text().toStdString();
    }
    devices[3]->setCheckState(Qt::Unchecked);
    EXPECT_EQ(group->checkState(), Qt::PartiallyChecked);
    devices[3]->setCheckState(Qt::Checked);
    EXPECT_EQ(group->checkState(), Qt::Checked);
    group->setCheckState(Qt::Unchecked);
    devices[5]->setCheckState(Qt::Checked);
    EXPECT_EQ(group->checkState(), Qt::PartiallyChecked);
}

// A tree a page keeps hidden (another tab) takes in its set-up when it
// shows; a search typed meanwhile runs on that set-up, not the listing made
// before it.
TEST_F(GroupTreeViewTest, ASearchInAHiddenTreeFindsWhatItsLatestSetUpLists) {
    ASSERT_FALSE(tree.isVisible());
    EXPECT_EQ(Shown(tree.GetTreeView()->model()).count("Access"), 3) << "listed once";
    tree.AddDeviceBlackList(13);  // the access controllers left out while hidden
    search->setText("Access");
    EXPECT_EQ(Shown(tree.GetTreeView()->model()), "");
    search->setText("Door");
    EXPECT_EQ(Shown(tree.GetTreeView()->model()), "");
    search->clear();
    EXPECT_EQ(Shown(tree.GetTreeView()->model()),
              "Default Group{Recorder-1{Camera 1,Camera 2,Alarm Input 1,Alarm Input 2},"
              "Controller-1{Alarm Input 1},Camera-6{Camera-6},Offline-1}");
}

namespace {

// The fixture site with a recorder added before its devices, written into
// the folder.
std::string SiteWithARecorderInFront(const kbtest::TempDir& folder) {
    return kbqttest::EditedJson(treetest::FixtureSite(), folder / "site.json", [](QJsonObject& site) {
        QJsonArray devices = site["devices"].toArray();
        QJsonObject added = devices[0].toObject();
        added["id"] = 99;
        added["name"] = "Recorder-0";
        QJsonArray units = added["units"].toArray();
        for (int u = 0; u < units.size(); ++u) {
            QJsonObject unit = units[u].toObject();
            unit["id"] = 99000 + u;
            units[u] = unit;
        }
        added["units"] = units;
        devices.prepend(added);
        site["devices"] = devices;
    });
}

}  // namespace

// The devices the user closed stay closed on a new model of a changed site,
// and no other device is closed.
TEST_F(GroupTreeViewTest, TheNodesTheUserClosedStayClosedOnANewModelOfAChangedSite) {
    kbtest::TempDir folder("kwdxcomponent");
    const struct {
        const char* change;
        std::function<bool()> make;
    } changes[] = {
        {"a device removed before them", [] { return KWDXLogic::Testing::RemoveDevice(1); }},
        {"a device added before them",
         [&] { return KWDXLogic::Testing::LoadSite(SiteWithARecorderInFront(folder)); }},
    };
    GroupTreeView* view = Show();
    for (const auto& change : changes) {
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(treetest::FixtureSite())) << change.change;
        auto before = std::make_unique<GroupTreeModel>(KWDXLogic::GetDeviceManager(), 1, nullptr, true);
        tree.SetModel(before.get());
        view->collapse(ShownIndex(tree, before->GetItem(NODE_DEVICE, 2)));  // Access-1
        view->collapse(ShownIndex(tree, before->GetItem(NODE_DEVICE, 6)));  // Camera-6
        view->collapse(ShownIndex(tree, before->GetItem(NODE_DEVICE, 1)));  // Recorder-1, opened again
        view->expand(ShownIndex(tree, before->GetItem(NODE_DEVICE, 1)));
        ASSERT_TRUE(change.make()) << change.change;
        auto after = std::make_unique<GroupTreeModel>(KWDXLogic::GetDeviceManager(), 1, nullptr, true);
        tree.SetModel(after.get());

        const QModelIndex group = tree.GetTreeView()->model()->index(0, 0);
        int devices = 0;
        for (int row = 0; row < view->model()->rowCount(group); ++row) {
            const QModelIndex device = view->model()->index(row, 0, group);
            const int64_t id = device.data(ROLE_NODE_ID).toLongLong();
            EXPECT_EQ(view->isExpanded(device), id != 2 && id != 6)
                << change.change << ": " << device.data().toString().toStdString();
            ++devices;
        }
        EXPECT_GE(devices, 7) << change.change;
        EXPECT_TRUE(view->isExpanded(group)) << change.change;
        tree.SetModel(nullptr);
    }
}
