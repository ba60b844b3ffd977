#include "Readability.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QGraphicsView>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <functional>

#include "Groundwork/CustomItemViewWidget.h"
#include "Groundwork/RingDataBar.h"
#include "KBGui/KBSimpleTextItem.h"

namespace Readability {

namespace {

constexpr double kMinimumRatio = 4.5;
// Rows of an item view looked at: those on screen, at most this many.
constexpr int kMaxRows = 200;
// The ring keeps this margin around its title.
constexpr int kRingMargin = 5;

double Channel(int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
    return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

QString Shown(QString text) {
    text.replace(QRegularExpression(QStringLiteral("&(?!&)")), QString());
    return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

bool IsElided(const QString& text) {
    return text.endsWith(QChar(0x2026)) || text.endsWith(QStringLiteral("..."));
}

// An elided text counts as whole when its tool tip holds the text it starts with.
bool ToolTipHolds(const QString& toolTip, const QString& elided) {
    QString start = elided;
    start.remove(QChar(0x2026));
    while (start.endsWith(QLatin1Char('.'))) start.chop(1);
    return !start.trimmed().isEmpty() && toolTip.contains(start.trimmed());
}

// Whether a scroll area's view shows only part of the widget's height: the
// sweep reads it when it is scrolled in whole.
bool ScrolledPartlyOut(QWidget* widget) {
    for (QWidget* up = widget->parentWidget(); up && up->parentWidget(); up = up->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(up->parentWidget());
        if (area == nullptr || area->viewport() != up) continue;
        const QRect rect(widget->mapTo(up, QPoint(0, 0)), widget->size());
        return rect.top() < 0 || rect.bottom() >= up->height();
    }
    return false;
}

// The height the glyphs of the text cover: what must not be clipped.
int InkHeight(const QFontMetrics& fm, const QString& text) {
    return fm.tightBoundingRect(text).height() + (text.count(QLatin1Char('\n')) * fm.lineSpacing());
}

int TextWidth(const QFontMetrics& fm, const QString& text) {
    int width = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = std::max(width, fm.horizontalAdvance(line));
    return width;
}

QString Name(QWidget* widget) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) return name + QLatin1Char('#') + widget->objectName();
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (!up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_")))
            return name + QStringLiteral(" in #") + up->objectName();
    }
    return name;
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void Sweep::Check(const QString& page, QWidget* root) {
    m_page = page;
    m_window = root->window();
    m_image = m_window->grab().toImage();
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (widget->window() != m_window || !widget->isVisible() || widget->visibleRegion().isEmpty())
            continue;
        CheckWidget(widget);
    }
}

void Sweep::CheckWidget(QWidget* widget) {
    if (auto* ring = qobject_cast<Groundwork::RingDataBar*>(widget)) {
        CheckRing(ring);
    } else if (auto* events = qobject_cast<Groundwork::CustomItemViewWidget*>(widget)) {
        CheckEventItems(events);
    }
    if (auto* header = qobject_cast<QHeaderView*>(widget)) {
        CheckHeader(header);
    } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        CheckItemView(view);
    } else if (auto* bar = qobject_cast<QTabBar*>(widget)) {
        CheckTabBar(bar);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        CheckLabel(label);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        CheckButton(button);
    }
}

void Sweep::Report(QWidget* widget, const QString& text, const QString& what) {
    // The same control on another device's page or in another video pane
    // counts once.
    const QString key =
        Name(widget) + QLatin1Char('|') + text + QLatin1Char('|') + what.section(QLatin1Char(' '), 0, 0);
    if (m_seen.contains(key)) return;
    m_seen.insert(key);
    m_problems << QStringLiteral("%1 | %2 | \"%3\" | %4").arg(m_page, Name(widget), text, what);
}

QRect Sweep::InWindow(QWidget* widget, const QRect& area) const {
    const QRect rect(widget->mapTo(m_window, area.topLeft()), area.size());
    return rect.intersected(m_image.rect());
}

QColor Sweep::Background(QWidget* widget, const QRect& area) const {
    // The ring just around the text: glyphs rarely reach it, and a gradient's
    // shades fall into a few coarse buckets, of which the fullest wins.
    const QRect rect = InWindow(widget, area.adjusted(-2, -2, 2, 2));
    QHash<QRgb, QList<QRgb>> buckets;
    int most = 0;
    QRgb fullest = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (y > rect.top() + 1 && y < rect.bottom() - 1 && x > rect.left() + 1 && x < rect.right() - 1)
                continue;
            const QRgb rgb = m_image.pixel(x, y);
            const QRgb bucket = rgb & 0xf0f0f0u;
            QList<QRgb>& members = buckets[bucket];
            members << rgb;
            if (members.size() > most) {
                most = members.size();
                fullest = bucket;
            }
        }
    }
    int r = 0, g = 0, b = 0;
    const QList<QRgb> members = buckets.value(fullest);
    for (QRgb rgb : members) {
        r += qRed(rgb);
        g += qGreen(rgb);
        b += qBlue(rgb);
    }
    const int n = std::max(1, int(members.size()));
    return QColor(r / n, g / n, b / n);
}

QColor Sweep::Ink(QWidget* widget, const QRect& area, const QColor& bg) const {
    const QRect rect = InWindow(widget, area);
    QColor ink = bg;
    double best = 1.0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c(m_image.pixel(x, y) | 0xff000000u);
            const double ratio = ContrastRatio(c, bg);
            if (ratio > best) {
                best = ratio;
                ink = c;
            }
        }
    }
    return ink;
}

void Sweep::CheckContrast(QWidget* widget, const QString& text, const QColor& fg, const QRect& area) {
    if (!widget->isEnabled() || area.isEmpty()) return;
    const QColor bg = Background(widget, area);
    // A control that paints its text itself may not use its palette: what
    // the screen shows decides.
    QColor ink = fg.isValid() ? fg : Ink(widget, area, bg);
    if (ContrastRatio(ink, bg) < kMinimumRatio) ink = Ink(widget, area, bg);
    const double ratio = ContrastRatio(ink, bg);
    if (ratio < kMinimumRatio) {
        Report(widget, text,
               QStringLiteral("contrast %1:1, %2 on %3").arg(ratio, 0, 'f', 2).arg(ink.name(), bg.name()));
    }
}

void Sweep::CheckLabel(QLabel* label) {
    if (!label->pixmap(Qt::ReturnByValue).isNull() || label->movie() != nullptr) return;
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    QString text = label->text();
    QSize needed;
    const QFontMetrics fm = label->fontMetrics();
    if (rich) {
        QTextDocument doc;
        doc.setDocumentMargin(0);
        doc.setDefaultFont(label->font());
        doc.setHtml(text);
        text = doc.toPlainText();
        needed = QSize(int(std::ceil(doc.idealWidth())), InkHeight(fm, text));
    } else {
        needed = QSize(TextWidth(fm, text), InkHeight(fm, text));
    }
    if (text.trimmed().isEmpty()) return;
    ++m_checked;
    const int margin = label->margin();
    // A parent that clips the label (a scroll area's view) cuts its text too.
    if (ScrolledPartlyOut(label)) return;  // read once scrolled in
    const QRect box = label->contentsRect()
                          .adjusted(margin, margin, -margin, -margin)
                          .intersected(label->visibleRegion().boundingRect());
    if (IsElided(text)) {
        if (!ToolTipHolds(label->toolTip(), text))
            Report(label, text, QStringLiteral("elided, no whole text in its tool tip"));
    } else if (label->wordWrap()) {
        const int height = label->heightForWidth(label->width());
        if (height > label->height()) {
            Report(label, text, QStringLiteral("wraps to %1 px high in %2").arg(height).arg(label->height()));
        }
    } else if (needed.width() > box.width() || needed.height() > box.height()) {
        Report(label, text,
               QStringLiteral("needs %1x%2 px, has %3x%4")
                   .arg(needed.width())
                   .arg(needed.height())
                   .arg(box.width())
                   .arg(box.height()));
    }
    const QSize shown(std::min(needed.width(), box.width()), std::min(needed.height(), box.height()));
    CheckContrast(label, text, label->palette().color(QPalette::Normal, label->foregroundRole()),
                  QStyle::alignedRect(label->layoutDirection(), label->alignment(), shown, box));
}

void Sweep::CheckButton(QAbstractButton* button) {
    const QString text = Shown(button->text());
    if (text.trimmed().isEmpty()) return;
    auto* tool = qobject_cast<QToolButton*>(button);
    if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return;
    // The device header's operation buttons draw their captions themselves
    // (their own test checks them); their button text is not shown.
    if (button->inherits("Rigwright::CDevCfgButton")) return;
    ++m_checked;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QRect box = button->rect().adjusted(3, 3, -3, -3);
    const QRect visible = button->visibleRegion().boundingRect();
    if (ScrolledPartlyOut(button)) return;  // read once scrolled in
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        if (push->isFlat()) option.features |= QStyleOptionButton::Flat;
        box = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    } else if (qobject_cast<QCheckBox*>(button)) {
        box = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
    } else if (qobject_cast<QRadioButton*>(button)) {
        box = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    }
    box = box.intersected(visible);
    const QFontMetrics fm = button->fontMetrics();
    const int icon = option.icon.isNull() || (tool && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
                         ? 0
                         : option.iconSize.width() + 4;
    const QSize needed(TextWidth(fm, text) + icon, InkHeight(fm, text));
    if (IsElided(text)) {
        if (!ToolTipHolds(button->toolTip(), text))
            Report(button, text, QStringLiteral("elided, no whole text in its tool tip"));
    } else if (needed.width() > box.width() || needed.height() > visible.height()) {
        Report(button, text,
               QStringLiteral("needs %1x%2 px, has %3x%4")
                   .arg(needed.width())
                   .arg(needed.height())
                   .arg(box.width())
                   .arg(box.height()));
    }
    const bool centred = qobject_cast<QPushButton*>(button) != nullptr;
    const QSize shown(std::min(needed.width() - icon, box.width()), std::min(needed.height(), box.height()));
    const QRect area = centred ? QStyle::alignedRect(button->layoutDirection(), Qt::AlignCenter, shown, box)
                               : QStyle::alignedRect(button->layoutDirection(),
                                                     Qt::AlignLeft | Qt::AlignVCenter, shown, box);
    CheckContrast(button, text, button->palette().color(QPalette::Normal, button->foregroundRole()), area);
}

void Sweep::CheckTabBar(QTabBar* bar) {
    const QFontMetrics fm = bar->fontMetrics();
    for (int i = 0; i < bar->count(); ++i) {
        const QString text = Shown(bar->tabText(i));
        const QRect tab = bar->tabRect(i);
        if (!bar->isTabVisible(i) || text.trimmed().isEmpty() || tab.isEmpty()) continue;
        ++m_checked;
        const int icon = bar->tabIcon(i).isNull() ? 0 : bar->iconSize().width() + 4;
        const int width = TextWidth(fm, text) + icon;
        if (width > tab.width() || tab.right() >= bar->width() || tab.left() < 0) {
            Report(bar, text,
                   QStringLiteral("tab needs %1 px, shows %2 of %3")
                       .arg(width)
                       .arg(tab.width())
                       .arg(bar->width()));
        }
        if (!bar->isTabEnabled(i)) continue;
        const QSize shown(std::min(width - icon, tab.width()), std::min(fm.height(), tab.height()));
        CheckContrast(bar, text, QColor(),
                      QStyle::alignedRect(bar->layoutDirection(), Qt::AlignCenter, shown, tab));
    }
}

void Sweep::CheckHeader(QHeaderView* header) {
    QAbstractItemModel* model = header->model();
    if (!model) return;
    const bool across = header->orientation() == Qt::Horizontal;
    QWidget* port = header->viewport();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section) || header->sectionSize(section) <= 0) continue;
        const QString text = model->headerData(section, header->orientation(), Qt::DisplayRole).toString();
        if (text.trimmed().isEmpty()) continue;
        ++m_checked;
        const int pos = header->sectionViewportPosition(section);
        const int size = header->sectionSize(section);
        const QRect rect = across ? QRect(pos, 0, size, port->height()) : QRect(0, pos, port->width(), size);
        const QVariant fontData = model->headerData(section, header->orientation(), Qt::FontRole);
        const QFontMetrics fm(fontData.isValid() ? fontData.value<QFont>() : header->font());
        int width = TextWidth(fm, text) + 2 * margin;
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
            width += header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
        const int room = across ? size : port->width();
        if (width > room) {
            Report(header, text, QStringLiteral("section needs %1 px, has %2").arg(width).arg(room));
        } else if (across && (pos < 0 || pos + size > port->width())) {
            Report(header, text,
                   QStringLiteral("section %1..%2 lies outside the %3 px view")
                       .arg(pos)
                       .arg(pos + size)
                       .arg(port->width()));
        }
        const QRect visible = rect.intersected(port->rect());
        const QSize shown(std::min(width - 2 * margin, visible.width()),
                          std::min(fm.height(), visible.height()));
        CheckContrast(port, text, QColor(),
                      QStyle::alignedRect(header->layoutDirection(), header->defaultAlignment(), shown,
                                          visible.adjusted(margin, 0, -margin, 0)));
    }
}

void Sweep::CheckItemView(QAbstractItemView* view) {
    QAbstractItemModel* model = view->model();
    if (!model) return;
    QWidget* port = view->viewport();
    auto* tree = qobject_cast<QTreeView*>(view);
    auto* table = qobject_cast<QTableView*>(view);
    auto* list = qobject_cast<QListView*>(view);
    const bool wraps =
        (tree && tree->wordWrap()) || (table && table->wordWrap()) || (list && list->wordWrap());
    const int focusMargin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    int rows = 0;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent) && rows < kMaxRows; ++row) {
            if ((table && table->isRowHidden(row)) || (tree && tree->isRowHidden(row, parent))) continue;
            ++rows;
            for (int column = 0; column < model->columnCount(parent); ++column) {
                if ((table && table->isColumnHidden(column)) || (tree && tree->isColumnHidden(column)))
                    continue;
                const QModelIndex index = model->index(row, column, parent);
                const QRect rect = view->visualRect(index);
                const QString text = index.data(Qt::DisplayRole).toString();
                if (rect.isEmpty() || !rect.intersects(port->rect()) || text.trimmed().isEmpty() ||
                    view->indexWidget(index))
                    continue;
                ++m_checked;
                const QVariant fontData = index.data(Qt::FontRole);
                const QFontMetrics fm(fontData.isValid() ? fontData.value<QFont>() : view->font());
                int width = TextWidth(fm, text) + 2 * focusMargin;
                if (index.data(Qt::DecorationRole).isValid()) {
                    width +=
                        (view->iconSize().isValid() ? view->iconSize().width()
                                                    : view->style()->pixelMetric(QStyle::PM_SmallIconSize)) +
                        4;
                }
                if (index.data(Qt::CheckStateRole).isValid())
                    width += view->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
                const QString where = QStringLiteral("row %1 column %2: ").arg(row).arg(column);
                if (!wraps && port->rect().contains(rect) && width > rect.width() &&
                    !index.data(Qt::ToolTipRole).toString().contains(text)) {
                    Report(view, text,
                           where + QStringLiteral("needs %1 px, has %2").arg(width).arg(rect.width()));
                }
                if (!(index.flags() & Qt::ItemIsEnabled)) continue;
                const QRect visible = rect.intersected(port->rect());
                const QSize shown(std::min(TextWidth(fm, text), visible.width()),
                                  std::min(fm.height(), visible.height()));
                const QVariant align = index.data(Qt::TextAlignmentRole);
                const Qt::Alignment alignment =
                    align.isValid() ? Qt::Alignment(align.toInt()) : Qt::AlignLeft | Qt::AlignVCenter;
                const QRect area = QStyle::alignedRect(
                    view->layoutDirection(), alignment, shown,
                    visible.adjusted(width - TextWidth(fm, text) - focusMargin, 0, -focusMargin, 0));
                const QColor bg = Background(port, area);
                const double ratio = ContrastRatio(Ink(port, area, bg), bg);
                if (view->isEnabled() && ratio < kMinimumRatio) {
                    Report(view, text,
                           where + QStringLiteral("contrast %1:1, %2 on %3")
                                       .arg(ratio, 0, 'f', 2)
                                       .arg(Ink(port, area, bg).name(), bg.name()));
                }
            }
            const QModelIndex first = model->index(row, 0, parent);
            if (tree && tree->isExpanded(first)) walk(first);
        }
    };
    walk(view->rootIndex());
}

void Sweep::CheckPainted(QWidget* widget, const QString& text, const QString& whole, const QFont& font,
                         int width, const QString& toolTip) {
    if (text.trimmed().isEmpty()) return;
    ++m_checked;
    const int needed = QFontMetrics(font).horizontalAdvance(text);
    if (needed > width) {
        Report(widget, text, QStringLiteral("painted %1 px wide in %2").arg(needed).arg(width));
    } else if (text != whole && !ToolTipHolds(toolTip, text)) {
        Report(widget, text, QStringLiteral("elided, no whole text in its tool tip"));
    }
}

void Sweep::CheckRing(Groundwork::RingDataBar* ring) {
    const QString title = ring->Title();
    const int width = ring->width() - 2 * kRingMargin;
    const QString shown = ring->fontMetrics().elidedText(title, Qt::ElideRight, width);
    CheckPainted(ring, shown, title, ring->font(), width, ring->toolTip());
    const QRect band(kRingMargin, kRingMargin, width, 20);
    const QSize size(ring->fontMetrics().horizontalAdvance(shown), ring->fontMetrics().height());
    CheckContrast(
        ring, shown, ring->palette().color(QPalette::WindowText),
        QStyle::alignedRect(ring->layoutDirection(), Qt::AlignCenter, size.boundedTo(band.size()), band));
}

void Sweep::CheckEventItems(Groundwork::CustomItemViewWidget* view) {
    for (QGraphicsItem* item : view->GetGraphicsItems()) {
        for (int index = 0; index < 3; ++index) {
            KBGUI::KBSimpleTextItem* text = view->GetTextItem(item, index);
            if (text == nullptr || !text->isVisible()) continue;
            // The item's own text is the whole text unless it was shortened.
            const QString whole = IsElided(text->text()) ? QString() : text->text();
            CheckPainted(view, text->text(), whole, text->font(), int(text->rect().width()), text->toolTip());
            const QFontMetrics fm(text->font());
            const QRectF glyphs(0, 0, fm.horizontalAdvance(text->text()), fm.height());
            QWidget* port = view->GetView()->viewport();
            const QRect area = view->GetView()->mapFromScene(text->mapToScene(glyphs)).boundingRect();
            CheckContrast(port, text->text(), QColor(), area.intersected(port->rect()));
        }
    }
}

}  // namespace Readability
