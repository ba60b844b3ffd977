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
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <functional>

#include "Groundwork/CustomItemViewWidget.h"
#include "Groundwork/GraphDataBar.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/RingDataBar.h"
#include "KBGui/KBSimpleTextItem.h"

namespace Readability {

namespace {

constexpr double kMinimumRatio = 4.5;
// The parts of a control that show it and its state (WCAG 2.1, 1.4.11).
constexpr double kMinimumMarkRatio = 3.0;
// Rows of an item view looked at: those on screen, at most this many.
constexpr int kMaxRows = 200;
// The ring keeps this margin around its title.
constexpr int kRingMargin = 5;
// The bar chart's margin, title band and row height.
constexpr int kBarsMargin = 5;
constexpr int kBarsTitleHeight = 20;
constexpr int kBarsRowHeight = 14;
// An elided text would keep this much blank room to either side of it had
// it the room its line offers.
constexpr int kRoomGap = 6;
// The colour steps that count as the same colour in a blank column.
constexpr int kBlankTolerance = 10;
// A sibling stacked above a label hides this much beside its own edge (its
// border and the gap a text needs from it).
constexpr int kCoverClearance = 2;
// A button's sign lies inside its border and the gap beside it.
constexpr int kSignInset = 2;
// A sign is a shape: at least this many of its pixels stand out.
constexpr int kSignPixels = 4;
// A control's two states look different when its sign or its face is this
// much lighter or darker in one than in the other.
constexpr double kStateRatio = 1.5;

QString Shown(QString text) {
    text.replace(QRegularExpression(QStringLiteral("&(?!&)")), QString());
    return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

bool IsElided(const QString& text) {
    return text.endsWith(QChar(0x2026)) || text.endsWith(QStringLiteral("..."));
}

// What an elided text shows of its whole text: the text less its ellipsis.
QString ElidedStart(const QString& elided) {
    QString start = elided;
    start.remove(QChar(0x2026));
    while (start.endsWith(QLatin1Char('.'))) start.chop(1);
    return start.trimmed();
}

// An elided text counts as whole when its tool tip holds the text it starts with.
bool ToolTipHolds(const QString& toolTip, const QString& elided) {
    const QString start = ElidedStart(elided);
    return !start.isEmpty() && toolTip.contains(start);
}

// The whole text an elided text's tool tip holds: the tool tip's line that
// holds the text's start.
QString WholeText(const QString& toolTip, const QString& elided) {
    const QString start = ElidedStart(elided);
    for (const QString& line : toolTip.split(QLatin1Char('\n'))) {
        if (line.contains(start)) return line.trimmed();
    }
    return toolTip.trimmed();
}

bool SameColour(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= kBlankTolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= kBlankTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= kBlankTolerance;
}

// Whether any of the widget shows: a scroll area whose view covers it
// whole (a header view, say) shows through its view.
bool OnScreen(QWidget* widget) {
    if (!widget->visibleRegion().isEmpty()) return true;
    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
    return area != nullptr && !area->viewport()->visibleRegion().isEmpty();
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

// How many pixels of the image's rectangle show each colour (alpha set).
QHash<QRgb, int> Colours(const QImage& image, const QRect& rect) {
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
    }
    return counts;
}

// The colour most of the counted pixels show (of two as many, the lower
// value, whatever order the hash keeps).
QColor Fullest(const QHash<QRgb, int>& counts) {
    QRgb fullest = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most || (it.value() == most && it.key() < fullest)) {
            most = it.value();
            fullest = it.key();
        }
    }
    return QColor(fullest);
}

// What a button shows inside rect: the colour most of it shows (its face),
// the colour that stands out most from that (its sign) and how many pixels
// stand out from the face as a control's parts must.
struct Look {
    QColor face;
    QColor sign;
    int marks = 0;
};

Look LookInside(const QImage& image, const QRect& rect) {
    const QHash<QRgb, int> counts = Colours(image, rect);
    Look look{Fullest(counts), Fullest(counts), 0};
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = ContrastRatio(QColor(it.key()), look.face);
        if (ratio >= kMinimumMarkRatio) look.marks += it.value();
        if (ratio > best) {
            best = ratio;
            look.sign = QColor(it.key());
        }
    }
    return look;
}

// The button as it paints itself when enabled or not, over its ground.
QImage Rendered(QAbstractButton* button, bool enabled, const QColor& ground) {
    QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    const bool was = button->isEnabled();
    if (was != enabled) button->setEnabled(enabled);
    button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (was != enabled) button->setEnabled(was);
    return image;
}

// The height of the text on lines width wide, broken between words as a
// wrapping item view breaks them, or also inside a word too wide for a line
// when anywhere; -1 when a word is wider than a line all the same.
int WrappedHeight(const QFont& font, const QString& text, int width, bool anywhere) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(anywhere ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
    layout.setTextOption(option);
    qreal height = 0;
    bool fits = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        height += line.height();
        fits = fits && line.naturalTextWidth() <= width;
    }
    layout.endLayout();
    return fits ? int(std::ceil(height)) : -1;
}

// Where the view's style draws the check box of an item in rect (viewport
// coordinates).
QRect CheckIndicatorRect(QAbstractItemView* view, const QModelIndex& index, const QRect& rect,
                         const QFont& font) {
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = rect;
    option.font = font;
    option.fontMetrics = QFontMetrics(font);
    option.index = index;
    option.text = index.data(Qt::DisplayRole).toString();
    option.checkState = static_cast<Qt::CheckState>(index.data(Qt::CheckStateRole).toInt());
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    if (index.data(Qt::DecorationRole).isValid()) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        const int small = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
        option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(small, small);
    }
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
}

// Whether a label names the button: one whose buddy it is, or a label with a
// text beside it on its line (a row's title in a form or a grid).
bool NamedBeside(QAbstractButton* button) {
    QWidget* parent = button->parentWidget();
    if (parent == nullptr) return false;
    const int middle = button->geometry().center().y();
    for (QLabel* label : parent->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->buddy() == button) return true;
        if (label->isVisible() && !label->text().trimmed().isEmpty() && label->geometry().top() <= middle &&
            label->geometry().bottom() >= middle)
            return true;
    }
    return false;
}

QString Name(QWidget* widget) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_")))
        return name + QLatin1Char('#') + widget->objectName();
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (!up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_")))
            return name + QStringLiteral(" in #") + up->objectName();
    }
    return name;
}

}  // namespace

void Sweep::Check(const QString& page, QWidget* root) {
    m_page = page;
    m_window = root->window();
    m_image = m_window->grab().toImage();
    m_pageRect = InWindow(root, root->visibleRegion().boundingRect());
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (widget->window() != m_window || !widget->isVisible() || !OnScreen(widget)) continue;
        CheckWidget(widget);
    }
}

void Sweep::CheckWidget(QWidget* widget) {
    if (auto* ring = qobject_cast<Groundwork::RingDataBar*>(widget)) {
        CheckRing(ring);
    } else if (auto* bars = qobject_cast<Groundwork::GraphDataBar*>(widget)) {
        CheckBars(bars);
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
    // A cell's problem tells its row and column first.
    static const QRegularExpression cell(QStringLiteral("^row \\d+ column \\d+: "));
    const QString kind = QString(what).remove(cell).section(QLatin1Char(' '), 0, 0);
    const QString key = Name(widget) + QLatin1Char('|') + text + QLatin1Char('|') + kind;
    if (m_seen.contains(key)) return;
    m_seen.insert(key);
    m_problems << QStringLiteral("%1 | %2 | \"%3\" | %4").arg(m_page, Name(widget), text, what);
}

QRect Sweep::InWindow(QWidget* widget, const QRect& area) const {
    const QRect rect(widget->mapTo(m_window, area.topLeft()), area.size());
    return rect.intersected(m_image.rect());
}

QColor Sweep::Background(QWidget* widget, const QRect& area) const {
    return kbqttest::GroundAround(m_image, QRect(widget->mapTo(m_window, area.topLeft()), area.size()));
}

QColor Sweep::Ink(QWidget* widget, const QRect& area, const QColor& bg) const {
    return kbqttest::InkWithin(m_image, InWindow(widget, area), bg);
}

QColor Sweep::Dominant(QWidget* widget, const QRect& area) const {
    return kbqttest::DominantWithin(m_image, InWindow(widget, area));
}

int Sweep::BlankColumns(const QRect& area, int top, int bottom, const QRect& skip) const {
    const QRect rect = area.intersected(m_image.rect());
    top = std::max(top, rect.top());
    bottom = std::min(bottom, rect.bottom());
    if (top > bottom) return 0;
    int blank = 0;
    for (int x = rect.left(); x <= rect.right(); ++x) {
        if (x >= skip.left() && x <= skip.right()) continue;
        const QRgb first = m_image.pixel(x, top);
        bool same = true;
        for (int y = top + 1; y <= bottom && same; ++y) same = SameColour(m_image.pixel(x, y), first);
        blank += same ? 1 : 0;
    }
    return blank;
}

int Sweep::PopupRoom(QWidget* widget) const {
    QWidget* popup = widget->window();
    if (popup->windowType() != Qt::Popup || popup->parentWidget() == nullptr) return 0;
    // A popup may grow as wide as the window it opens from.
    return std::max(0, popup->parentWidget()->window()->width() - popup->width());
}

void Sweep::CheckElided(QWidget* widget, const QString& shown, const QString& toolTip, const QFont& font,
                        const QRect& box, const QRect& room) {
    if (!ToolTipHolds(toolTip, shown)) {
        Report(widget, shown, QStringLiteral("elided, no whole text in its tool tip"));
        return;
    }
    const QFontMetrics fm(font);
    const int lacks = TextWidth(fm, WholeText(toolTip, shown)) - TextWidth(fm, shown);
    if (lacks <= 0) return;
    // The glyphs' line: the text is centred on the box's middle.
    const int middle = InWindow(widget, box).center().y();
    const int top = middle - fm.ascent() / 2 - 1;
    const int bottom = middle + fm.ascent() / 2 + 1;
    const int free = std::max(0, box.width() - TextWidth(fm, shown)) +
                     BlankColumns(room, top, bottom, InWindow(widget, box)) + PopupRoom(widget);
    if (lacks + 2 * kRoomGap <= free) {
        Report(widget, shown,
               QStringLiteral("elided, though its line has %1 px of blank room for the %2 px it leaves out")
                   .arg(free)
                   .arg(lacks));
    }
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
    if (IsElided(text) && !text.contains(QLatin1Char('\n'))) {
        CheckElided(label, text, label->toolTip(), label->font(), box, m_pageRect);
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
    CheckCovered(label, text, box, needed, label->alignment(), kCoverClearance);
    const QSize shown(std::min(needed.width(), box.width()), std::min(needed.height(), box.height()));
    CheckContrast(label, text, label->palette().color(QPalette::Normal, label->foregroundRole()),
                  QStyle::alignedRect(label->layoutDirection(), label->alignment(), shown, box));
}

void Sweep::CheckButton(QAbstractButton* button) {
    const QString text = Shown(button->text());
    auto* tool = qobject_cast<QToolButton*>(button);
    auto* push = qobject_cast<QPushButton*>(button);
    const bool checkBox = qobject_cast<QCheckBox*>(button) != nullptr;
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if ((checkBox || radio) && !ScrolledPartlyOut(button)) {
        // A box beside a label of its own has no text.
        const QString name = text.trimmed().isEmpty() ? Name(button) : text;
        CheckIndicator(
            button, name,
            button->style()->subElementRect(
                checkBox ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, button),
            button->isChecked(), QString());
    }
    if (text.trimmed().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)) {
        CheckPicture(button);
        if (!checkBox && !radio) CheckSign(button);
        if ((checkBox || radio) && button->icon().isNull() && !NamedBeside(button)) CheckToggleSign(button);
        return;
    }
    // The device header's operation buttons draw their captions themselves
    // (their own test checks them); their button text is not shown.
    if (button->inherits("Rigwright::CDevCfgButton")) return;
    ++m_checked;
    QRect box = button->rect().adjusted(3, 3, -3, -3);
    const QRect visible = button->visibleRegion().boundingRect();
    if (ScrolledPartlyOut(button)) return;  // read once scrolled in
    if (push) {
        if (push->isFlat()) option.features |= QStyleOptionButton::Flat;
        box = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    } else if (checkBox) {
        box = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
    } else if (radio) {
        box = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    }
    box = box.intersected(visible);
    const QFontMetrics fm = button->fontMetrics();
    const int icon = option.icon.isNull() || (tool && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
                         ? 0
                         : option.iconSize.width() + 4;
    const QSize needed(TextWidth(fm, text) + icon, InkHeight(fm, text));
    if (IsElided(text)) {
        CheckElided(button, text, button->toolTip(), button->font(), box, m_pageRect);
    } else if (needed.width() > box.width() || needed.height() > visible.height()) {
        Report(button, text,
               QStringLiteral("needs %1x%2 px, has %3x%4")
                   .arg(needed.width())
                   .arg(needed.height())
                   .arg(box.width())
                   .arg(box.height()));
    }
    // A push button centres its caption; the others put it at the left.
    const Qt::Alignment align = push ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
    // A sibling's edge over a button (a row of overlapping tabs) borders its
    // caption: the caption keeps from it the room a tab bar gives a tab's
    // caption on either side.
    CheckCovered(button, text, box, needed, align,
                 std::max(kCoverClearance,
                          button->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, button) / 2));
    const QSize shown(std::min(needed.width() - icon, box.width()), std::min(needed.height(), box.height()));
    const QRect area = QStyle::alignedRect(button->layoutDirection(), align, shown, box);
    CheckContrast(button, text, button->palette().color(QPalette::Normal, button->foregroundRole()), area);
}

void Sweep::CheckCovered(QWidget* widget, const QString& text, const QRect& box, const QSize& needed,
                         Qt::Alignment align, int clearance) {
    QWidget* parent = widget->parentWidget();
    if (parent == nullptr) return;
    // Later siblings are stacked above.
    const QObjectList& siblings = parent->children();
    QRect uncovered = box;
    QWidget* cover = nullptr;
    for (int i = siblings.indexOf(widget) + 1; i < siblings.size(); ++i) {
        auto* sibling = qobject_cast<QWidget*>(siblings.at(i));
        if (sibling == nullptr || !sibling->isVisible() || sibling->isWindow()) continue;
        const QRect over(widget->mapFrom(parent, sibling->pos()), sibling->size());
        if (!over.intersects(box) || over.top() > box.center().y() || over.bottom() < box.center().y())
            continue;
        if (over.left() <= uncovered.left()) {
            uncovered.setLeft(std::max(uncovered.left(), over.right() + 1 + clearance));
        } else if (over.right() >= uncovered.right()) {
            uncovered.setRight(std::min(uncovered.right(), over.left() - 1 - clearance));
        } else {
            uncovered.setRight(over.left() - 1 - clearance);
        }
        cover = sibling;
    }
    if (cover == nullptr) return;
    const QRect drawn =
        QStyle::alignedRect(widget->layoutDirection(), align, needed.boundedTo(box.size()), box);
    if (drawn.left() < uncovered.left() || drawn.right() > uncovered.right()) {
        Report(widget, text,
               QStringLiteral("drawn at %1..%2, %3 covers it outside %4..%5")
                   .arg(drawn.left())
                   .arg(drawn.right())
                   .arg(Name(cover))
                   .arg(uncovered.left())
                   .arg(uncovered.right()));
    }
}

void Sweep::CheckIndicator(QWidget* widget, const QString& text, const QRect& indicator, bool checked,
                           const QString& where) {
    if (!widget->isEnabled() || indicator.width() < 4 || indicator.height() < 4) return;
    const QColor ground = Background(widget, indicator);
    const double seen = ContrastRatio(Ink(widget, indicator, ground), ground);
    if (seen < kMinimumMarkRatio) {
        Report(widget, text,
               where + QStringLiteral("indicator %1:1 against its ground %2")
                           .arg(seen, 0, 'f', 2)
                           .arg(ground.name()));
        return;
    }
    if (!checked) return;
    // Inside its outline: the indicator's fill and the mark on it.
    const QRect inside = indicator.adjusted(2, 2, -2, -2);
    const QColor fill = Dominant(widget, inside);
    const QColor mark = Ink(widget, inside, fill);
    const double ratio = ContrastRatio(mark, fill);
    if (ratio < kMinimumMarkRatio) {
        Report(widget, text,
               where + QStringLiteral("state mark %1:1, %2 on %3")
                           .arg(ratio, 0, 'f', 2)
                           .arg(mark.name(), fill.name()));
    }
}

void Sweep::CheckPicture(QAbstractButton* button) {
    const QIcon icon = button->icon();
    // A line edit's clear button fades in: it is the edit's, not a control
    // with a meaning of its own.
    if (icon.isNull() || !button->isEnabled() || ScrolledPartlyOut(button) ||
        button->inherits("QLineEditIconButton"))
        return;
    const QSize size = icon.actualSize(button->iconSize());
    if (size.width() < 8 || size.height() < 8) return;
    ++m_checked;
    // The style centres a lone picture in the button.
    const QRect picture =
        QStyle::alignedRect(button->layoutDirection(), Qt::AlignCenter, size, button->rect())
            .adjusted(1, 1, -1, -1);
    const QColor ground = Dominant(button, picture);
    const double ratio = ContrastRatio(Ink(button, picture, ground), ground);
    const QString name = button->toolTip().isEmpty() ? QStringLiteral("(picture)") : button->toolTip();
    if (ratio < kMinimumMarkRatio) {
        Report(button, name,
               QStringLiteral("picture %1:1, %2 on %3")
                   .arg(ratio, 0, 'f', 2)
                   .arg(Ink(button, picture, ground).name(), ground.name()));
    }
}

void Sweep::CheckSign(QAbstractButton* button) {
    // A button with an icon shows it (CheckPicture reads it); a line edit's
    // clear button is the edit's.
    if (!button->icon().isNull() || button->inherits("QLineEditIconButton") || ScrolledPartlyOut(button))
        return;
    const QRect inside = button->rect().adjusted(kSignInset, kSignInset, -kSignInset, -kSignInset);
    if (inside.width() < 4 || inside.height() < 4) return;
    ++m_checked;
    const QString name = button->toolTip().isEmpty() ? QStringLiteral("(no text)") : button->toolTip();
    const QColor ground = Background(button, button->rect());
    const auto shows = [&](const QString& state, const Look& look) {
        if (look.marks >= kSignPixels) return true;
        Report(button, name,
               QStringLiteral("%1, no sign: nothing inside stands out from its face %2 by 3:1 (%3 at %4:1)")
                   .arg(state, look.face.name(), look.sign.name())
                   .arg(ContrastRatio(look.sign, look.face), 0, 'f', 2));
        return false;
    };
    // The sign is all that tells what the button is, disabled or not.
    const bool enabled = button->isEnabled();
    const Look now = LookInside(Rendered(button, enabled, ground), inside);
    if (!shows(enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"), now) || enabled) return;
    // A button disabled on its own (not with its parent) is one its code
    // enables again: that look needs its sign too, and must differ.
    if (button->parentWidget() != nullptr && !button->parentWidget()->isEnabled()) return;
    const Look on = LookInside(Rendered(button, true, ground), inside);
    if (!shows(QStringLiteral("enabled"), on)) return;
    if (ContrastRatio(on.sign, now.sign) < kStateRatio && ContrastRatio(on.face, now.face) < kStateRatio) {
        Report(button, name,
               QStringLiteral("same look enabled and disabled: sign %1 on %2, disabled %3 on %4")
                   .arg(on.sign.name(), on.face.name(), now.sign.name(), now.face.name()));
    }
}

void Sweep::CheckToggleSign(QAbstractButton* button) {
    if (!button->isEnabled() || ScrolledPartlyOut(button)) return;
    ++m_checked;
    const bool checkBox = qobject_cast<QCheckBox*>(button) != nullptr;
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect indicator = button->style()->subElementRect(
        checkBox ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, button);
    const QString name = button->toolTip().isEmpty() ? QStringLiteral("(no text)") : button->toolTip();
    if (button->toolTip().trimmed().isEmpty())
        Report(button, name, QStringLiteral("no text, picture, label or tool tip says what it does"));
    const QRect inside = indicator.adjusted(kSignInset, kSignInset, -kSignInset, -kSignInset);
    if (inside.width() < 4 || inside.height() < 4) return;
    // The indicator as the style draws it set and not set, over the
    // button's ground.
    const QColor ground = Background(button, button->rect());
    const auto drawn = [&](bool on) {
        QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(ground);
        QStyleOptionButton state = option;
        state.rect = button->rect();
        state.state &=
            ~(QStyle::State_On | QStyle::State_Off | QStyle::State_MouseOver | QStyle::State_Sunken);
        state.state |= on ? QStyle::State_On : QStyle::State_Off;
        QPainter painter(&image);
        button->style()->drawControl(checkBox ? QStyle::CE_CheckBox : QStyle::CE_RadioButton, &state,
                                     &painter, button);
        return image;
    };
    const QImage set = drawn(true);
    const QImage unset = drawn(false);
    // Its indicator is all it shows: a plain box says nothing of what it
    // does. In either state, something inside the indicator's outline
    // stands out from its fill as a sign.
    bool signs = true;
    for (const bool on : {false, true}) {
        const Look look = LookInside(on ? set : unset, inside);
        if (look.marks >= kSignPixels) continue;
        signs = false;
        Report(button, name,
               QStringLiteral("%1, no sign inside its indicator: nothing stands out from its fill %2 by 3:1 "
                              "(%3 at %4:1)")
                   .arg(on ? QStringLiteral("set") : QStringLiteral("not set"), look.face.name(),
                        look.sign.name())
                   .arg(ContrastRatio(look.sign, look.face), 0, 'f', 2));
    }
    if (signs && set.copy(indicator) == unset.copy(indicator))
        Report(button, name, QStringLiteral("the same sign set and not set"));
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
        const int width = TextWidth(fm, text);
        const QRect label = QCommon::HeaderLabelRect(header, section, rect);
        if (width > label.width()) {
            Report(header, text,
                   QStringLiteral("section needs %1 px, has %2 (of %3) for its title")
                       .arg(width)
                       .arg(label.width())
                       .arg(size));
        } else if (across && (pos < 0 || pos + size > port->width())) {
            Report(header, text,
                   QStringLiteral("section %1..%2 lies outside the %3 px view")
                       .arg(pos)
                       .arg(pos + size)
                       .arg(port->width()));
        }
        const QRect visible = label.intersected(port->rect());
        const QSize shown(std::min(width, visible.width()), std::min(fm.height(), visible.height()));
        CheckContrast(
            port, text, QColor(),
            QStyle::alignedRect(header->layoutDirection(), header->defaultAlignment(), shown, visible));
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
    QHeaderView* header = tree ? tree->header() : table ? table->horizontalHeader() : nullptr;

    // The cells shown, and what each column needs to show its texts whole.
    struct Cell {
        QModelIndex index;
        QRect rect;
        QString text;
        QFont font;
        int width;
    };
    QList<Cell> cells;
    QHash<int, int> needs;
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
                if (rect.isEmpty() || !rect.intersects(port->rect())) continue;
                if (QWidget* widget = view->indexWidget(index)) {
                    needs[column] = std::max(needs.value(column), widget->minimumSizeHint().width());
                    continue;
                }
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.trimmed().isEmpty()) continue;
                const QVariant fontData = index.data(Qt::FontRole);
                const QFont font = fontData.isValid() ? fontData.value<QFont>() : view->font();
                const QFontMetrics fm(font);
                // (Qt elides a text that leaves less than a pixel beside it.)
                int width = TextWidth(fm, text) + 2 * focusMargin + 1;
                if (index.data(Qt::DecorationRole).isValid()) {
                    width +=
                        (view->iconSize().isValid() ? view->iconSize().width()
                                                    : view->style()->pixelMetric(QStyle::PM_SmallIconSize)) +
                        4;
                }
                if (index.data(Qt::CheckStateRole).isValid())
                    width += view->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
                // What lies left of the cell's text in its rectangle (the
                // tree's indentation) stays there.
                const int lead =
                    header ? std::max(0, rect.left() - header->sectionViewportPosition(column)) : 0;
                needs[column] = std::max(needs.value(column), width + lead);
                cells << Cell{index, rect, text, font, width};
            }
            const QModelIndex first = model->index(row, 0, parent);
            if (tree && tree->isExpanded(first)) walk(first);
        }
    };
    walk(view->rootIndex());
    // The room a column could take from the others, and the view's own
    // room beyond its last column.
    int slack = 0;
    QHash<int, int> spare;
    if (header && header->count() > 0) {
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section)) continue;
            const QString title = model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
            const int around = QCommon::HeaderTitleMargins(header, section);
            const int need =
                std::max(needs.value(section),
                         header->isHidden() ? 0 : TextWidth(header->fontMetrics(), title) + around);
            spare[section] = std::max(0, header->sectionSize(section) - need);
            slack += spare[section];
        }
        slack += std::max(0, port->width() - header->length());
    }
    slack += PopupRoom(view);
    // A table's row can grow into the blank height below its last row and
    // show a text on more lines.
    int below = 0;
    if (table) {
        const QHeaderView* rows = table->verticalHeader();
        below = std::max(0, port->height() - (rows->length() - rows->offset()));
    }
    const QRect whole = InWindow(view, view->rect());

    for (const Cell& cell : cells) {
        ++m_checked;
        const QModelIndex& index = cell.index;
        // What the view shows of the cell: a cell that runs past the view's
        // right edge shows up to it unless the view scrolls sideways (its
        // header tells of that); a row partly scrolled out is read once in.
        QRect rect = cell.rect;
        const bool sideways = view->horizontalScrollBar()->isVisible();
        if (!sideways) rect.setRight(std::min(rect.right(), port->width() - 1));
        const bool in = port->rect().contains(rect);
        const QString& text = cell.text;
        const QFontMetrics fm(cell.font);
        const int width = cell.width;
        const QString where = QStringLiteral("row %1 column %2: ").arg(index.row()).arg(index.column());
        const QString toolTip = index.data(Qt::ToolTipRole).toString();
        // The view may also grow into the blank room on the cell's line
        // beside it.
        const int middle = InWindow(port, rect).center().y();
        // Wrapped, the text's lines are as wide as the cell less what lies
        // beside the text, but for the pixel Qt keeps beside a line it
        // would otherwise elide.
        const int lineWidth = rect.width() - (width - TextWidth(fm, text)) + 1;
        const int room =
            slack - spare.value(index.column()) +
            BlankColumns(m_pageRect, middle - fm.ascent() / 2 - 1, middle + fm.ascent() / 2 + 1, whole);
        if (IsElided(text)) {
            if (!ToolTipHolds(toolTip, text)) {
                Report(view, text, where + QStringLiteral("elided, no whole text in its tool tip"));
            } else {
                const int lacks = TextWidth(fm, WholeText(toolTip, text)) - TextWidth(fm, text);
                if (lacks > 0 && lacks + 2 * kRoomGap <= room)
                    Report(
                        view, text,
                        where + QStringLiteral("elided, though the view has %1 px to spare for the %2 px it "
                                               "leaves out")
                                    .arg(room)
                                    .arg(lacks));
            }
        } else if (wraps && in) {
            // A wrapping view shows what its row's height holds, the last
            // line elided, and elides a word wider than its lines.
            const int high = WrappedHeight(cell.font, text, lineWidth, false);
            const QString cut = high < 0
                                    ? QStringLiteral("has a word wider than its %1 px lines").arg(lineWidth)
                                    : QStringLiteral("wraps to %1 px high in %2 px wide, has %3 px")
                                          .arg(high)
                                          .arg(rect.width())
                                          .arg(rect.height());
            if ((high < 0 || high > rect.height()) && !toolTip.contains(text)) {
                Report(view, text, where + cut);
            } else if ((high < 0 || high > rect.height()) && width - rect.width() + 2 * kRoomGap <= room) {
                Report(view, text,
                       where + cut + QStringLiteral(", though the view has %1 px to spare").arg(room));
            }
        } else if (in && width > rect.width()) {
            if (!toolTip.contains(text)) {
                Report(view, text,
                       where + QStringLiteral("needs %1 px, has %2").arg(width).arg(rect.width()));
            } else if (width - rect.width() + 2 * kRoomGap <= room) {
                Report(view, text,
                       where + QStringLiteral("needs %1 px, has %2, though the view has %3 px to spare")
                                   .arg(width)
                                   .arg(rect.width())
                                   .arg(room));
            } else if (table) {
                // A row that grew could show it whole, if need be broken
                // inside its words.
                const int high = WrappedHeight(cell.font, text, lineWidth, true);
                if (high >= 0 && high - rect.height() <= below) {
                    Report(view, text,
                           where + QStringLiteral("needs %1 px, has %2, though on lines %3 px high it would "
                                                  "fit the %4 px the table has blank below its rows")
                                       .arg(width)
                                       .arg(rect.width())
                                       .arg(high)
                                       .arg(below));
                }
            }
        }
        if (!(index.flags() & Qt::ItemIsEnabled) || !in) continue;
        const QVariant check = index.data(Qt::CheckStateRole);
        if (check.isValid()) {
            CheckIndicator(port, text, CheckIndicatorRect(view, index, cell.rect, cell.font),
                           check.toInt() != Qt::Unchecked, where);
        }
        const QRect area = kbqttest::CellTextArea(view, index, rect.intersected(port->rect()));
        const QColor bg = Background(port, area);
        const double ratio = ContrastRatio(Ink(port, area, bg), bg);
        if (view->isEnabled() && ratio < kMinimumRatio) {
            Report(view, text,
                   where + QStringLiteral("contrast %1:1, %2 on %3")
                               .arg(ratio, 0, 'f', 2)
                               .arg(Ink(port, area, bg).name(), bg.name()));
        }
    }
}

void Sweep::CheckPainted(QWidget* widget, const QString& text, const QString& whole, const QFont& font,
                         const QRect& box, const QString& toolTip, const QRect& room) {
    if (text.trimmed().isEmpty()) return;
    ++m_checked;
    const int needed = QFontMetrics(font).horizontalAdvance(text);
    if (needed > box.width()) {
        Report(widget, text, QStringLiteral("painted %1 px wide in %2").arg(needed).arg(box.width()));
    } else if (text != whole) {
        CheckElided(widget, text, toolTip, font, box, room);
    }
}

void Sweep::CheckRing(Groundwork::RingDataBar* ring) {
    const QString title = ring->Title();
    const QRect band(kRingMargin, kRingMargin, ring->width() - 2 * kRingMargin, 20);
    const QString shown = ring->fontMetrics().elidedText(title, Qt::ElideRight, band.width());
    CheckPainted(ring, shown, title, ring->font(), band, ring->toolTip(), m_pageRect);
    const QSize size(ring->fontMetrics().horizontalAdvance(shown), ring->fontMetrics().height());
    CheckContrast(
        ring, shown, ring->palette().color(QPalette::WindowText),
        QStyle::alignedRect(ring->layoutDirection(), Qt::AlignCenter, size.boundedTo(band.size()), band));
}

void Sweep::CheckBars(Groundwork::GraphDataBar* bars) {
    const QFontMetrics fm = bars->fontMetrics();
    const QRect area = bars->rect().adjusted(kBarsMargin, kBarsMargin, -kBarsMargin, -kBarsMargin);
    const QRect titleBand(area.left(), area.top(), area.width(), kBarsTitleHeight);
    CheckPainted(bars, bars->Title(), bars->Title(), bars->font(), titleBand, bars->toolTip(), m_pageRect);
    const QRect titleText =
        QStyle::alignedRect(bars->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter,
                            QSize(fm.horizontalAdvance(bars->Title()), fm.height()), titleBand);
    CheckContrast(bars, bars->Title(), bars->palette().color(QPalette::WindowText),
                  titleText.intersected(titleBand));
    // The rows that fit, from the first, names right-aligned in their column.
    int y = area.top() + kBarsTitleHeight;
    for (const Groundwork::SingleBarParam& bar : bars->Items()) {
        if (y + kBarsRowHeight > area.bottom() + 1) break;
        const QRect label(area.left(), y, bar.labelWidth, kBarsRowHeight);
        const QString shown = fm.elidedText(bar.name, Qt::ElideRight, bar.labelWidth);
        CheckPainted(bars, shown, bar.name, bars->font(), label, bars->toolTip(), m_pageRect);
        const QRect glyphs = QStyle::alignedRect(bars->layoutDirection(), Qt::AlignRight | Qt::AlignVCenter,
                                                 QSize(fm.horizontalAdvance(shown), fm.height()), label);
        CheckContrast(bars, shown, bars->palette().color(QPalette::WindowText), glyphs.intersected(label));
        y += kBarsRowHeight + bars->LayoutSpace();
    }
}

void Sweep::CheckEventItems(Groundwork::CustomItemViewWidget* view) {
    QWidget* port = view->GetView()->viewport();
    for (QGraphicsItem* item : view->GetGraphicsItems()) {
        // An item's texts may take the room the item has.
        const QRect itemArea = InWindow(port, view->GetView()
                                                  ->mapFromScene(item->sceneBoundingRect())
                                                  .boundingRect()
                                                  .intersected(port->rect()));
        for (int index = 0; index < 3; ++index) {
            KBGUI::KBSimpleTextItem* text = view->GetTextItem(item, index);
            if (text == nullptr || !text->isVisible()) continue;
            const QRect box = view->GetView()->mapFromScene(text->mapToScene(text->rect())).boundingRect();
            if (!port->rect().contains(box)) continue;  // read once scrolled in
            // The item's own text is the whole text unless it was shortened.
            const QString whole = IsElided(text->text()) ? QString() : text->text();
            CheckPainted(port, text->text(), whole, text->font(), box, text->toolTip(), itemArea);
            const QFontMetrics fm(text->font());
            const QRectF glyphs(0, 0, fm.horizontalAdvance(text->text()), fm.height());
            const QRect area = view->GetView()->mapFromScene(text->mapToScene(glyphs)).boundingRect();
            CheckContrast(port, text->text(), QColor(), area.intersected(port->rect()));
        }
    }
}

}  // namespace Readability
