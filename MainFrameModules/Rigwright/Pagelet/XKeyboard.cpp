/*
 * Moves the X keyboard focus between a widget's window and the windows around it, and forwards
 * keys that reach the widget while another window has the focus. Focus requests and queries run
 * over an X connection of the object's own, opened on first need, while raw keys are caught on
 * Qt's connection by an event filter that must be switched on separately. The window tree and the
 * focus are asked of X afresh on each call, because other programs may reparent windows, destroy
 * them or move the focus in between. Without that connection the methods report failure or fall
 * back on Qt's own answer.
 */
#include "XKeyboard.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace Pagelet {

namespace {

// xcb's replies are the caller's, freed with free().
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// A failed request gives a null reply; the pointer is then empty and free() is not called, so
// callers test for null instead of reading an error.
template <class Reply>
Owned<Reply> Own(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

// The window's parent and root; null when X cannot tell.
Owned<xcb_query_tree_reply_t> Tree(xcb_connection_t* connection, const QWidget* window) {
    return Own(xcb_query_tree_reply(
        connection, xcb_query_tree(connection, static_cast<xcb_window_t>(window->winId())), nullptr));
}

// The window that has the keyboard focus; null when X cannot tell.
Owned<xcb_get_input_focus_reply_t> Focus(xcb_connection_t* connection) {
    return Own(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace

// Qt's X connection's events, each before Qt takes it in.
class XKeyboard::KeysForOthers : public QAbstractNativeEventFilter {
public:
    // Installing takes effect at once and needs a live application object. The keyboard is only
    // borrowed, so it must outlive the filter.
    explicit KeysForOthers(XKeyboard* keyboard) : m_keyboard(keyboard) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~KeysForOthers() override {
        // The application object may be destroyed first, and then there is nothing left to remove
        // the filter from.
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    // Returning true keeps the event from Qt, so a key that was sent on is not handled here a
    // second time; false lets Qt go on as usual.
    bool nativeEventFilter(const QByteArray& type, void* message, long*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events made by another client's SendEvent; masking it off lets such
        // keys count like those of the keyboard.
        const uint8_t kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
        // Press and release events share one layout in xcb, so this cast serves both kinds.
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        // Unlike winId(), internalWinId() does not create a native window as a side effect; 0
        // means there is none yet that a key could belong to.
        const WId window = m_keyboard->m_window->internalWinId();
        if (window == 0 || key->event != static_cast<xcb_window_t>(window)) return false;
        return m_keyboard->SendOnIfElsewhere(kind, key->detail, key->time, key->state);
    }

private:
    XKeyboard* m_keyboard;
};

XKeyboard::XKeyboard(const QWidget* window) : m_window(window) {}

XKeyboard::~XKeyboard() {
    // The filter goes first: it calls back into this object and uses the connection closed below.
    m_keysForOthers.reset();
    if (m_connection != nullptr) xcb_disconnect(m_connection);
}

void XKeyboard::PassOnKeysAsTheyCome() {
    // Safe to call repeatedly, as a second filter would send each key on twice. On other platforms
    // no events of the xcb type arrive, so none is installed.
    if (m_keysForOthers == nullptr && QGuiApplication::platformName() == QLatin1String("xcb"))
        m_keysForOthers = std::make_unique<KeysForOthers>(this);
}

xcb_connection_t* XKeyboard::Connection() {
    // One attempt is made for the object's lifetime; a failure is remembered as a null connection
    // and not retried on each key.
    if (!m_tried) {
        m_tried = true;
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
        m_connection = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, and that object must still be released
        // with xcb_disconnect.
        if (xcb_connection_has_error(m_connection) != 0) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
        }
    }
    return m_connection;
}

// Needs a connection, which callers check beforehand. The checked request waits for X's verdict,
// so an error such as a window that is gone or not viewable comes back here. True means that X
// raised no error: it silently ignores a time older than the last focus change. Should the target
// later become unviewable, the focus reverts to its parent.
bool XKeyboard::SetFocus(unsigned int target, unsigned long time, QString* why) {
    xcb_connection_t* connection = Connection();
    const auto error = Own(
        xcb_request_check(connection, xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT, target,
                                                                  static_cast<xcb_timestamp_t>(time))));
    if (error != nullptr) {
        *why = QStringLiteral("X refused the focus to window 0x%1 (error %2)")
                   .arg(target, 0, 16)
                   .arg(error->error_code);
        return false;
    }
    return true;
}

bool XKeyboard::GiveToEmbedder(unsigned long time, QString* why) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        *why = QStringLiteral("no X server to talk to");
        return false;
    }
    const auto tree = Tree(connection, m_window);
    // A parent equal to the root means the window stands on its own, with no embedder to receive
    // the focus.
    if (tree == nullptr || tree->parent == tree->root) {
        *why = QStringLiteral("the window is embedded in none");
        return false;
    }
    return SetFocus(tree->parent, time, why);
}

// ICCCM 4.1.3.1: a window manager puts WM_STATE on each top-level window it
// manages; its frame lies between that window and the root.
bool XKeyboard::GiveToClientWindow(unsigned long time, QString* why) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        *why = QStringLiteral("no X server to talk to");
        return false;
    }
    // The 1 asks only for an existing atom: if no client has ever used the name, the atom is none
    // and the walk below skips the property test.
    const auto stateAtom = Own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof "WM_STATE" - 1, "WM_STATE"), nullptr));
    auto tree = Tree(connection, m_window);
    if (tree == nullptr || tree->parent == tree->root) {
        *why = QStringLiteral("the window is embedded in none");
        return false;
    }
    xcb_window_t managed = XCB_NONE;
    xcb_window_t window = tree->parent;
    // Bounded: a window tree is a few levels deep.
    for (int depth = 0; depth < 64; ++depth) {
        if (stateAtom != nullptr && stateAtom->atom != XCB_NONE) {
            // A requested length of 0 fetches no data; the reply's type alone tells whether the
            // property exists.
            const auto state = Own(xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, window, stateAtom->atom, XCB_ATOM_ANY, 0, 0),
                nullptr));
            // Later matches overwrite earlier ones, so the outermost marked window wins. With
            // parents A, T (marked) and frame F below the root, managed ends as T and window as F,
            // and T gets the focus; with no mark, F would.
            if (state != nullptr && state->type != XCB_NONE) managed = window;
        }
        tree = Own(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (tree == nullptr || tree->parent == tree->root) break;
        window = tree->parent;
    }
    if (tree == nullptr) {
        *why = QStringLiteral("the client's window has gone");
        return false;
    }
    return SetFocus(managed != XCB_NONE ? managed : window, time, why);
}

bool XKeyboard::Take(unsigned long time, QString* why) {
    if (Connection() == nullptr) {
        *why = QStringLiteral("no X server to talk to");
        return false;
    }
    // Targets the widget's own window, embedded or not, and so needs no look at the tree.
    return SetFocus(static_cast<xcb_window_t>(m_window->winId()), time, why);
}

bool XKeyboard::TakeFromNobodyOr(qint64 endedProcess, QString* why) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        *why = QStringLiteral("no X server to talk to");
        return false;
    }
    const auto focus = Focus(connection);
    const auto tree = Tree(connection, m_window);
    if (focus == nullptr || tree == nullptr) {
        *why = QStringLiteral("X tells no focus");
        return false;
    }
    const xcb_window_t at = focus->focus;
    // In these three states no particular window holds the keyboard, so taking it deprives none.
    bool nobody = at == XCB_NONE || at == XCB_INPUT_FOCUS_POINTER_ROOT || at == tree->root;
    if (!nobody) {
        const auto pidAtom = Own(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, sizeof "_NET_WM_PID" - 1, "_NET_WM_PID"), nullptr));
        const auto pid = Own(xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, at, pidAtom != nullptr ? pidAtom->atom : XCB_NONE,
                             XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        // A window that has gone with its process answers nothing.
        nobody = pid == nullptr ||
                 (xcb_get_property_value_length(pid.get()) == 4 &&
                  *static_cast<const uint32_t*>(xcb_get_property_value(pid.get())) == endedProcess);
    }
    if (!nobody) {
        *why = QStringLiteral("another window has the keyboard");
        return false;
    }
    // The focus goes to the widget's top-level Qt window, and at the current time, since no key or
    // click supplies one.
    return SetFocus(static_cast<xcb_window_t>(m_window->window()->winId()), XCB_CURRENT_TIME, why);
}

bool XKeyboard::IsFocusIn(const QWidget* window) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) return false;
    const auto focus = Focus(connection);
    if (focus == nullptr) return false;
    const xcb_window_t wanted = static_cast<xcb_window_t>(window->winId());
    // Climbs from the focus window towards the root, so focus on a descendant counts too: with the
    // focus on C inside B inside the wanted W, the loop visits C, B, W and returns true.
    xcb_window_t at = focus->focus;
    for (int depth = 0; depth < 64 && at != XCB_NONE && at != XCB_INPUT_FOCUS_POINTER_ROOT; ++depth) {
        if (at == wanted) return true;
        const auto tree = Own(xcb_query_tree_reply(connection, xcb_query_tree(connection, at), nullptr));
        if (tree == nullptr || at == tree->root) return false;
        at = tree->parent;
    }
    return false;
}

bool XKeyboard::IsEmbedded() {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) return false;
    const auto tree = Tree(connection, m_window);
    return tree != nullptr && tree->parent != tree->root;
}

QPoint XKeyboard::OnScreen() {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) return m_window->mapToGlobal(QPoint(0, 0));
    const auto tree = Tree(connection, m_window);
    if (tree == nullptr) return m_window->mapToGlobal(QPoint(0, 0));
    const auto at = Own(xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, static_cast<xcb_window_t>(m_window->winId()), tree->root, 0, 0),
        nullptr));
    // X translates the window's origin (0, 0) into root coordinates, which takes in the offsets of
    // the foreign windows around it.
    return at != nullptr ? QPoint(at->dst_x, at->dst_y) : m_window->mapToGlobal(QPoint(0, 0));
}

// The focus on the window, on the root window or following the pointer
// gives the key to the window under the pointer: the window has it then.
// Otherwise it is sent on as X would have given it to the focus window had
// the pointer been elsewhere: its key code, modifier state and time.
bool XKeyboard::PassOnIfElsewhere(const QKeyEvent& key) {
    // On X11 Qt's native scan code is the X key code and its native modifiers are the X state
    // mask, so both are passed without conversion.
    return SendOnIfElsewhere(key.type() == QEvent::KeyPress ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                             static_cast<unsigned char>(key.nativeScanCode()), key.timestamp(),
                             static_cast<unsigned short>(key.nativeModifiers()));
}

bool XKeyboard::SendOnIfElsewhere(unsigned char type, unsigned char keycode, unsigned long time,
                                  unsigned short state) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) return false;
    const auto focus = Focus(connection);
    const auto tree = Tree(connection, m_window);
    if (focus == nullptr || tree == nullptr || focus->focus == XCB_NONE ||
        focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == tree->root ||
        focus->focus == static_cast<xcb_window_t>(m_window->winId()))
        return false;
    const bool press = type == XCB_KEY_PRESS;
    xcb_key_press_event_t event{};
    event.response_type = type;
    event.detail = keycode;
    event.time = static_cast<xcb_timestamp_t>(time);
    event.root = tree->root;
    event.event = focus->focus;
    event.child = XCB_NONE;
    event.state = state;
    event.same_screen = 1;
    // With propagation off (0), the event goes just to clients that selected this mask on the
    // focus window, not up to its ancestors.
    xcb_send_event(connection, 0, focus->focus, press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                   reinterpret_cast<const char*>(&event));
    // No reply is awaited here, so without the flush the key could sit in the output buffer until
    // a later request.
    xcb_flush(connection);
    return true;
}

}  // namespace Pagelet
