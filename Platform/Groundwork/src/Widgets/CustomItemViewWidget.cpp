#include "Groundwork/CustomItemViewWidget.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "KBGui/KBSimpleTextItem.h"

namespace Groundwork {

namespace {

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
        for (int i = 0; i < 3; ++i) m_texts.append(new KBGUI::KBSimpleTextItem(this));
    }

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/) override {
        m_pView->DrawItem(painter, this);
    }

    void SetSize(const QSizeF& size) {
        if (size == m_size) return;
        prepareGeometryChange();
        m_size = size;
    }

    CustomItemViewWidget* m_pView;
    QVariant m_data;
    QSizeF m_size;
    QList<CustomItemPic> m_pictures;
    QList<CustomItemBtnItem*> m_buttons;
    QList<KBGUI::KBSimpleTextItem*> m_texts;
    bool m_bHover = false;
    bool m_bAllLoaded = false;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* /*event*/) override {
        m_bHover = true;
        update();
    }
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* /*event*/) override {
        m_bHover = false;
        update();
    }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* /*event*/) override {
        m_pView->ItemDoubleClicked(this);
    }
};

CustomItemBtnItem::CustomItemBtnItem(CustomItemViewWidget* view, const CustomItemBtn& info,
                                     QGraphicsItem* parent)
    : QGraphicsItem(parent), m_pView(view), m_info(info), m_nShown(info.pictureIndex) {
    setAcceptHoverEvents(true);
    setVisible(false);
}

CustomItemBtnItem::~CustomItemBtnItem() = default;

void CustomItemBtnItem::SetPicture(int index) {
    const int clamped = qBound(0, index, qMax(0, m_info.pictures.size() - 1));
    if (clamped == m_nShown) return;
    m_nShown = clamped;
    update();
}

QRectF CustomItemBtnItem::boundingRect() const {
    const QPixmap& p = m_info.pictures.value(m_nShown);
    return QRectF(0, 0, p.isNull() ? 24 : p.width(), p.isNull() ? 24 : p.height());
}

void CustomItemBtnItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/,
                              QWidget* /*widget*/) {
    const QPixmap p = m_info.pictures.value(m_nShown);
    if (!p.isNull()) painter->drawPixmap(0, 0, p);
}

void CustomItemBtnItem::hoverEnterEvent(QGraphicsSceneHoverEvent* /*event*/) {
    if (!m_info.checkable) SetPicture(1);
}

void CustomItemBtnItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* /*event*/) {
    if (!m_info.checkable) SetPicture(0);
}

void CustomItemBtnItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    if (!m_info.checkable) SetPicture(2);
}

void CustomItemBtnItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !boundingRect().contains(event->pos())) return;
    if (m_info.checkable) {
        m_info.pictureIndex = m_info.pictureIndex == 0 ? 1 : 0;
        m_info.changed = true;
        SetPicture(m_info.pictureIndex);
    } else {
        SetPicture(1);
    }
    m_pView->ButtonClicked(this);
}

CustomItemViewWidget::CustomItemViewWidget(QWidget* parent)
    : QWidget(parent), m_pScene(new QGraphicsScene(this)), m_pView(new QGraphicsView(m_pScene, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pView);
    m_pView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pView->setFrameShape(QFrame::NoFrame);
    QScrollBar* bar = m_pView->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        emit SignalVScrollBarValueChanged(bar->minimum(), bar->maximum(), value);
    });
}

// The scene deletes the items; the owner, being destroyed, hears nothing more.
CustomItemViewWidget::~CustomItemViewWidget() { blockSignals(true); }

void CustomItemViewWidget::InitLayout(int left, int itemWidth, int itemHeight) {
    m_nLeft = left;
    m_nItemWidth = itemWidth;
    m_nItemHeight = itemHeight;
    RefreshLayout();
}

void CustomItemViewWidget::SetMaxItemNum(int n) { m_nMaxItems = qMax(1, n); }

void CustomItemViewWidget::SetLimitNum(int perRow) { m_nPerRow = qMax(1, perRow); }

QMargins CustomItemViewWidget::GetScenceMargins() const { return m_margins; }

void CustomItemViewWidget::SetScenceMargins(int left, int top, int right, int bottom) {
    m_margins = QMargins(left, top, right, bottom);
}

void CustomItemViewWidget::SetVerticalSpacing(int spacing) { m_nSpacing = qMax(0, spacing); }

void CustomItemViewWidget::RefreshLayout() {
    for (int i = 0; i < m_items.size(); ++i) {
        const int row = i / m_nPerRow;
        const int col = i % m_nPerRow;
        m_items[i]->SetSize(QSizeF(m_nItemWidth, m_nItemHeight));
        m_items[i]->setPos(m_nLeft + m_margins.left() + col * (m_nItemWidth + m_nSpacing),
                           m_margins.top() + row * (m_nItemHeight + m_nSpacing));
    }
    const int rows = (m_items.size() + m_nPerRow - 1) / m_nPerRow;
    const int height =
        m_margins.top() + rows * m_nItemHeight + qMax(0, rows - 1) * m_nSpacing + m_margins.bottom();
    const int width = m_nLeft + m_margins.left() + m_nPerRow * m_nItemWidth + (m_nPerRow - 1) * m_nSpacing +
                      m_margins.right();
    m_pScene->setSceneRect(0, 0, qMax(width, m_pView->viewport()->width()), height);
}

void CustomItemViewWidget::ResetScence() {
    while (!m_items.isEmpty()) RemoveItem(m_items.last());
    m_bNewPage = false;
    RefreshLayout();
}

void CustomItemViewWidget::ReLayout() {
    m_bNewPage = true;
    RefreshLayout();
}

void CustomItemViewWidget::RemoveItem(Item* item) {
    m_items.removeOne(item);
    m_pScene->removeItem(item);
    delete item;
}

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
    m_items.prepend(item);
    while (m_items.size() > m_nMaxItems) RemoveItem(m_items.last());
    LoadPicPath(item, pictures, defaultPicture);
    RefreshLayout();
    return item;
}

QList<QGraphicsItem*> CustomItemViewWidget::GetGraphicsItems() const {
    QList<QGraphicsItem*> items;
    for (Item* item : m_items) items.append(item);
    return items;
}

CustomItemViewWidget::Item* CustomItemViewWidget::Find(QGraphicsItem* item) const {
    for (Item* candidate : m_items)
        if (candidate == item) return candidate;
    return nullptr;
}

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

int CustomItemViewWidget::GetPictureLoadStatus(QGraphicsItem* item) const {
    Item* found = Find(item);
    return found != nullptr && found->m_bAllLoaded ? 1 : 0;
}

void CustomItemViewWidget::LoadPicPath(QGraphicsItem* item, const QList<CustomItemPic>& pictures,
                                       const QString& defaultPicture) {
    Item* found = Find(item);
    if (found == nullptr) return;
    found->m_pictures = pictures;
    found->m_bAllLoaded = true;
    for (CustomItemPic& p : found->m_pictures) {
        if (p.loaded) continue;
        const QPixmap read = p.path.isEmpty() ? QPixmap() : LoadScaled(p.path, p.width, p.height);
        if (!read.isNull()) {
            p.pixmap = read;
            p.loaded = true;
            continue;
        }
        found->m_bAllLoaded = false;
        const QPixmap fallback = LoadScaled(defaultPicture, p.width, p.height);
        if (!fallback.isNull()) p.pixmap = fallback;
    }
    found->update();
}

bool CustomItemViewWidget::GetMouseHover(QGraphicsItem* item) const {
    Item* found = Find(item);
    return found != nullptr && found->m_bHover;
}

CustomItemBtnItem* CustomItemViewWidget::Button(QGraphicsItem* item, int id) const {
    Item* found = Find(item);
    if (found == nullptr) return nullptr;
    for (CustomItemBtnItem* b : found->m_buttons)
        if (b->Info().id == id) return b;
    return nullptr;
}

void CustomItemViewWidget::SetBtnShow(QGraphicsItem* item, int id, bool shown) {
    if (CustomItemBtnItem* b = Button(item, id)) b->Info().shown = shown;
}

QList<CustomItemBtnItem*> CustomItemViewWidget::GetOperateBtnItem(QGraphicsItem* item) const {
    Item* found = Find(item);
    return found != nullptr ? found->m_buttons : QList<CustomItemBtnItem*>();
}

void CustomItemViewWidget::SetBtnIsChecked(QGraphicsItem* item, int id, bool changed) {
    if (CustomItemBtnItem* b = Button(item, id)) b->Info().changed = changed;
}

void CustomItemViewWidget::SetBtnChecked(QGraphicsItem* item, int id, bool checked) {
    CustomItemBtnItem* b = Button(item, id);
    if (b == nullptr || !b->Info().checkable) return;
    b->Info().pictureIndex = checked ? 1 : 0;
    b->Info().changed = true;
    b->SetPicture(b->Info().pictureIndex);
    item->update();
}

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
    emit SignalDrawDataItem(painter, item);
}

void CustomItemViewWidget::ButtonClicked(CustomItemBtnItem* button) {
    QGraphicsItem* item = button->parentItem();
    item->update();
    emit SignalBtnClick(button->Info().id, GetVariantItem(item));
}

void CustomItemViewWidget::ItemDoubleClicked(QGraphicsItem* item) {
    emit SignalDoubleClick(GetVariantItem(item));
}

void CustomItemViewWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RefreshLayout();
}

}  // namespace Groundwork
