// A page's device tree and its model go in either order, a screen reader
// listening or not: nothing of either is read once it is freed. Run under
// AddressSanitizer and UndefinedBehaviorSanitizer, which tell a read of a
// freed site or a call into a half-destroyed model.
#include <gtest/gtest.h>

#include <QAccessible>

#include <memory>
#include <vector>

#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXComponent/GroupTreeView.h"
#include "KWDXComponent/Testing.h"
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
