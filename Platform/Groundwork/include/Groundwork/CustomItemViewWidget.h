#pragma once
// A scrolling list of equal-sized items in a graphics scene, laid out in rows.
// Each item carries a QVariant, pictures and buttons; its owner draws the
// item's content when the view asks (SignalDrawDataItem, GUI thread) and may
// place the item's three text items and buttons while doing so.
//
// Keyboard and screen readers: the view takes the focus (a click or Tab)
// and keeps a current item, framed while the view has the focus: the arrow
// keys, Home, End, Page Up and Page Down move it, Enter opens it as a
// double click does and Space ticks its first checkable button as a click
// does. A screen reader reads the view as a list whose rows are the items,
// each named by its texts (its text items' whole texts, as their tool tips
// hold them), the current one focused and a ticked one checked; a row that
// ticks has its box as a check box child, on which a reader hears the row
// ticked or unticked, by a key, a click or its owner (Space on the current
// row gives the box a reader's focus, as a plain check box has it).
//
// Pages: the owner hands a page by calling ReLayout and then AddVariantItem
// for the page's entries from the last to the first. Each added item goes to
// the top; the first item added after ReLayout replaces what the view showed
// before, so the view ends up showing exactly the page just handed to it.
// An owner that tells the view the whole list its page belongs to
// (SetListRows) has it read by a reader as that list, every row of it (a row
// not on the page by the words the owner gives for it), and the keys go
// through the whole list: a key that goes past the page asks the owner for
// the row's page (SignalRowWanted), which hands it and makes the row current
// (SetCurrentRow). Scrolling to the current item loads no page.

#include <QGraphicsItem>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <functional>

#include "Groundwork_export.h"

class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsView;
class QAccessibleInterface;
class QPainter;

namespace KBGUI {
class KBSimpleTextItem;
}

// One picture of an item.
struct GROUNDWORK_EXPORT CustomItemPic {
    QString path;
    int width = 0;
    int height = 0;
    // true: pixmap is the picture; false: pixmap is a placeholder and the
    // view loads the picture from path (the default picture when it cannot).
    bool loaded = false;
    QPixmap pixmap;
};

// One button of an item.
struct GROUNDWORK_EXPORT CustomItemBtn {
    int id = 0;
    // Checkable: 0 unticked, 1 ticked. Otherwise: normal, hover, pressed,
    // disabled.
    QVector<QPixmap> pictures;
    bool shown = true;
    bool checkable = false;
    // Set by the view when a click changed the button's state; the owner
    // shows pictureIndex and clears it.
    bool changed = false;
    int pictureIndex = 0;
};

namespace Groundwork {

class CustomItemViewWidget;

// A button of an item, as the view places it over the item.
class GROUNDWORK_EXPORT CustomItemBtnItem : public QGraphicsItem {
public:
    CustomItemBtnItem(CustomItemViewWidget* view, const CustomItemBtn& info, QGraphicsItem* parent);
    ~CustomItemBtnItem() override;

    CustomItemBtn& Info() { return m_info; }
    const CustomItemBtn& Info() const { return m_info; }
    // Shows picture index (clamped to the pictures there are).
    void SetPicture(int index);
    int Picture() const { return m_nShown; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    CustomItemViewWidget* m_pView;
    CustomItemBtn m_info;
    int m_nShown = 0;
};

class GROUNDWORK_EXPORT CustomItemViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit CustomItemViewWidget(QWidget* parent = nullptr);
    ~CustomItemViewWidget() override;

    // Item size, and the left offset of the first column.
    void InitLayout(int left, int itemWidth, int itemHeight);
    // At most n items; adding more drops the bottom ones.
    void SetMaxItemNum(int n);
    // Items per row.
    void SetLimitNum(int perRow);
    QMargins GetScenceMargins() const;
    void SetScenceMargins(int left, int top, int right, int bottom);
    // Between rows and between the items of a row.
    void SetVerticalSpacing(int spacing);
    // Places the items again after a change of size, margins or spacing.
    void RefreshLayout();
    // Removes every item.
    void ResetScence();
    // The next AddVariantItem starts a new page (see the file comment).
    void ReLayout();

    // Adds an item at the top; returns it.
    QGraphicsItem* AddVariantItem(const QVariant& data, const QList<CustomItemPic>& pictures,
                                  const QVector<CustomItemBtn>& buttons, const QString& defaultPicture);
    // The items shown, top first.
    QList<QGraphicsItem*> GetGraphicsItems() const;
    QVariant GetVariantItem(QGraphicsItem* item) const;
    void UpdateItemInfo(QGraphicsItem* item, const QVariant& data);

    // The item's pictures as they are now (a placeholder until loaded).
    QList<QPixmap> GetPicPixmap(QGraphicsItem* item) const;
    // Bit 0: every picture of the item was loaded from its path.
    int GetPictureLoadStatus(QGraphicsItem* item) const;
    // Replaces the item's pictures; those not loaded are read from their
    // path now, or take the default picture.
    void LoadPicPath(QGraphicsItem* item, const QList<CustomItemPic>& pictures,
                     const QString& defaultPicture);

    bool GetMouseHover(QGraphicsItem* item) const;
    void SetBtnShow(QGraphicsItem* item, int id, bool shown);
    QList<CustomItemBtnItem*> GetOperateBtnItem(QGraphicsItem* item) const;
    // Sets the button's changed flag.
    void SetBtnIsChecked(QGraphicsItem* item, int id, bool changed);
    // Ticks or unticks a checkable button (and marks it changed).
    void SetBtnChecked(QGraphicsItem* item, int id, bool checked);
    // An item is selected while a checkable button of it is ticked.
    bool GetItemIsSelected(QGraphicsItem* item) const;
    QList<QGraphicsItem*> GetAllSelectItems() const;

    void SetVScrollBarValue(int value);
    // Text item 0, 1 or 2 of the item; null for another index.
    KBGUI::KBSimpleTextItem* GetTextItem(QGraphicsItem* item, int index) const;

    // The item the keyboard is on, or null.
    QGraphicsItem* CurrentItem() const;
    void SetCurrentItem(QGraphicsItem* item);
    // The item made current as the one the keyboard was on already (the
    // same entry on a page handed again): a reader is not told of it again.
    void KeepCurrentItem(QGraphicsItem* item);
    // The words a reader speaks for the item: the reading its owner set,
    // else its text items.
    QString ItemText(QGraphicsItem* item);
    // What a reader speaks for the item where its text items do not say all
    // that the owner paints on it (a time drawn directly, say); set as the
    // owner draws it. Empty: its text items.
    void SetItemReading(QGraphicsItem* item, const QString& reading);

    // The list the items are a page of: rows in all, the row of the first
    // item, and the words a reader reads for a row that is not on the page.
    void SetListRows(int rows, int firstRow, const std::function<QString(int)>& rowText);
    // The item of the list's row made current, where the page holds it.
    void SetCurrentRow(int row);

    QGraphicsScene* GetScene() const { return m_pScene; }
    QGraphicsView* GetView() const { return m_pView; }

    // Called by the items.
    void DrawItem(QPainter* painter, QGraphicsItem* item);
    void ButtonClicked(CustomItemBtnItem* button);
    void ItemDoubleClicked(QGraphicsItem* item);

signals:
    void SignalDrawDataItem(QPainter* painter, QGraphicsItem* item);
    void SignalBtnClick(int id, const QVariant& data);
    void SignalDoubleClick(const QVariant& data);
    void SignalVScrollBarValueChanged(int minimum, int maximum, int value);
    // A key went to a row of the list (SetListRows) that is not on the page.
    void SignalRowWanted(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    class Item;
    friend class CustomItemViewAccessible;
    friend class CustomItemAccessible;
    friend class CustomRowAccessible;
    friend class CustomTickAccessible;
    Item* Find(QGraphicsItem* item) const;
    CustomItemBtnItem* Button(QGraphicsItem* item, int id) const;
    void RemoveItem(Item* item);
    // Frames the current item while the view has the focus, brings it into
    // sight and tells a listening reader.
    void ShowCurrent();
    // Ticks or unticks the item's first checkable button as a click does.
    void ToggleFirstCheckable(Item* item);
    // Tells a listening reader that the item's row was ticked or unticked.
    void TellTicked(QGraphicsItem* item);
    // Whether the item shows a box that ticks, and its box as a reader
    // reads it (null without one).
    bool Ticks(QGraphicsItem* item) const;
    QAccessibleInterface* TickBox(QGraphicsItem* item);
    // Tells a listening reader once, when the event loop's turn ends, that
    // rows came or went: its bridge announces every row of the list again
    // for each such event, and a page is made an item at a time.
    void RowsChanged();
    // The list's row of an item, and the number of rows (the page's items
    // without a list).
    int RowOf(const Item* item) const;
    int RowCount() const;
    // Lets go of the reader's rows of rows not on the page.
    void ForgetUnshownRows();

    QGraphicsScene* m_pScene;
    QGraphicsView* m_pView;
    QList<Item*> m_items;
    int m_nLeft = 0;
    int m_nItemWidth = 100;
    int m_nItemHeight = 100;
    int m_nMaxItems = 1000;
    int m_nPerRow = 1;
    int m_nSpacing = 0;
    QMargins m_margins;
    bool m_bNewPage = false;
    Item* m_pCurrent = nullptr;
    // A change of the rows waits to be told.
    bool m_bRowsChanged = false;
    QGraphicsRectItem* m_pFrame = nullptr;
    // The rows a screen reader asked for, by item (made on request).
    QHash<QGraphicsItem*, unsigned> m_rowIds;
    // The list the items are a page of (-1: the items are the list).
    int m_nRows = -1;
    int m_nFirstRow = 0;
    std::function<QString(int)> m_rowText;
    // A reader's rows of rows not on the page, by row.
    QHash<int, unsigned> m_unshownIds;
    // The tick boxes a reader asked for, by item.
    QHash<QGraphicsItem*, unsigned> m_tickIds;
    // The view scrolls to the current item: no page for the owner.
    bool m_bScrollingToCurrent = false;
    // The current item is the one a reader was told of already.
    bool m_bCurrentTold = false;
};

}  // namespace Groundwork
