// A page's device tree and its model go in either order, a screen reader
// listening or not, and so do a big list read as a bounded one and its
// model, a reader holding its cells: nothing of either is read once it is
// freed. Run under AddressSanitizer and UndefinedBehaviorSanitizer, which
// tell a read of a freed site or a call into a half-destroyed model.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTreeView>

#include <memory>
#include <vector>

#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXComponent/GroupTreeView.h"
#include "KWDXComponent/ListAccessible.h"
#include "KWDXComponent/Testing.h"
#include "ListFixture.h"
#include "TreeFixture.h"

namespace {

struct Going {
    const char* name;
    bool modelFirst;
    bool listening;
};

class TreeAndModelGoing : public treetest::GeneratedSite, public ::testing::WithParamInterface<Going> {
protected:
    TreeAndModelGoing() : GeneratedSite(120) {}
    void TearDown() override {
        KWDXComponent::Testing::SpyAccessibleEvents(nullptr);
        GeneratedSite::TearDown();
    }
};

}  // namespace

// A reader walked 300 rows of a site whose only holder is the page's model;
// then the model and the tree go, as a page's popup that deletes its model
// first (or its tree first) does. A listening reader reads each row it is
// told of, as Qt's bridge does, and hears every row kept for it go while
// the tree outlives the model.
TEST_P(TreeAndModelGoing, NothingIsReadOnceItIsFreed) {
    const Going& going = GetParam();
    auto tree = std::make_unique<KWDXComponent::GroupTreeCtrl>();
    tree->SetModel(model.get());
    tree->resize(200, 400);
    tree->show();
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(tree->GetTreeView());
    ASSERT_NE(reader, nullptr);
    constexpr int kRead = 300;
    ASSERT_GT(reader->childCount(), kRead);
    std::vector<QAccessible::Id> read;
    for (int row = 0; row < kRead; ++row) {
        QAccessibleInterface* child = reader->child(row);
        ASSERT_NE(child, nullptr) << row;
        read.push_back(QAccessible::uniqueId(child));
    }
    // The rows the tree keeps for the reader (those on screen and those
    // read last).
    int kept = 0;
    for (QAccessible::Id id : read) kept += QAccessible::accessibleInterface(id) != nullptr;
    ASSERT_GT(kept, 0);

    int rowsGone = 0;
    if (going.listening) {
        KWDXComponent::Testing::SpyAccessibleEvents([&rowsGone](QAccessibleEvent* event) {
            QAccessibleInterface* told = event->accessibleInterface();
            if (!told) return;
            if (event->type() == QAccessible::ObjectDestroyed) ++rowsGone;
            if (!told->isValid()) return;
            told->text(QAccessible::Name);
            told->state();
            told->rect();
            if (told->parent()) told->parent()->indexOfChild(told);
        });
    }
    if (going.modelFirst) {
        model.reset();
        EXPECT_EQ(reader->childCount(), 0);
        tree.reset();
    } else {
        tree.reset();
        model.reset();
    }
    KWDXComponent::Testing::SpyAccessibleEvents(nullptr);
    if (going.listening && going.modelFirst) {
        EXPECT_EQ(rowsGone, kept) << "the rows kept, told gone";
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, TreeAndModelGoing,
                         ::testing::Values(Going{"model_first_reader_listening", true, true},
                                           Going{"model_first", true, false},
                                           Going{"tree_first_reader_listening", false, true},
                                           Going{"tree_first", false, false}),
                         [](const ::testing::TestParamInfo<Going>& info) { return info.param.name; });

namespace {

// What a reader asks of an object it holds by its id, as Qt's bridge asks
// it when the reader reads it again: nothing once it is gone.
void ReadAgain(QAccessible::Id id) {
    QAccessibleInterface* held = QAccessible::accessibleInterface(id);
    if (held == nullptr) return;
    EXPECT_FALSE(held->isValid()) << "a cell of a list whose model went";
    held->text(QAccessible::Name);
    held->state();
    held->rect();
    held->window();
    if (QAccessibleInterface* parent = held->parent()) parent->indexOfChild(held);
    if (QAccessibleTableCellInterface* cell = held->tableCellInterface()) {
        cell->rowIndex();
        cell->columnHeaderCells();
        cell->isSelected();
    }
}

class ListAndModelGoing : public ::testing::TestWithParam<bool> {};

}  // namespace

// A reader read 300 cells of a list of 5,000 devices and holds them, the
// current one among them; then the model goes before the view (a list
// given a new model, say), or the view before the model. What the reader
// holds answers as gone, and nothing freed is read.
TEST_P(ListAndModelGoing, NothingIsReadOnceItIsFreed) {
    const bool modelFirst = GetParam();
    auto* model = new listtest::DeviceRows(5000);
    auto view = std::make_unique<QTreeView>();
    view->setModel(model);
    KWDXComponent::ReadAsBoundedList(view.get());
    view->resize(300, 400);
    view->show();
    view->setCurrentIndex(model->index(2, 0));
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(reader, nullptr);
    std::vector<QAccessible::Id> held;
    for (int i = 0; i < 300; ++i) held.push_back(QAccessible::uniqueId(reader->child(i)));
    QAccessibleInterface* focus = reader->tableInterface()->cellAt(2, 0);
    ASSERT_NE(focus, nullptr);
    held.push_back(QAccessible::uniqueId(focus));

    if (modelFirst) {
        delete model;
        EXPECT_EQ(reader->childCount(), 0);
        for (QAccessible::Id id : held) ReadAgain(id);
        view.reset();
    } else {
        view.reset();
        for (QAccessible::Id id : held) EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
        delete model;
    }
    for (QAccessible::Id id : held) ReadAgain(id);
}

INSTANTIATE_TEST_SUITE_P(Orders, ListAndModelGoing, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "model_first" : "view_first";
                         });
