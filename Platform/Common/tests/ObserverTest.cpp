/*
 * Checks the order, duplicate and removal rules of the observer list, then that the data centre
 * singleton hands out one instance whose database folder path is absolute.
 */
#include <gtest/gtest.h>

#include "Common/GlobalDataCenter.h"
#include "Common/Observer.h"

namespace {

struct Listener {
    int calls = 0;
};

TEST(ObservableTest, KeepsOrderDuplicatesAndRemovesFirstMatch) {
    Common::CObservable<Listener> list;
    Listener a, b;
    list.AddObserver(&a);
    list.AddObserver(&b);
    list.AddObserver(&a);
    // Null is not stored: four adds give a count of 3, with a counted twice.
    list.AddObserver(nullptr);
    EXPECT_EQ(list.ObserverCount(), 3u);

    std::vector<Listener*> order;
    list.NotifyObservers([&](Listener* l) {
        order.push_back(l);
        ++l->calls;
    });
    EXPECT_EQ(order, (std::vector<Listener*>{&a, &b, &a}));
    EXPECT_EQ(a.calls, 2);

    // One call drops one entry: {a, b, a} becomes {b, a}, then {b}, and the third call finds no a
    // left.
    EXPECT_TRUE(list.RemoveObserver(&a));
    order.clear();
    list.NotifyObservers([&](Listener* l) { order.push_back(l); });
    EXPECT_EQ(order, (std::vector<Listener*>{&b, &a}));
    EXPECT_TRUE(list.RemoveObserver(&a));
    EXPECT_FALSE(list.RemoveObserver(&a));
}

TEST(GlobalDataCenterTest, OneInstanceAndThirdDatabaseFolder) {
    auto* first = Common::CSingleton<Common::CGlobalDataCenter>::GetInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, Common::CSingleton<Common::CGlobalDataCenter>::GetInstance());
    std::string dir = first->GetThirdDatabaseDirPath();
    EXPECT_EQ(dir.front(), '/');
    EXPECT_NE(dir.find("/UserData/ThirdDatabase/"), std::string::npos);
}

}  // namespace
