// What the device-tree tests share: the fixture site's tree as the pages
// set it up, a site of generated recorders, and ways to read the shown tree.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXComponent/GroupTreeView.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/GroupTreeModel.h"
#include "Keystone/QueltSdk.h"
#include "kbtest/Child.h"
#include "kbtest/QtWait.h"
#include "kbtest/TempDir.h"

namespace treetest {

inline std::string FixtureSite() {
    return std::string(std::getenv("KB_SOURCE_DIR")) + "/Platform/Keystone/tests/data/site-fixture.json";
}

// The shown tree as text: names, a node's shown children in braces.
inline QString Shown(const QAbstractItemModel* model, const QModelIndex& parent = QModelIndex()) {
    QStringList nodes;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        QString node = index.data().toString();
        if (model->rowCount(index) > 0) node += "{" + Shown(model, index) + "}";
        nodes << node;
    }
    return nodes.join(",");
}

// A row (or cell) a reader read: the id it holds it by, and its name then.
struct ReadRow {
    QAccessible::Id id;
    QString name;
};

// What an object a reader holds by its id answers now: nothing when it is
// gone (no object, or one that says it is invalid), else its role and name.
inline std::string Answers(QAccessible::Id id) {
    QAccessibleInterface* now = QAccessible::accessibleInterface(id);
    if (!now || !now->isValid()) return std::string();
    return QStringLiteral("role %1: %2").arg(now->role()).arg(now->text(QAccessible::Name)).toStdString();
}

// How many of the rows read answer now; each that answers must answer as
// itself.
inline size_t Answering(const std::vector<ReadRow>& read) {
    size_t answering = 0;
    for (size_t row = 0; row < read.size(); ++row) {
        const std::string answers = Answers(read[row].id);
        if (answers.empty()) continue;
        ++answering;
        EXPECT_EQ(answers.substr(answers.find(": ") + 2), read[row].name.toStdString()) << row;
    }
    return answering;
}

// A reader's request is one turn of the event loop: Qt's bridge answers a
// call from within one.
inline void EndRequest() { QCoreApplication::processEvents(); }

// How a reader walks every child: all in one request, as Qt's bridge answers
// a call for every child (GetChildren), or a child a request.
struct Walk {
    const char* name;
    bool oneRequest;
};
inline constexpr Walk kWalks[] = {{"every child in one request", true}, {"a child per request", false}};

// Every child of the reader, in order, as the reader holds them (it stops
// at a child that is not there).
inline std::vector<ReadRow> ReadEveryChild(QAccessibleInterface* reader, bool oneRequest = true) {
    std::vector<ReadRow> read;
    for (int i = 0; i < reader->childCount(); ++i) {
        QAccessibleInterface* child = reader->child(i);
        if (child == nullptr) return read;
        read.push_back({QAccessible::uniqueId(child), child->text(QAccessible::Name)});
        if (!oneRequest) EndRequest();
    }
    return read;
}

// The viewport as it was last painted: what the user sees after the event
// loop ran, not a paint made anew for the picture.
inline QImage Painted(QWidget* viewport) {
    for (int turn = 0; turn < 3; ++turn) kbtest::TurnEventLoop();
    const QPoint at = viewport->mapTo(viewport->window(), QPoint(0, 0));
    return viewport->window()
        ->windowHandle()
        ->screen()
        ->grabWindow(viewport->window()->winId(), at.x(), at.y(), viewport->width(), viewport->height())
        .toImage();
}

// The shown index of a node; invalid when the filter hides it.
inline QModelIndex ShownIndex(KWDXComponent::GroupTreeCtrl& tree, QStandardItem* item) {
    return static_cast<QAbstractProxyModel*>(tree.GetTreeView()->model())->mapFromSource(item->index());
}

// The view's rows in order: each shown node, then the rows of an open one's
// shown children.
inline void AppendRows(KWDXComponent::GroupTreeView* view, const QModelIndex& parent,
                       std::vector<QModelIndex>& rows) {
    for (int row = 0; row < view->model()->rowCount(parent); ++row) {
        const QModelIndex index = view->model()->index(row, 0, parent);
        rows.push_back(index);
        if (view->isExpanded(index)) AppendRows(view, index, rows);
    }
}
inline std::vector<QModelIndex> Rows(KWDXComponent::GroupTreeView* view) {
    std::vector<QModelIndex> rows;
    AppendRows(view, QModelIndex(), rows);
    return rows;
}

// The fixture site with alarm outputs and one device type left out by the
// set-up, ticks on.
class ShippedTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(FixtureSite()));
        model = std::make_unique<KWDXModel::GroupTreeModel>(KWDXLogic::GetDeviceManager(), 1, nullptr, true);
        tree.SetDeviceManager(KWDXLogic::GetDeviceManager());
        tree.SetModel(model.get());
        tree.HideNodeEmap();
        tree.DelChannelWhiteList(4);
        tree.AddDeviceBlackList(17);
        tree.SetFilterUnknownDevice(true);
        tree.EnableCheckBox(true);
        search = tree.findChild<QLineEdit*>("editSearch");
        ASSERT_NE(search, nullptr);
    }
    void TearDown() override {
        tree.SetModel(nullptr);
        model.reset();
        Quelt::ShutdownQUELT();
        KWDXLogic::ShutdownDeviceManager();
    }
    QStandardItem* Node(int nodeType, int64_t id) { return model->GetItem(nodeType, id); }
    QModelIndex ShownNode(int nodeType, int64_t id) { return ShownIndex(tree, Node(nodeType, id)); }
    // The tree shown at that size, its view returned.
    KWDXComponent::GroupTreeView* Show(int width = 300, int height = 600) {
        tree.resize(width, height);
        tree.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&tree));
        return tree.GetTreeView();
    }
    // The tree shown, Camera 2 chosen by a click.
    void ChooseCamera2() {
        KWDXComponent::GroupTreeView* view = Show();
        const QModelIndex shown = ShownNode(KWDXModel::NODE_CHANNEL, 1002);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(shown).center());
        ASSERT_EQ(tree.GetSelectedItem(), Node(KWDXModel::NODE_CHANNEL, 1002));
    }

    std::unique_ptr<KWDXModel::GroupTreeModel> model;
    KWDXComponent::GroupTreeCtrl tree;
    QLineEdit* search = nullptr;
};

// A site of the shipped devices and some recorders, written by the site
// program into the case's own folder.
class GeneratedSite : public ::testing::Test {
protected:
    explicit GeneratedSite(int recorders = 12) : m_nRecorders(recorders) {}
    void SetUp() override {
        const std::string site = folder / "site.json";
        kbtest::Child make("python3",
                           {kbtest::SourcePath("Platform/Keystone/site/MakeSite.py"), "--recorders",
                            std::to_string(m_nRecorders), "--share", "5", "--out", site});
        ASSERT_EQ(make.Wait(60000), 0) << make.Log();
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(site));
        model = std::make_unique<KWDXModel::GroupTreeModel>(KWDXLogic::GetDeviceManager(), 1, nullptr, true);
    }
    void TearDown() override {
        model.reset();
        Quelt::ShutdownQUELT();
        KWDXLogic::ShutdownDeviceManager();
    }

    kbtest::TempDir folder{"kwdxcomponent"};
    std::unique_ptr<KWDXModel::GroupTreeModel> model;

private:
    int m_nRecorders;
};

}  // namespace treetest
