// What the walk hears as a reader does, on a display and an accessibility
// bus of the program's own (Qt tells a reader nothing on the offscreen
// platform): a list whose Down and Space tell a reader nothing is found, one
// that tells both is not.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "kbqttest/AccessWalk.h"
#include "kbqttest/GuiMain.h"
#include "kbqttest/Keys.h"
#include "kbqttest/VirtualDisplay.h"
#include "kbtest/QtWait.h"

namespace {

using kbqttest::Access::Fault;

// A list of ticked rows as the project's own lists give it to a reader: its
// rows are children with a state, the current one its focus child (Qt's
// own lists do not say which row has the focus). A telling one tells a
// reader of each move (its focus) and each tick (the row's state), as Qt's
// view and the project's lists do; a silent one paints both and tells
// neither: it leaves out the base class's work.
class TickedList : public QListWidget {
public:
    TickedList(QWidget* parent, bool telling) : QListWidget(parent), m_telling(telling) {
        // Qt made its own interface for the list while it was a QListWidget
        // (a reader listens): the factory's replaces it.
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(this))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        for (int i = 0; i < 3; ++i) {
            auto* item = new QListWidgetItem(QStringLiteral("Row %1").arg(i), this);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        if (!telling) return;
        connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
            QAccessible::State ticked;
            ticked.checked = true;
            QAccessibleStateChangeEvent told(Row(row(item)), ticked);
            QAccessible::updateAccessibility(&told);
        });
    }
    ~TickedList() override {
        for (const QAccessible::Id id : m_rows) QAccessible::deleteAccessibleInterface(id);
    }
    // The reader's interface of a row, made when first asked for.
    QAccessibleInterface* Row(int row) const;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        if (m_telling) return QListWidget::currentChanged(current, previous);
        viewport()->update();
    }
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override {
        if (m_telling) return QListWidget::selectionChanged(selected, deselected);
        viewport()->update();
    }

private:
    const bool m_telling;
    mutable QHash<int, QAccessible::Id> m_rows;
};

class RowAccessible : public QAccessibleInterface {
public:
    RowAccessible(TickedList* list, int row) : m_list(list), m_row(row) {}
    bool isValid() const override { return m_list->item(m_row) != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list->window()->windowHandle(); }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? m_list->item(m_row)->text() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const QRect shown = m_list->visualItemRect(m_list->item(m_row));
        return QRect(m_list->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.checkable = true;
        state.checked = isValid() && m_list->item(m_row)->checkState() == Qt::Checked;
        state.focusable = true;
        state.focused = m_list->hasFocus() && m_list->currentRow() == m_row;
        return state;
    }

private:
    TickedList* m_list;
    int m_row;
};

QAccessibleInterface* TickedList::Row(int row) const {
    if (!m_rows.contains(row))
        m_rows.insert(row, QAccessible::registerAccessibleInterface(
                               new RowAccessible(const_cast<TickedList*>(this), row)));
    return QAccessible::accessibleInterface(m_rows.value(row));
}

class ListAccessible : public QAccessibleWidget {
public:
    explicit ListAccessible(TickedList* list) : QAccessibleWidget(list, QAccessible::List) {}
    int childCount() const override { return List()->count(); }
    QAccessibleInterface* child(int index) const override {
        return index >= 0 && index < List()->count() ? List()->Row(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < List()->count(); ++i)
            if (List()->Row(i) == child) return i;
        return -1;
    }
    QAccessibleInterface* focusChild() const override {
        return List()->currentRow() >= 0 ? List()->Row(List()->currentRow()) : nullptr;
    }

private:
    TickedList* List() const { return static_cast<TickedList*>(widget()); }
};

QAccessibleInterface* TickedListFactory(const QString&, QObject* object) {
    auto* list = dynamic_cast<TickedList*>(object);
    return list != nullptr ? new ListAccessible(list) : nullptr;
}

TEST(AccessWalkReader, FindsTheListWhoseArrowsAndTicksNoReaderHears) {
    ASSERT_TRUE(kbtest::WaitTurningEventLoop([] { return QAccessible::isActive(); }, 15000))
        << "Qt's accessibility bridge did not find the program's accessibility bus";
    QAccessible::installFactory(TickedListFactory);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* telling = new TickedList(&window, true);
    auto* silent = new TickedList(&window, false);
    for (TickedList* list : {telling, silent}) {
        list->setObjectName(list == telling ? QStringLiteral("telling") : QStringLiteral("silent"));
        list->setAccessibleName(list->objectName());
        layout->addWidget(list);
    }
    window.show();
    ASSERT_TRUE(kbqttest::Keys::Activate(&window));

    const kbqttest::Access::Report report = kbqttest::Access::Walk().Page(QStringLiteral("form"), &window);
    auto found = [&](Fault fault) { return report.Of(fault).join(QStringLiteral(", ")).toStdString(); };
    EXPECT_EQ(found(Fault::ArrowsUnspoken), "QWidget/silent (QListWidget)");
    EXPECT_EQ(found(Fault::TickUnspoken), "QWidget/silent (QListWidget)");
    // The walk leaves each list as it found it.
    for (TickedList* list : {telling, silent})
        for (int i = 0; i < list->count(); ++i)
            EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked) << list->objectName().toStdString() << i;
    QAccessible::removeFactory(TickedListFactory);
}

// The program runs where a screen reader finds it: on a virtual display, in a
// D-Bus session whose accessibility bus is up, Qt's accessibility on.
const kbqttest::AddMainHooks readerBus(
    {[] { return kbqttest::StartVirtualDisplay() && kbqttest::StartReaderBus(); }, nullptr, nullptr});

}  // namespace
