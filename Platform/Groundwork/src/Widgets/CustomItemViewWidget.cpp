/*
 * Shows items as a grid in a QGraphicsScene, newest first, and has the owner paint them: an item's
 * paint comes out as a signal that carries the painter. Callers hold bare QGraphicsItem pointers,
 * which Find matches against the present items before their data is used. Mouse, keyboard and
 * screen reader actions meet in the same few methods, which emit the signals. The items may be one
 * page of a longer list, and row numbers then count over that whole list. Accessible objects are
 * made on demand, kept by id in maps of the view, and dropped together with the item or row they
 * speak for.
 */
#include "Groundwork/CustomItemViewWidget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <QPointer>

#include "KBGui/KBFocusRing.h"
#include "KBGui/KBRowTickAccessible.h"
#include "KBGui/KBSimpleTextItem.h"

namespace Groundwork {

namespace {

QAccessibleInterface* MakeInterface(const QString& className, QObject* object);

// Fits the picture into the box and keeps its proportions: a 400x300 file asked for at 100x100
// becomes 100x75. A width or height of zero or less leaves the natural size. An unreadable file
// gives a null pixmap, which LoadPicPath tests for.
QPixmap LoadScaled(const QString& path, int width, int height) {
    QPixmap picture(path);
    if (picture.isNull() || width <= 0 || height <= 0) return picture;
    return picture.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// One item: its data, pictures, buttons and text items.
class CustomItemViewWidget::Item : public QGraphicsItem {
public:
    Item(CustomItemViewWidget* view, const QVariant& data, int width, int height)
        : m_pView(view), m_data(data), m_size(width, height) {
        setAcceptHoverEvents(true);
        // As children the text items move with the item and are deleted with it. GetTextItem
        // answers null for an index outside these three.
        for (int i = 0; i < 3; ++i) m_texts.append(new KBGUI::KBSimpleTextItem(this));
    }

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/) override {
        m_pView->DrawItem(painter, this);
    }

    void SetSize(const QSizeF& size) {
        if (size == m_size) return;
        // The scene must hear of the change while boundingRect still gives the old size, or its
        // index and repainting go by a stale area.
        prepareGeometryChange();
        m_size = size;
    }

    CustomItemViewWidget* m_pView;
    QVariant m_data;
    QSizeF m_size;
    QList<CustomItemPic> m_pictures;
    // The buttons are children of the item, which deletes them; the list only finds them.
    QList<CustomItemBtnItem*> m_buttons;
    QList<KBGUI::KBSimpleTextItem*> m_texts;
    // When not empty, it replaces the text items as the words ItemText gives a screen reader.
    QString m_reading;
    bool m_bHover = false;
    // True once LoadPicPath has run without needing the default picture; GetPictureLoadStatus
    // reports it.
    bool m_bAllLoaded = false;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* /*event*/) override {
        // The flag changes nothing by itself: the repaint lets the owner ask GetMouseHover and
        // draw accordingly.
        m_bHover = true;
        update();
    }
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* /*event*/) override {
        m_bHover = false;
        update();
    }
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override {
        // An ignored press is passed on to whatever lies beneath the item.
        if (event->button() != Qt::LeftButton) return event->ignore();
        m_pView->SetCurrentItem(this);
    }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* /*event*/) override {
        m_pView->ItemDoubleClicked(this);
    }
};

// A row of the list as a screen reader reads it: the item's texts, its
// place on the screen, focused while current in the focused view, checked
// while a checkable button of it is ticked; pressing it opens it.
class CustomItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CustomItemAccessible(CustomItemViewWidget* view, QGraphicsItem* item) : m_pView(view), m_pItem(item) {}

    // Find compares the stored pointer without following it, so this can be answered even after
    // the item was deleted. Methods that do follow m_pItem must ask here first.
    bool isValid() const override { return m_pView != nullptr && m_pView->Find(m_pItem) != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_pView ? m_pView->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_pView); }
    // A row that ticks has its box as its one child.
    QAccessibleInterface* child(int index) const override {
        return index == 0 && childCount() == 1 ? m_pView->TickBox(m_pItem) : nullptr;
    }
    // The child exists only while the row has a shown checkable button, so the count can change
    // during the item's life.
    int childCount() const override { return isValid() && Checkable() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child == this->child(0) ? 0 : -1;
    }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return QString();
        return m_pView->ItemText(m_pItem);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return QRect();
        const QGraphicsView* view = m_pView->GetView();
        // Goes from scene to viewport to screen coordinates. mapFromScene gives a polygon, hence
        // the bounding rectangle.
        const QRect shown = view->mapFromScene(m_pItem->sceneBoundingRect()).boundingRect();
        return QRect(view->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        const bool current = m_pView->CurrentItem() == m_pItem;
        state.selected = current;
        // A current row alone is selected but not focused; the view must also hold the keyboard
        // focus.
        state.focused = current && m_pView->hasFocus();
        state.checkable = Checkable();
        state.checked = m_pView->GetItemIsSelected(m_pItem);
        const QGraphicsView* view = m_pView->GetView();
        // Judged by the present scroll position: a row counts as on the screen as soon as part of
        // it meets the viewport.
        state.offscreen = !view->viewport()->rect().intersects(
            view->mapFromScene(m_pItem->sceneBoundingRect()).boundingRect());
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        QStringList names{pressAction()};
        // Offered under the same condition that gives the row its box as a child.
        if (Checkable()) names << toggleAction();
        return names;
    }
    void doAction(const QString& action) override {
        // The reader may act on a row removed since it was read, so the item is looked up again
        // before it is used.
        CustomItemViewWidget::Item* item = isValid() ? m_pView->Find(m_pItem) : nullptr;
        if (item == nullptr) return;
        if (action == pressAction()) m_pView->ItemDoubleClicked(item);
        // Takes the same path as the space key, so the owner gets the same signal.
        if (action == toggleAction()) m_pView->ToggleFirstCheckable(item);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    bool Checkable() const { return m_pView->Ticks(m_pItem); }

    QPointer<CustomItemViewWidget> m_pView;
    QGraphicsItem* m_pItem;
};

// A row of the list that is not on the page: the owner's words for it,
// off the screen. It answers as gone once the page or the list changes.
class CustomRowAccessible : public QAccessibleInterface {
public:
    CustomRowAccessible(CustomItemViewWidget* view, int row) : m_pView(view), m_nRow(row) {}

    // Valid only while this object is the one registered for its row. value() answers 0 for a row
    // without an entry and, unlike operator[], adds none.
    bool isValid() const override {
        if (m_pView == nullptr) return false;
        const unsigned id = m_pView->m_unshownIds.value(m_nRow);
        return id != 0 && QAccessible::accessibleInterface(id) == this;
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_pView ? m_pView->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_pView); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        // The words are asked for at each reading, so a function replaced by SetListRows is used
        // at once.
        if (t != QAccessible::Name || !isValid() || !m_pView->m_rowText) return QString();
        return m_pView->m_rowText(m_nRow);
    }
    void setText(QAccessible::Text, const QString&) override {}
    // The row has no item in the scene, so there is no place to report.
    QRect rect() const override { return QRect(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invalid = !isValid();
        state.focusable = true;
        state.selectable = true;
        state.offscreen = true;
        return state;
    }

private:
    QPointer<CustomItemViewWidget> m_pView;
    int m_nRow;
};

// The view as a screen reader reads a list: a row for each item, top first,
// made when a reader asks for it, or each row of the whole list the items
// are a page of; the current row is the focus child.
class CustomItemViewAccessible : public QAccessibleWidget {
public:
    explicit CustomItemViewAccessible(CustomItemViewWidget* view)
        : QAccessibleWidget(view, QAccessible::List) {}

    int childCount() const override { return View()->RowCount(); }
    // Finds the object for a row of the list, and makes it if there is none yet. Rows on the page
    // go through Row; the others get a stand-alone object that lasts until ForgetUnshownRows.
    QAccessibleInterface* child(int index) const override {
        CustomItemViewWidget* view = View();
        if (index < 0 || index >= view->RowCount()) return nullptr;
        // With a first row of 20 and 10 items, index 23 is item 3 of the page, while index 5 gives
        // -15 and so is a row that is not shown.
        const int onPage = view->m_nRows < 0 ? index : index - view->m_nFirstRow;
        if (onPage >= 0 && onPage < view->m_items.size()) return Row(view, view->m_items.at(onPage));
        // The reference stays in the map, so the id registered on the next line is stored for
        // later calls.
        unsigned& id = view->m_unshownIds[index];
        if (id == 0) id = QAccessible::registerAccessibleInterface(new CustomRowAccessible(view, index));
        return QAccessible::accessibleInterface(id);
    }
    // Compares with objects already registered and makes none. Items of the page are looked
    // through first, then the rows off the page, whose map key is the row number itself.
    int indexOfChild(const QAccessibleInterface* child) const override {
        CustomItemViewWidget* view = View();
        for (int i = 0; child != nullptr && i < view->m_items.size(); ++i) {
            const unsigned id = view->m_rowIds.value(view->m_items.at(i));
            if (id != 0 && QAccessible::accessibleInterface(id) == child)
                return view->RowOf(view->m_items.at(i));
        }
        for (auto it = view->m_unshownIds.cbegin(); child != nullptr && it != view->m_unshownIds.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
        return -1;
    }
    QAccessibleInterface* focusChild() const override {
        QGraphicsItem* current = View()->CurrentItem();
        return current && View()->hasFocus() ? Row(View(), current) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QGraphicsView* view = View()->GetView();
        const QPoint at = view->viewport()->mapFromGlobal(QPoint(x, y));
        // The hit may be a text or a button, so the walk goes up through the parents until Find
        // knows one. The focus frame is no item of the list, so the search goes on to what lies
        // below it.
        for (QGraphicsItem* shown : view->items(at)) {
            for (QGraphicsItem* under = shown; under != nullptr; under = under->parentItem()) {
                if (View()->Find(under)) return Row(View(), under);
            }
        }
        return nullptr;
    }

    // Gives the one object of an item, registered at the first request. Later calls return the
    // same one until RemoveItem takes its id out of the map.
    static QAccessibleInterface* Row(CustomItemViewWidget* view, QGraphicsItem* item) {
        unsigned& id = view->m_rowIds[item];
        if (id == 0) id = QAccessible::registerAccessibleInterface(new CustomItemAccessible(view, item));
        return QAccessible::accessibleInterface(id);
    }

private:
    CustomItemViewWidget* View() const { return static_cast<CustomItemViewWidget*>(widget()); }
};

// A row's tick box, read as a check box (KBRowTickAccessible).
class CustomTickAccessible : public KBGUI::KBRowTickAccessible {
public:
    CustomTickAccessible(CustomItemViewWidget* view, QGraphicsItem* item)
        : KBGUI::KBRowTickAccessible(view), m_pItem(item) {}

    // The box is gone as soon as its row is, or when the row no longer has a shown checkable
    // button.
    bool isValid() const override {
        CustomItemViewWidget* view = View();
        return view != nullptr && view->Find(m_pItem) != nullptr && view->Ticks(m_pItem);
    }
    QAccessibleInterface* parent() const override {
        return isValid() ? CustomItemViewAccessible::Row(View(), m_pItem) : nullptr;
    }

protected:
    // The box has no state of its own: place, focus and tick are those of its row.
    void AddState(const QAccessible::State& row, QAccessible::State& state) const override {
        state.offscreen = row.offscreen;
        state.focused = row.focused;
        state.checkable = true;
        state.checked = row.checked;
    }
    void Toggle() override { View()->ToggleFirstCheckable(View()->Find(m_pItem)); }

private:
    CustomItemViewWidget* View() const {
        return static_cast<CustomItemViewWidget*>(KBRowTickAccessible::View());
    }

    QGraphicsItem* m_pItem;
};

// Starts out hidden. SetBtnShow later changes the shown flag in the info, not this visibility.
CustomItemBtnItem::CustomItemBtnItem(CustomItemViewWidget* view, const CustomItemBtn& info,
                                     QGraphicsItem* parent)
    : QGraphicsItem(parent), m_pView(view), m_info(info), m_nShown(info.pictureIndex) {
    setAcceptHoverEvents(true);
    setVisible(false);
}

CustomItemBtnItem::~CustomItemBtnItem() = default;

// Indexes past the end take the last picture: with two pictures, a request for 2 shows 1. Without
// pictures the index becomes 0.
void CustomItemBtnItem::SetPicture(int index) {
    const int clamped = qBound(0, index, qMax(0, m_info.pictures.size() - 1));
    if (clamped == m_nShown) return;
    m_nShown = clamped;
    update();
}

// Follows the picture shown now. Without one, a 24x24 area remains, so the button still has a
// place that takes the mouse.
QRectF CustomItemBtnItem::boundingRect() const {
    const QPixmap& p = m_info.pictures.value(m_nShown);
    return QRectF(0, 0, p.isNull() ? 24 : p.width(), p.isNull() ? 24 : p.height());
}

void CustomItemBtnItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/,
                              QWidget* /*widget*/) {
    const QPixmap p = m_info.pictures.value(m_nShown);
    if (!p.isNull()) painter->drawPixmap(0, 0, p);
}

// A plain button uses picture 0 at rest, 1 under the mouse and 2 while pressed. A checkable one
// uses 0 and 1 for unticked and ticked, so hovering must leave its picture alone.
void CustomItemBtnItem::hoverEnterEvent(QGraphicsSceneHoverEvent* /*event*/) {
    if (!m_info.checkable) SetPicture(1);
}

void CustomItemBtnItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* /*event*/) {
    if (!m_info.checkable) SetPicture(0);
}

// A left press stays with the button and does not reach the item beneath, so it does not make that
// item current.
void CustomItemBtnItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    if (!m_info.checkable) SetPicture(2);
}

void CustomItemBtnItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    // Letting go outside the button is no click: nothing is toggled and no signal goes out.
    if (event->button() != Qt::LeftButton || !boundingRect().contains(event->pos())) return;
    if (m_info.checkable) {
        // The tick changes before ButtonClicked runs, so a receiver of the signal that asks
        // GetItemIsSelected gets the new state.
        m_info.pictureIndex = m_info.pictureIndex == 0 ? 1 : 0;
        m_info.changed = true;
        SetPicture(m_info.pictureIndex);
    } else {
        // The mouse is still over the button, so it goes back to the hover picture rather than the
        // one at rest.
        SetPicture(1);
    }
    m_pView->ButtonClicked(this);
}

namespace {

// Qt asks its installed factories with class names and objects of many kinds. A null answer leaves
// the object to the others.
QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("Groundwork::CustomItemViewWidget")) return nullptr;
    auto* view = qobject_cast<CustomItemViewWidget*>(object);
    return view ? new CustomItemViewAccessible(view) : nullptr;
}

}  // namespace

CustomItemViewWidget::CustomItemViewWidget(QWidget* parent)
    : QWidget(parent), m_pScene(new QGraphicsScene(this)), m_pView(new QGraphicsView(m_pScene, this)) {
    // The factory is one for the whole process. The static makes the first view install it and
    // later views skip it.
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)installed;
    // The list takes the focus itself (its view would scroll on the keys
    // that move the current item).
    setFocusPolicy(Qt::StrongFocus);
    m_pView->setFocusPolicy(Qt::NoFocus);
    // The frame is put in the scene but not in m_items, so layout, removal and Find pass it by.
    // Its high Z value keeps it above the items.
    m_pFrame = new QGraphicsRectItem;
    m_pFrame->setZValue(1e9);
    m_pFrame->setBrush(Qt::NoBrush);
    // A click on the framed item is the item's.
    m_pFrame->setAcceptedMouseButtons(Qt::NoButton);
    m_pFrame->setVisible(false);
    m_pScene->addItem(m_pFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pView);
    m_pView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pView->setFrameShape(QFrame::NoFrame);
    QScrollBar* bar = m_pView->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        // Scrolling that ShowCurrent causes to bring the current item into view is not reported;
        // other changes of the bar are, including those made by SetVScrollBarValue.
        if (!m_bScrollingToCurrent) emit SignalVScrollBarValueChanged(bar->minimum(), bar->maximum(), value);
    });
}

// The scene deletes the items; the owner, being destroyed, hears nothing more.
CustomItemViewWidget::~CustomItemViewWidget() {
    blockSignals(true);
    // The accessible objects sit in Qt's registry, not in the scene, so deleting the scene would
    // not remove them.
    for (unsigned id : qAsConst(m_rowIds)) QAccessible::deleteAccessibleInterface(id);
    for (unsigned id : qAsConst(m_unshownIds)) QAccessible::deleteAccessibleInterface(id);
    for (unsigned id : qAsConst(m_tickIds)) QAccessible::deleteAccessibleInterface(id);
}

void CustomItemViewWidget::InitLayout(int left, int itemWidth, int itemHeight) {
    m_nLeft = left;
    m_nItemWidth = itemWidth;
    m_nItemHeight = itemHeight;
    RefreshLayout();
}

// Applies from the next AddVariantItem on; surplus items stay until then.
void CustomItemViewWidget::SetMaxItemNum(int n) { m_nMaxItems = qMax(1, n); }

// At least 1, because RefreshLayout divides by it. Like the margins and the spacing, it shows only
// after the next layout.
void CustomItemViewWidget::SetLimitNum(int perRow) { m_nPerRow = qMax(1, perRow); }

QMargins CustomItemViewWidget::GetScenceMargins() const { return m_margins; }

void CustomItemViewWidget::SetScenceMargins(int left, int top, int right, int bottom) {
    m_margins = QMargins(left, top, right, bottom);
}

void CustomItemViewWidget::SetVerticalSpacing(int spacing) { m_nSpacing = qMax(0, spacing); }

// Places the items by their index, so it has to run after a change of order, number or measures.
// With 3 per row, item 4 goes to row 1, column 1; at 100x50 with a spacing of 10 and no margins
// that is x 110, y 60.
void CustomItemViewWidget::RefreshLayout() {
    for (int i = 0; i < m_items.size(); ++i) {
        const int row = i / m_nPerRow;
        const int col = i % m_nPerRow;
        m_items[i]->SetSize(QSizeF(m_nItemWidth, m_nItemHeight));
        m_items[i]->setPos(m_nLeft + m_margins.left() + col * (m_nItemWidth + m_nSpacing),
                           m_margins.top() + row * (m_nItemHeight + m_nSpacing));
    }
    // Rounds up so that a partly filled row counts: 7 items at 3 per row give (7 + 2) / 3 = 3
    // rows.
    const int rows = (m_items.size() + m_nPerRow - 1) / m_nPerRow;
    // The spacing lies only between rows: 3 rows of 50 with a spacing of 10 take 170, plus the
    // margins. qMax keeps an empty list from subtracting one.
    const int height =
        m_margins.top() + rows * m_nItemHeight + qMax(0, rows - 1) * m_nSpacing + m_margins.bottom();
    const int width = m_nLeft + m_margins.left() + m_nPerRow * m_nItemWidth + (m_nPerRow - 1) * m_nSpacing +
                      m_margins.right();
    m_pScene->setSceneRect(0, 0, qMax(width, m_pView->viewport()->width()), height);
    // Items may have moved, so the frame must be set around the current one again.
    ShowCurrent();
}

// Tells screen readers that the rows changed, once for a whole run of changes. The first call
// queues the event and the flag swallows further ones until the event loop delivers it, so filling
// a page with 20 items sends one event.
void CustomItemViewWidget::RowsChanged() {
    if (m_bRowsChanged || !QAccessible::isActive()) return;
    m_bRowsChanged = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the event is sent, so a change made in answer to it queues a new one.
            m_bRowsChanged = false;
            // Accessibility may have been switched off while the call was waiting.
            if (!QAccessible::isActive()) return;
            QAccessibleEvent changed(this, QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&changed);
        },
        Qt::QueuedConnection);
}

// Empties the list at once, whereas ReLayout leaves the old items on show until the next one is
// added.
void CustomItemViewWidget::ResetScence() {
    while (!m_items.isEmpty()) RemoveItem(m_items.last());
    m_bNewPage = false;
    RefreshLayout();
}

void CustomItemViewWidget::ReLayout() {
    // Only a mark: the next AddVariantItem clears the old items before it adds its own.
    m_bNewPage = true;
    RefreshLayout();
}

// Every removal of an item goes through here, because its address is also the key of the id maps.
// An entry left behind would hold an object for a deleted item, and a new item at the same address
// would inherit it.
void CustomItemViewWidget::RemoveItem(Item* item) {
    if (item == m_pCurrent) m_pCurrent = nullptr;
    if (const unsigned id = m_rowIds.take(item)) QAccessible::deleteAccessibleInterface(id);
    if (const unsigned id = m_tickIds.take(item)) QAccessible::deleteAccessibleInterface(id);
    m_items.removeOne(item);
    // removeItem hands the item back to the caller, so it must be deleted here; its buttons and
    // texts go with it as children.
    m_pScene->removeItem(item);
    delete item;
    RowsChanged();
}

// Adds an item at the top and returns it as the handle for the other methods. The handle is good
// until the item is removed, which a later call can do through the limit or a new page.
QGraphicsItem* CustomItemViewWidget::AddVariantItem(const QVariant& data,
                                                    const QList<CustomItemPic>& pictures,
                                                    const QVector<CustomItemBtn>& buttons,
                                                    const QString& defaultPicture) {
    if (m_bNewPage) {
        while (!m_items.isEmpty()) RemoveItem(m_items.last());
        m_bNewPage = false;
    }
    auto* item = new Item(this, data, m_nItemWidth, m_nItemHeight);
    for (const CustomItemBtn& b : buttons) item->m_buttons.append(new CustomItemBtnItem(this, b, item));
    m_pScene->addItem(item);
    // The newest comes first, so the limit drops from the end: with a limit of 10, the eleventh
    // item pushes out the oldest. SetMaxItemNum keeps the limit at 1 or more, so the new item
    // itself stays.
    m_items.prepend(item);
    while (m_items.size() > m_nMaxItems) RemoveItem(m_items.last());
    // Must come after the item is in m_items, since LoadPicPath looks it up with Find and does
    // nothing for an unknown one.
    LoadPicPath(item, pictures, defaultPicture);
    RefreshLayout();
    RowsChanged();
    return item;
}

QList<QGraphicsItem*> CustomItemViewWidget::GetGraphicsItems() const {
    QList<QGraphicsItem*> items;
    for (Item* item : m_items) items.append(item);
    return items;
}

// Turns a caller's pointer into an item of this list by comparing addresses alone. Null, a removed
// item, a child item or the frame gives null, so a stale pointer can be passed in.
CustomItemViewWidget::Item* CustomItemViewWidget::Find(QGraphicsItem* item) const {
    for (Item* candidate : m_items)
        if (candidate == item) return candidate;
    return nullptr;
}

// An unknown item gives an invalid QVariant, the same as an item that was added with one.
QVariant CustomItemViewWidget::GetVariantItem(QGraphicsItem* item) const {
    Item* found = Find(item);
    return found != nullptr ? found->m_data : QVariant();
}

void CustomItemViewWidget::UpdateItemInfo(QGraphicsItem* item, const QVariant& data) {
    Item* found = Find(item);
    if (found == nullptr) return;
    found->m_data = data;
    found->update();
}

QList<QPixmap> CustomItemViewWidget::GetPicPixmap(QGraphicsItem* item) const {
    QList<QPixmap> pixmaps;
    if (Item* found = Find(item))
        for (const CustomItemPic& p : found->m_pictures) pixmaps.append(p.pixmap);
    return pixmaps;
}

// 1 when the item did without the default picture, 0 otherwise, also for an unknown item.
int CustomItemViewWidget::GetPictureLoadStatus(QGraphicsItem* item) const {
    Item* found = Find(item);
    return found != nullptr && found->m_bAllLoaded ? 1 : 0;
}

void CustomItemViewWidget::LoadPicPath(QGraphicsItem* item, const QList<CustomItemPic>& pictures,
                                       const QString& defaultPicture) {
    Item* found = Find(item);
    if (found == nullptr) return;
    // Replaces the item's whole set of pictures; nothing of the old one is kept.
    found->m_pictures = pictures;
    found->m_bAllLoaded = true;
    for (CustomItemPic& p : found->m_pictures) {
        // Such a picture brought its pixmap along, so its path is not read.
        if (p.loaded) continue;
        const QPixmap read = p.path.isEmpty() ? QPixmap() : LoadScaled(p.path, p.width, p.height);
        if (!read.isNull()) {
            p.pixmap = read;
            p.loaded = true;
            continue;
        }
        // One picture that cannot be read makes the status 0 for the whole item. Its own loaded
        // flag stays false even when the default picture stands in for it.
        found->m_bAllLoaded = false;
        const QPixmap fallback = LoadScaled(defaultPicture, p.width, p.height);
        // If the default cannot be read either, the pixmap the caller passed in stays.
        if (!fallback.isNull()) p.pixmap = fallback;
    }
    found->update();
}

bool CustomItemViewWidget::GetMouseHover(QGraphicsItem* item) const {
    Item* found = Find(item);
    return found != nullptr && found->m_bHover;
}

// If several buttons share an id, the first one added is found.
CustomItemBtnItem* CustomItemViewWidget::Button(QGraphicsItem* item, int id) const {
    Item* found = Find(item);
    if (found == nullptr) return nullptr;
    for (CustomItemBtnItem* b : found->m_buttons)
        if (b->Info().id == id) return b;
    return nullptr;
}

// Sets the flag that Ticks and ToggleFirstCheckable go by; it asks for no repaint.
void CustomItemViewWidget::SetBtnShow(QGraphicsItem* item, int id, bool shown) {
    if (CustomItemBtnItem* b = Button(item, id)) b->Info().shown = shown;
}

QList<CustomItemBtnItem*> CustomItemViewWidget::GetOperateBtnItem(QGraphicsItem* item) const {
    Item* found = Find(item);
    return found != nullptr ? found->m_buttons : QList<CustomItemBtnItem*>();
}

// Sets the changed mark and leaves the tick alone; SetBtnChecked sets the tick.
void CustomItemViewWidget::SetBtnIsChecked(QGraphicsItem* item, int id, bool changed) {
    if (CustomItemBtnItem* b = Button(item, id)) b->Info().changed = changed;
}

// Ticks or clears a button from code. Unlike a click it emits no SignalBtnClick, so the owner can
// call it in answer to that signal without starting a loop.
void CustomItemViewWidget::SetBtnChecked(QGraphicsItem* item, int id, bool checked) {
    CustomItemBtnItem* b = Button(item, id);
    if (b == nullptr || !b->Info().checkable) return;
    // Readers are told about the row as a whole: if another button of it is ticked already,
    // ticking this one changes nothing for them.
    const bool was = GetItemIsSelected(item);
    b->Info().pictureIndex = checked ? 1 : 0;
    b->Info().changed = true;
    b->SetPicture(b->Info().pictureIndex);
    item->update();
    if (GetItemIsSelected(item) != was) TellTicked(item);
}

// One ticked checkable button is enough. The shown flag is not asked, so a tick on a button marked
// as not shown counts too.
bool CustomItemViewWidget::GetItemIsSelected(QGraphicsItem* item) const {
    for (CustomItemBtnItem* b : GetOperateBtnItem(item))
        if (b->Info().checkable && b->Info().pictureIndex == 1) return true;
    return false;
}

QList<QGraphicsItem*> CustomItemViewWidget::GetAllSelectItems() const {
    QList<QGraphicsItem*> selected;
    for (Item* item : m_items)
        if (GetItemIsSelected(item)) selected.append(item);
    return selected;
}

void CustomItemViewWidget::SetVScrollBarValue(int value) { m_pView->verticalScrollBar()->setValue(value); }

KBGUI::KBSimpleTextItem* CustomItemViewWidget::GetTextItem(QGraphicsItem* item, int index) const {
    Item* found = Find(item);
    return found != nullptr ? found->m_texts.value(index) : nullptr;
}

void CustomItemViewWidget::DrawItem(QPainter* painter, QGraphicsItem* item) {
    // The painter is good only during this call, so the owner must be connected directly, not
    // through a queue.
    emit SignalDrawDataItem(painter, item);
}

// Runs after the button has its new state, for the mouse as for keys and readers.
void CustomItemViewWidget::ButtonClicked(CustomItemBtnItem* button) {
    QGraphicsItem* item = button->parentItem();
    item->update();
    if (button->Info().checkable) TellTicked(item);
    // Comes last on purpose: a receiver that empties the list deletes this button, so nothing
    // after the signal may use it.
    emit SignalBtnClick(button->Info().id, GetVariantItem(item));
}

void CustomItemViewWidget::ItemDoubleClicked(QGraphicsItem* item) {
    emit SignalDoubleClick(GetVariantItem(item));
}

void CustomItemViewWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The scene is made at least as wide as the viewport, so its size has to be worked out again.
    RefreshLayout();
}

QGraphicsItem* CustomItemViewWidget::CurrentItem() const { return m_pCurrent; }

// Null or an unknown item leaves the list without a current one. Setting the same item again does
// nothing, so it does not scroll back to it either.
void CustomItemViewWidget::SetCurrentItem(QGraphicsItem* item) {
    Item* found = Find(item);
    if (found == m_pCurrent) return;
    m_pCurrent = found;
    ShowCurrent();
}

void CustomItemViewWidget::KeepCurrentItem(QGraphicsItem* item) {
    // While this is set, ShowCurrent moves the frame and scrolls as usual but sends readers no
    // focus event.
    m_bCurrentTold = true;
    SetCurrentItem(item);
    m_bCurrentTold = false;
}

// Joins the words of a row for a screen reader: a reading set by SetItemReading wins, otherwise
// the non-empty texts are taken in order. Texts "Door 1" and "08:30" are read as "Door 1, 08:30".
QString CustomItemViewWidget::ItemText(QGraphicsItem* graphics) {
    Item* item = Find(graphics);
    if (item == nullptr) return QString();
    const auto texts = [item] {
        if (!item->m_reading.isEmpty()) return QStringList{item->m_reading};
        QStringList parts;
        for (KBGUI::KBSimpleTextItem* text : item->m_texts) {
            // A text's tool tip, if it has one, is taken instead of the text itself.
            const QString whole = (text->toolTip().isEmpty() ? text->text() : text->toolTip()).trimmed();
            if (!whole.isEmpty()) parts << whole;
        }
        return parts;
    };
    QStringList parts = texts();
    if (parts.isEmpty()) {
        // The owner sets the texts while it draws the item: one never shown
        // yet is drawn aside.
        QImage aside(item->m_size.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        aside.fill(Qt::transparent);
        QPainter painter(&aside);
        // The drawing on the image is thrown away; what counts is that the owner fills the text
        // items meanwhile, which the second call of texts() then finds.
        DrawItem(&painter, item);
        parts = texts();
    }
    return parts.join(QStringLiteral(", "));
}

void CustomItemViewWidget::SetItemReading(QGraphicsItem* graphics, const QString& reading) {
    if (Item* item = Find(graphics)) item->m_reading = reading;
}

void CustomItemViewWidget::ShowCurrent() {
    // A list with the keyboard and no current item (an empty one) frames
    // its whole box, as an empty item view shows its focus. The frame is the
    // keyboard's sign, shown once the window has had keyboard use; a reader
    // follows the current item either way.
    const bool focused = hasFocus();
    m_pFrame->setVisible(focused && KBGUI::ShowsKeyboardFocus(this));
    // Without the focus there is no scrolling and no event; focusInEvent calls this again when the
    // keyboard comes back.
    if (!focused) return;
    QPen pen(palette().color(QPalette::Active, QPalette::Highlight), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    m_pFrame->setPen(pen);
    if (m_pCurrent == nullptr) {
        // The frame lives in the scene, so the visible box is mapped there from the viewport. The
        // pen is 2 wide and centred on the line, so moving the edges in by 1 keeps it inside the
        // box.
        const QRect box = m_pView->viewport()->rect();
        m_pFrame->setRect(
            QRectF(m_pView->mapToScene(box.topLeft()), QSizeF(box.size())).adjusted(1, 1, -1, -1));
        return;
    }
    m_pFrame->setRect(m_pCurrent->sceneBoundingRect().adjusted(1, 1, -1, -1));
    // ensureVisible moves the scroll bar within this call; the flag tells the handler connected in
    // the constructor that the user did not scroll.
    m_bScrollingToCurrent = true;
    m_pView->ensureVisible(m_pCurrent, 0, 0);
    m_bScrollingToCurrent = false;
    // Sent after the scrolling, so a reader that asks for the row's place gets the final one.
    if (QAccessible::isActive() && !m_bCurrentTold) {
        QAccessibleEvent focus(CustomItemViewAccessible::Row(this, m_pCurrent), QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

// The row's tick changed, and its box's: a reader on the box tells the
// change, and the box takes a reader's focus when its row has the keyboard
// (a reader coming from the row reads it whole, ticked).
void CustomItemViewWidget::TellTicked(QGraphicsItem* item) {
    if (!QAccessible::isActive() || Find(item) == nullptr) return;
    QAccessible::State ticked;
    // Names which state changed, not its new value, so it is true for clearing a tick as well.
    // Readers fetch the value from the object's state().
    ticked.checked = true;
    QAccessibleStateChangeEvent row(CustomItemViewAccessible::Row(this, item), ticked);
    QAccessible::updateAccessibility(&row);
    QAccessibleInterface* box = TickBox(item);
    // A row whose checkable buttons are all marked as not shown has no box to tell about.
    if (box == nullptr) return;
    QAccessibleStateChangeEvent changed(box, ticked);
    QAccessible::updateAccessibility(&changed);
    if (item != m_pCurrent || !hasFocus()) return;
    QAccessibleEvent focus(box, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

// Toggles the first checkable button that is marked as shown, then goes on through ButtonClicked
// as a mouse click does. Item must not be null. A row without such a button is left as it is.
void CustomItemViewWidget::ToggleFirstCheckable(Item* item) {
    for (CustomItemBtnItem* button : item->m_buttons) {
        if (!button->Info().checkable || !button->Info().shown) continue;
        button->Info().pictureIndex = button->Info().pictureIndex == 0 ? 1 : 0;
        button->Info().changed = true;
        button->SetPicture(button->Info().pictureIndex);
        ButtonClicked(button);
        return;
    }
}

// Works out the wanted row in numbers of the whole list, then either makes it current or, if it is
// not on this page, asks the owner for it. Keys it does not use go to the base class.
void CustomItemViewWidget::keyPressEvent(QKeyEvent* event) {
    if (m_items.isEmpty()) return QWidget::keyPressEvent(event);
    const int rows = RowCount();
    // -1 while there is no current item; the steps below count from there and the bounds catch
    // what falls under 0.
    const int at = m_pCurrent ? RowOf(m_pCurrent) : -1;
    const int perRow = qMax(1, m_nPerRow);
    // Full rows that fit: a height of 500 with items of 90 and a spacing of 10 gives 5. The inner
    // qMax avoids dividing by zero, the outer one makes a page step move at least one row.
    const int rowsShown = qMax(1, m_pView->viewport()->height() / qMax(1, m_nItemHeight + m_nSpacing));
    int next = at;
    switch (event->key()) {
        case Qt::Key_Up:
            next = at - perRow;
            break;
        case Qt::Key_Down:
            // With no current item, Down starts at the first item of the page, not at the first
            // row of the whole list.
            next = at < 0 ? RowOf(m_items.first()) : at + perRow;
            break;
        case Qt::Key_Left:
            next = at - 1;
            break;
        case Qt::Key_Right:
            next = at + 1;
            break;
        case Qt::Key_Home:
            next = 0;
            break;
        case Qt::Key_End:
            next = rows - 1;
            break;
        case Qt::Key_PageUp:
            next = at - rowsShown * perRow;
            break;
        case Qt::Key_PageDown:
            next = at + rowsShown * perRow;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_pCurrent) ItemDoubleClicked(m_pCurrent);
            return event->accept();
        case Qt::Key_Space:
            if (m_pCurrent) ToggleFirstCheckable(m_pCurrent);
            return event->accept();
        default:
            return QWidget::keyPressEvent(event);
    }
    // Steps past an end stop at it: with 3 per row and 10 rows in the list, Down from 8 asks for
    // 11 and gets 9.
    next = qBound(0, next, rows - 1);
    event->accept();
    // On a page that starts at row 20 with 10 items, row 30 gives 10 and is not here, so the
    // signal goes out with 30. The owner can load that page and then call SetCurrentRow.
    const int onPage = next - (m_nRows < 0 ? 0 : m_nFirstRow);
    if (onPage >= 0 && onPage < m_items.size()) {
        SetCurrentItem(m_items.at(onPage));
        return;
    }
    emit SignalRowWanted(next);
}

// Row number in the whole list, or -1 for an item that is not in it. The const_cast only matches
// the list's element type; nothing is changed through it.
int CustomItemViewWidget::RowOf(const Item* item) const {
    const int index = m_items.indexOf(const_cast<Item*>(item));
    return index < 0 || m_nRows < 0 ? index : m_nFirstRow + index;
}

// A negative m_nRows means the items are the whole list; SetListRows switches to a longer one.
int CustomItemViewWidget::RowCount() const { return m_nRows < 0 ? m_items.size() : m_nRows; }

// Asks whether the row has a box at all, not whether it is ticked; GetItemIsSelected answers that.
bool CustomItemViewWidget::Ticks(QGraphicsItem* item) const {
    for (CustomItemBtnItem* button : GetOperateBtnItem(item)) {
        if (button->Info().checkable && button->Info().shown) return true;
    }
    return false;
}

QAccessibleInterface* CustomItemViewWidget::TickBox(QGraphicsItem* item) {
    if (Find(item) == nullptr || !Ticks(item)) return nullptr;
    // Reached only for an item of this list with a box, so the map gains no entry for unknown
    // pointers. RemoveItem takes the entry out again.
    unsigned& id = m_tickIds[item];
    if (id == 0) id = QAccessible::registerAccessibleInterface(new CustomTickAccessible(this, item));
    return QAccessible::accessibleInterface(id);
}

void CustomItemViewWidget::ForgetUnshownRows() {
    // Deletes the objects before the ids are dropped; with the map cleared first, they could no
    // longer be found.
    for (unsigned id : qAsConst(m_unshownIds)) QAccessible::deleteAccessibleInterface(id);
    m_unshownIds.clear();
}

void CustomItemViewWidget::SetListRows(int rows, int firstRow, const std::function<QString(int)>& rowText) {
    // Taken over even when the numbers are unchanged, since the words may differ while the rows do
    // not.
    m_rowText = rowText;
    if (rows == m_nRows && firstRow == m_nFirstRow) return;
    m_nRows = qMax(0, rows);
    m_nFirstRow = qMax(0, firstRow);
    // A row's place on or off the page may have changed, so objects made for the old division must
    // not be handed out again.
    ForgetUnshownRows();
    RowsChanged();
}

// A row that is not on the page is passed over and the current item stays; unlike the keys, this
// sends no SignalRowWanted.
void CustomItemViewWidget::SetCurrentRow(int row) {
    const int onPage = row - (m_nRows < 0 ? 0 : m_nFirstRow);
    if (onPage >= 0 && onPage < m_items.size()) SetCurrentItem(m_items.at(onPage));
}

// As an item view: the keyboard coming in finds a current item.
void CustomItemViewWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // With a mouse click, the press picks the item itself. The member is set directly because
    // ShowCurrent follows below; SetCurrentItem would run it a second time.
    if (m_pCurrent == nullptr && !m_items.isEmpty() && event->reason() != Qt::MouseFocusReason)
        m_pCurrent = m_items.first();
    ShowCurrent();
}

void CustomItemViewWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The focus is gone by now, so this hides the frame. The current item is kept for when the
    // focus returns.
    ShowCurrent();
}

}  // namespace Groundwork
