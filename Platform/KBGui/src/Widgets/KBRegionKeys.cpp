#include "KBGui/KBRegionKeys.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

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
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const int region = RegionOf(now);
        if (region >= 0) m_last[region] = now;
    });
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
