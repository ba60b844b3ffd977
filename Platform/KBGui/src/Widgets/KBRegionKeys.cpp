#include "KBGui/KBRegionKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <utility>

#include "KBGui/KBFocusRing.h"

namespace KBGUI {

KBRegionKeys::KBRegionKeys(QWidget* page, const QList<Region>& regions)
    : QObject(page), m_page(page), m_regions(regions), m_last(regions.size()) {
    for (Region& region : m_regions) region.removeAll(nullptr);
    // The page's own shortcuts: live while the keyboard is on the page or a
    // child of it, ahead of the focused control's own keys.
    const struct {
        QKeySequence keys;
        bool forward;
    } moves[] = {{QKeySequence(Qt::Key_F6), true}, {QKeySequence(Qt::SHIFT + Qt::Key_F6), false}};
    for (const auto& move : moves) {
        auto* shortcut = new QShortcut(move.keys, page);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        const bool forward = move.forward;
        connect(shortcut, &QShortcut::activated, this, [this, forward] {
            // Qt lets a popup of the page's have the page's shortcuts: the
            // keys stay out of it.
            const QWidget* focus = QApplication::focusWidget();
            if (focus != nullptr && focus->window() == m_page->window()) Move(forward);
        });
    }
    // A focus moved by anything but Tab (F6, a click, an arrow, the
    // program) keeps the control it leaves and the one it reaches.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (std::exchange(m_tabbing, false)) return;
        Keep(old);
        Keep(now);
    });
    qApp->installEventFilter(this);
}

void KBRegionKeys::Keep(QWidget* widget) {
    const int region = RegionOf(widget);
    if (region >= 0) m_last[region] = widget;
}

// Sees each key on its way to the control with the keyboard (and on to its
// parents, which change nothing here): Tab and Shift+Tab move a focus that
// passes; any other key but the region keys is work done in that control,
// which keeps it. A click moves a focus that keeps.
bool KBRegionKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) m_tabbing = false;
    // A shortcut's key (F6 among them) comes as a shortcut override alone.
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (!key || watched != QApplication::focusWidget()) return false;
    switch (static_cast<const QKeyEvent*>(event)->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            m_tabbing = true;
            break;
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
            break;
        case Qt::Key_F6:
            m_tabbing = false;
            break;
        default:
            m_tabbing = false;
            if (event->type() == QEvent::KeyPress) Keep(QApplication::focusWidget());
    }
    return false;
}

int KBRegionKeys::RegionOf(const QWidget* widget) const {
    if (widget == nullptr) return -1;
    for (int region = 0; region < m_regions.size(); ++region)
        for (const QWidget* root : m_regions.at(region))
            if (root == widget || root->isAncestorOf(widget)) return region;
    return -1;
}

QWidget* KBRegionKeys::Landing(int region) const {
    QWidget* window = m_page->window();
    QWidget* last = m_last.at(region);
    if (last != nullptr && RegionOf(last) == region && last->isVisibleTo(window) && last->isEnabled() &&
        last->focusPolicy() != Qt::NoFocus)
        return last;
    for (QWidget* next = window->nextInFocusChain(); next != window; next = next->nextInFocusChain())
        if (RegionOf(next) == region && IsTabStop(window, next)) return next;
    return nullptr;
}

bool KBRegionKeys::Move(bool forward) {
    const int count = m_regions.size();
    if (count == 0) return false;
    // From outside every region, F6 starts with the first, Shift+F6 with the last.
    int at = RegionOf(QApplication::focusWidget());
    if (at < 0) at = forward ? -1 : count;
    for (int step = 1; step <= count; ++step) {
        const int region = ((forward ? at + step : at - step) % count + count) % count;
        if (QWidget* landing = Landing(region)) {
            // The reason Qt gives a shortcut's focus: the window shows the
            // keyboard's focus sign, as after Tab.
            landing->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    }
    return false;
}

}  // namespace KBGUI
