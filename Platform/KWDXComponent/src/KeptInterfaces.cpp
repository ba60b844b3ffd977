#include "KWDXComponent/KeptInterfaces.h"

#include <QMetaObject>

#include <iterator>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace KWDXComponent {

namespace {

// Holds the id Qt's cache handed out last. The cache hands the id it handed
// out last to the next interface made once that id is let go: a reader that
// kept a row let go of would then read the next object made (a page's
// search box as the page opens again, say) as that row. Made just before
// rows are let go, the mark takes the last id itself, so the ids let go
// lie behind it and are never handed out again.
class IdMark : public QAccessibleInterface {
public:
    bool isValid() const override { return false; }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return QString(); }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return QRect(); }
    QAccessible::Role role() const override { return QAccessible::NoRole; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invalid = true;
        return state;
    }
};

// A walk of a big view's every row by a reader made its interfaces by the
// hundred thousand within one request (tens of megabytes): let go of
// together, their pages go back to the system, which the allocator would
// keep resident among its free blocks for good. A trim of a reader's usual
// steps lets go of a few, and costs nothing of the kind.
constexpr size_t kManyLetGo = 10000;

void GiveBack() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void LetGo(const std::vector<QAccessible::Id>& ids) {
    if (ids.empty()) return;
    static QAccessible::Id mark = 0;
    const QAccessible::Id before = mark;
    mark = QAccessible::registerAccessibleInterface(new IdMark);
    if (before != 0) QAccessible::deleteAccessibleInterface(before);
    for (QAccessible::Id id : ids) QAccessible::deleteAccessibleInterface(id);
    if (ids.size() >= kManyLetGo) GiveBack();
}

}  // namespace

KeptInterfaces::KeptInterfaces(QObject* view, std::function<Spared()> sparing)
    : m_view(view), m_sparing(std::move(sparing)) {}

KeptInterfaces::~KeptInterfaces() { Forget(); }

QAccessibleInterface* KeptInterfaces::Get(int64_t key, const std::function<QAccessibleInterface*()>& make) {
    Asked();
    const auto kept = m_kept.find(key);
    if (kept != m_kept.end()) {
        if (QAccessibleInterface* made = QAccessible::accessibleInterface(kept->second.id)) {
            m_used.splice(m_used.begin(), m_used, kept->second.used);
            return made;
        }
        m_used.erase(kept->second.used);
        m_kept.erase(kept);
    }
    QAccessibleInterface* made = make();
    if (made == nullptr) return nullptr;
    m_used.push_front(key);
    m_kept.emplace(key, Entry{QAccessible::registerAccessibleInterface(made), m_used.begin()});
    return made;
}

std::vector<QAccessibleInterface*> KeptInterfaces::Kept() const {
    std::vector<QAccessibleInterface*> kept;
    kept.reserve(m_kept.size());
    for (const auto& entry : m_kept)
        if (QAccessibleInterface* made = QAccessible::accessibleInterface(entry.second.id))
            kept.push_back(made);
    return kept;
}

void KeptInterfaces::Forget() {
    std::vector<QAccessible::Id> ids;
    ids.reserve(m_kept.size());
    for (const auto& entry : m_kept) ids.push_back(entry.second.id);
    m_kept.clear();
    m_kept.rehash(0);
    m_used.clear();
    LetGo(ids);
}

// The first request of a turn trims what the earlier turns kept; the turn's
// end is marked by a call queued on the view's thread.
void KeptInterfaces::Asked() {
    if (*m_asked) return;
    *m_asked = true;
    Trim();
    if (m_view.isNull()) return;
    std::weak_ptr<bool> asked = m_asked;
    QMetaObject::invokeMethod(
        m_view,
        [asked] {
            if (const std::shared_ptr<bool> flag = asked.lock()) *flag = false;
        },
        Qt::QueuedConnection);
}

// Lets go of those asked for longest ago, but those the view spares.
void KeptInterfaces::Trim() {
    if (m_kept.size() <= kBound) return;
    const Spared isSpared = m_sparing ? m_sparing() : Spared();
    std::vector<QAccessible::Id> going;
    size_t spared = 0;
    while (m_kept.size() > kBound + spared) {
        const auto oldest = std::prev(m_used.end());
        if (isSpared && isSpared(*oldest)) {
            m_used.splice(m_used.begin(), m_used, oldest);
            ++spared;
            continue;
        }
        const auto kept = m_kept.find(*oldest);
        going.push_back(kept->second.id);
        m_kept.erase(kept);
        m_used.erase(oldest);
    }
    if (going.size() >= kManyLetGo) m_kept.rehash(0);  // its buckets as few as those kept need
    LetGo(going);
}

}  // namespace KWDXComponent
