// The X keyboard between the program's embedded window and the client's
// window it is embedded in, where Qt has no call: giving the X focus to
// another program's window, and telling who has it. X gives a key to the
// window under the pointer when that window lies inside the focus window, so
// keys typed while the client's window has the focus reach the embedded
// window whenever the pointer is over it: they are the client's, and are
// passed on to it. It also tells where the window lies: inside the client's
// window, and where on the screen. Its own connection to the X server
// (DISPLAY), made when first needed; on another platform than X it does
// nothing.
#pragma once

#include <QPoint>
#include <QString>
#include <QtGlobal>

#include <memory>

class QKeyEvent;
class QWidget;
struct xcb_connection_t;

namespace Pagelet {

class XKeyboard {
public:
    // The top-level window of this program that the client embeds.
    explicit XKeyboard(const QWidget* window);
    ~XKeyboard();
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    // Gives the X focus to the window the window is embedded in, at the X
    // time of the key that gives it (0: now); false, with why, when it is
    // embedded in none or X refused.
    bool GiveToEmbedder(unsigned long time, QString* why);
    // Gives the X focus to the top-level window of the client that embeds
    // the window (the one a window manager manages, with WM_STATE, else the
    // child of the root window): where the keyboard goes back once another
    // window of this program that had it (the page's own window) closes,
    // while the embedder itself is hidden. As the embedder, at the time given.
    bool GiveToClientWindow(unsigned long time, QString* why);
    // Takes the X focus for the window itself, at the X time of the click
    // that gives it, as a window embedded into another's top-level window
    // does (a window manager hands the keyboard between top-level windows
    // only, and leaves the focus inside one to its client).
    bool Take(unsigned long time, QString* why);
    // The client's side: takes the X focus for the window's top-level
    // window (now) when nobody has it (none, the root window, the pointer's
    // root), or a window of the process given has it, which has ended (its
    // windows go as X notices). false where the keyboard is another's, or
    // X refused (with why).
    bool TakeFromNobodyOr(qint64 endedProcess, QString* why);
    // Whether the X focus is on the window of this program given (or inside
    // it).
    bool IsFocusIn(const QWidget* window);
    // Whether the window lies inside another window (the client's) rather
    // than on the root window; false where X cannot tell.
    bool IsEmbedded();
    // The window's upper left corner on the screen, as X has it (Qt takes
    // an embedded window's position for one on the screen); Qt's own idea
    // of it where X cannot tell.
    QPoint OnScreen();
    // Sends the key (a press or release the window was given) on to the
    // window that has the X focus, when that is not the window; false when
    // the key is the window's own (or it cannot be told).
    bool PassOnIfElsewhere(const QKeyEvent& key);
    // From now on, the keys X gives the window while another window has the
    // X focus go on to that window as they come from the X server, before
    // Qt takes them in: a reader's bridge would tell each to a reader as
    // this program's key, and the client's bridge again as the client's.
    // Until this object goes.
    void PassOnKeysAsTheyCome();

private:
    class KeysForOthers;

    // Sends the key event on to the window that has the X focus, when that
    // is neither the window nor nobody; false otherwise.
    bool SendOnIfElsewhere(unsigned char type, unsigned char keycode, unsigned long time,
                           unsigned short state);
    // The connection, or null where there is no X server to talk to.
    xcb_connection_t* Connection();
    // Sets the X focus; false with why when X refused.
    bool SetFocus(unsigned int target, unsigned long time, QString* why);

    const QWidget* m_window;
    xcb_connection_t* m_connection = nullptr;
    bool m_tried = false;
    std::unique_ptr<KeysForOthers> m_keysForOthers;
};

}  // namespace Pagelet
