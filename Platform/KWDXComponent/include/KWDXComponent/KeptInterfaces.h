#pragma once
// The interfaces a screen reader asked of a big view's rows (or cells), made
// on request and kept within a bound: a view may show hundreds of thousands
// of rows, and Qt's own item views keep every one a reader asked for until
// their model resets. Kept are those the view spares (on screen, the focus)
// and the kBound asked for last. The bound holds between a reader's
// requests, not within one: Qt's bridge answers a call for every child of
// a view (AT-SPI's GetChildren) by asking for each in turn within the call,
// and every one it answers with must answer until the reader asks again. So
// the interfaces asked for in one turn of the event loop are all kept
// through it; the next turn's first request trims the earlier ones down to
// the bound. An interface let go answers as gone to a reader that still
// holds it (Qt's cache frees it), and its id is never handed to another
// object. GUI thread only.

#include <QAccessible>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "KWDXComponent_export.h"

namespace KWDXComponent {

class KWDXCOMPONENT_EXPORT KeptInterfaces {
public:
    // How many interfaces are kept at most besides those the view spares.
    static constexpr size_t kBound = 256;

    // Whether the interface kept under a key stays whatever the bound.
    using Spared = std::function<bool(int64_t key)>;
    // view: whose event loop's turns end a reader's requests; sparing: what
    // the view spares now, asked once per trim (a trim after a walk of every
    // row looks at each of them).
    KeptInterfaces(QObject* view, std::function<Spared()> sparing);
    ~KeptInterfaces();
    KeptInterfaces(const KeptInterfaces&) = delete;
    KeptInterfaces& operator=(const KeptInterfaces&) = delete;

    // The interface kept under the key, or one make makes (registered with
    // Qt's cache, which owns it) where none is kept: a reader's request.
    QAccessibleInterface* Get(int64_t key, const std::function<QAccessibleInterface*()>& make);
    // The interfaces kept now.
    std::vector<QAccessibleInterface*> Kept() const;
    size_t Count() const { return m_kept.size(); }
    // Lets go of every one.
    void Forget();

private:
    struct Entry {
        QAccessible::Id id;
        std::list<int64_t>::iterator used;
    };

    void Asked();
    void Trim();

    QPointer<QObject> m_view;
    std::function<Spared()> m_sparing;
    std::unordered_map<int64_t, Entry> m_kept;
    // The keys kept, the last asked for first.
    std::list<int64_t> m_used;
    // Whether a request came in this turn of the event loop; shared with the
    // call that ends the turn, which may come after this is gone.
    std::shared_ptr<bool> m_asked = std::make_shared<bool>(false);
};

}  // namespace KWDXComponent
