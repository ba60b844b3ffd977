// The base dialog's window: its own title bar is its only one (the window
// manager adds no frame), it stays over its parent, dragging the title bar
// moves it and dragging its edges resizes it unless its size is fixed,
// offscreen too, where no window manager helps. The message box has the same
// look; Enter answers with its affirmative or acknowledging button, which a
// box asked for with no button offers too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <memory>

#include "KBGui/KBCustomDialog.h"
#include "KBGui/KBDialog.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/Testing.h"
#include "kbqttest/Dialogs.h"

namespace {

using KBGUI::KBDialog;

TEST(KBDialog, IsAFramelessWindowOverItsParentWithTheFlagsItIsGiven) {
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const struct Case {
        const char* name;
        std::function<KBDialog*(QWidget*)> make;
        Qt::WindowType type;
        Qt::WindowFlags hints;
    } cases[] = {
        {"base", [](QWidget* p) { return new KBDialog(p); }, Qt::Dialog, {}},
        {"with buttons", [](QWidget* p) { return new KBGUI::KBCustomDialog(p); }, Qt::Dialog, {}},
        {"a window kept on top",
         [](QWidget* p) { return new KBDialog(p, Qt::Window | Qt::WindowStaysOnTopHint); }, Qt::Window,
         Qt::WindowStaysOnTopHint},
        {"frameless already",
         [](QWidget* p) { return new KBDialog(p, Qt::Dialog | Qt::FramelessWindowHint); },
         Qt::Dialog,
         {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KBDialog> dialog(c.make(&parent));
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << c.name;
        EXPECT_EQ(dialog->windowType(), c.type) << c.name;
        EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint) << c.name;
        EXPECT_EQ(dialog->windowFlags() & c.hints, c.hints) << c.name;
        ASSERT_NE(dialog->windowHandle(), nullptr) << c.name;
        EXPECT_TRUE(dialog->windowHandle()->flags() & Qt::FramelessWindowHint) << c.name;
        // The platform's frame, which offscreen fakes for framed windows too.
        EXPECT_EQ(dialog->frameGeometry(), dialog->geometry()) << c.name;
        EXPECT_EQ(dialog->windowHandle()->transientParent(), parent.windowHandle()) << c.name;
    }
}

// Presses the left button at point of widget (a widget of window), drags by
// delta and lets go where the pointer then is.
void Drag(QWidget& window, QWidget& widget, QPoint point, QPoint delta) {
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    const QPoint at = widget.mapTo(&window, point);
    const QPoint globalEnd = window.mapToGlobal(at) + delta;
    QTest::mousePress(handle, Qt::LeftButton, {}, at);
    QTest::mouseMove(handle, at + delta);
    // On the window, the pointer is back where it was pressed if the window
    // followed it (a release elsewhere would bring a move of its own).
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(globalEnd));
}

// A subclass's close (a panel that slides out, a dialog that reports its
// outcome) is what Escape does too, from the dialog or a field inside it.
class ClosingItsOwnWay : public KBDialog {
public:
    int closes = 0;
    void OnCloseBtmClicked() override { ++closes; }
};

TEST(KBDialog, EscapeTakesTheCloseButtonsPath) {
    ClosingItsOwnWay dialog;
    auto* field = new QLineEdit(dialog.GetCentralWidget());
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(dialog.closes, 2);
    EXPECT_TRUE(dialog.isVisible()) << "not rejected behind the subclass's back";
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(field->text(), "a");
    EXPECT_EQ(dialog.closes, 2);

    KBDialog plain;
    plain.show();
    QTest::keyClick(&plain, Qt::Key_Escape);
    EXPECT_FALSE(plain.isVisible());
    EXPECT_EQ(plain.result(), QDialog::Rejected);
}

TEST(KBDialog, DraggingTheTitleBarMovesTheWindow) {
    const QPoint delta(40, 30);
    const struct Case {
        const char* name;
        bool hideTitle;
        bool embedded;
        std::function<QWidget*(KBDialog&)> pressed;
        std::function<QPoint(QWidget&)> point;
        bool moves;
    } cases[] = {
        {"on the title", false, false, [](KBDialog& d) { return d.findChild<QLabel*>("KBDialogTitle"); },
         [](QWidget& w) { return w.rect().center(); }, true},
        {"beside the title", false, false,
         [](KBDialog& d) { return d.findChild<QWidget*>("KBDialogTitleBar"); },
         [](QWidget& w) { return QPoint(3, w.height() / 2); }, true},
        {"on the ground, title hidden", true, false, [](KBDialog& d) { return d.GetCentralWidget(); },
         [](QWidget& w) { return w.rect().center(); }, true},
        {"on the ground, title shown", false, false, [](KBDialog& d) { return d.GetCentralWidget(); },
         [](QWidget& w) { return w.rect().center(); }, false},
        {"inside another window", false, true,
         [](KBDialog& d) { return d.findChild<QLabel*>("KBDialogTitle"); },
         [](QWidget& w) { return w.rect().center(); }, false},
    };
    for (const Case& c : cases) {
        QWidget host;
        auto* dialog = new KBDialog(&host);
        dialog->SetTitle("Title");
        dialog->SetTitleHide(c.hideTitle);
        QWidget* window = dialog;
        if (c.embedded) {
            dialog->setParent(&host, Qt::Widget);
            dialog->setGeometry(10, 10, 300, 200);
            window = &host;
        }
        window->setGeometry(100, 100, 400, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << c.name;
        const QPoint before = dialog->pos();
        const QPoint hostBefore = host.pos();
        QWidget* pressed = c.pressed(*dialog);
        ASSERT_TRUE(pressed && pressed->isVisible()) << c.name;
        Drag(*window, *pressed, c.point(*pressed), delta);
        EXPECT_EQ(dialog->pos(), c.moves ? before + delta : before) << c.name;
        EXPECT_TRUE(dialog->isVisible()) << c.name;
        EXPECT_EQ(host.pos(), hostBefore) << c.name;
    }
}

// Where a drag starts on the window, by the dialog's size.
struct Grip {
    const char* name;
    std::function<QPoint(QSize)> point;
    Qt::Edges edges;
    QPoint delta;
    // On the title bar, which moves a window that it does not resize.
    bool onTitle = false;
};

const Grip kGrips[] = {
    {"right edge",
     [](QSize s) { return QPoint(s.width() - 1, s.height() / 2); },
     Qt::RightEdge,
     {40, 30},
     false},
    {"left edge", [](QSize s) { return QPoint(1, s.height() / 2); }, Qt::LeftEdge, {30, 20}, false},
    {"top edge, on the title bar",
     [](QSize s) { return QPoint(s.width() / 2, 2); },
     Qt::TopEdge,
     {-20, -30},
     true},
    {"bottom-right corner",
     [](QSize s) { return QPoint(s.width() - 2, s.height() - 8); },
     Qt::BottomEdge | Qt::RightEdge,
     {40, 30},
     false},
    {"top-left corner", [](QSize) { return QPoint(8, 1); }, Qt::TopEdge | Qt::LeftEdge, {-40, -30}, true},
};

// The geometry that a drag of the grip by delta gives where only the edges
// movable may move.
QRect Resized(QRect r, const Grip& grip, Qt::Edges movable) {
    const Qt::Edges edges = grip.edges & movable;
    if (!edges && grip.onTitle) return r.translated(grip.delta);
    if (edges & Qt::LeftEdge) r.setLeft(r.left() + grip.delta.x());
    if (edges & Qt::RightEdge) r.setRight(r.right() + grip.delta.x());
    if (edges & Qt::TopEdge) r.setTop(r.top() + grip.delta.y());
    if (edges & Qt::BottomEdge) r.setBottom(r.bottom() + grip.delta.y());
    return r;
}

constexpr Qt::Edges kAcross = Qt::LeftEdge | Qt::RightEdge;
constexpr Qt::Edges kUpDown = Qt::TopEdge | Qt::BottomEdge;

// A dialog whose form (laid out round a part of 200 x 120) has the size
// policies given and may grow to 600 x 400.
KBDialog* WithFormPolicy(QSizePolicy::Policy across, QSizePolicy::Policy upDown, bool buttons = false) {
    KBDialog* dialog = buttons ? new KBGUI::KBCustomDialog : new KBDialog;
    QWidget* form = buttons ? static_cast<KBGUI::KBCustomDialog*>(dialog)->GetCentralWidget()
                            : dialog->GetCentralWidget();
    auto* layout = new QVBoxLayout(form);
    auto* part = new QWidget(form);
    part->setMinimumSize(200, 120);
    layout->addWidget(part);
    form->setSizePolicy(across, upDown);
    form->setMaximumSize(600, 400);
    return dialog;
}

TEST(KBDialog, DraggingAnEdgeResizesTheWindowInTheDirectionsItsSizeIsFree) {
    const struct Case {
        const char* name;
        std::function<KBDialog*()> make;
        Qt::Edges movable;
    } cases[] = {
        {"free", [] { return new KBDialog; }, kAcross | kUpDown},
        {"with buttons, free", [] { return new KBGUI::KBCustomDialog; }, kAcross | kUpDown},
        {"fixed by its caller",
         [] {
             auto* d = new KBDialog;
             d->setFixedSize(300, 200);
             return d;
         },
         {}},
        {"fixed by its form",
         [] {
             auto* d = new KBDialog;
             d->GetCentralWidget()->setMinimumSize(298, 170);
             d->GetCentralWidget()->setMaximumSize(298, 170);
             return d;
         },
         {}},
        {"with buttons, fixed by its form",
         [] {
             auto* d = new KBGUI::KBCustomDialog;
             d->GetCentralWidget()->setFixedSize(298, 130);
             return d;
         },
         {}},
        {"width fixed by its form",
         [] {
             auto* d = new KBDialog;
             d->GetCentralWidget()->setFixedWidth(298);
             return d;
         },
         kUpDown},
        {"fixed by its layout",
         [] {
             auto* d = new KBDialog;
             d->GetCentralWidget()->setMinimumSize(280, 160);
             d->layout()->setSizeConstraint(QLayout::SetFixedSize);
             return d;
         },
         {}},
        // A form whose size policy is Fixed, with a greatest size beyond its
        // hint, as a Designer form may have.
        {"fixed by its form's size policy",
         [] { return WithFormPolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); },
         {}},
        {"width fixed by its form's size policy",
         [] { return WithFormPolicy(QSizePolicy::Fixed, QSizePolicy::Preferred); }, kUpDown},
        {"height fixed by its form's size policy, with buttons",
         [] { return WithFormPolicy(QSizePolicy::Preferred, QSizePolicy::Fixed, true); }, kAcross},
    };
    for (const Case& c : cases) {
        for (const Grip& grip : kGrips) {
            const std::string name = std::string(c.name) + ", " + grip.name;
            std::unique_ptr<KBDialog> dialog(c.make());
            dialog->SetTitle("Title");
            dialog->setGeometry(200, 200, 300, 200);
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << name;
            QWindow* handle = dialog->windowHandle();
            const QRect before = dialog->geometry();
            const QPoint at = grip.point(before.size());
            const Qt::Edges edges = grip.edges & c.movable;
            QTest::mouseMove(handle, at);
            EXPECT_EQ(handle->cursor().shape() != Qt::ArrowCursor, bool(edges)) << name;
            Drag(*dialog, *dialog, at, grip.delta);
            EXPECT_EQ(dialog->geometry(), Resized(before, grip, c.movable)) << name;
        }
    }
}

// A form that caps the size caps the resize; the least size holds the other way.
TEST(KBDialog, AResizeStopsAtTheDialogsLeastAndGreatestSize) {
    KBDialog dialog;
    dialog.GetCentralWidget()->setMaximumSize(360, 240);
    dialog.GetCentralWidget()->setMinimumSize(200, 120);
    dialog.setGeometry(200, 200, 300, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QPoint corner(dialog.width() - 2, dialog.height() - 2);
    Drag(dialog, dialog, corner, {400, 400});
    EXPECT_EQ(dialog.GetCentralWidget()->size(), QSize(360, 240));
    EXPECT_EQ(dialog.pos(), QPoint(200, 200));
    Drag(dialog, dialog, QPoint(dialog.width() - 2, dialog.height() - 2), {-400, -400});
    EXPECT_EQ(dialog.GetCentralWidget()->size(), QSize(200, 120));
    const QRect least = dialog.geometry();
    Drag(dialog, dialog, QPoint(1, 1), {400, 400});
    EXPECT_EQ(dialog.geometry(), least) << "the far corner stays where it is";
}

// Drags the grip at point of the window by delta in steps equal moves of the
// pointer, checking after each that the window has the geometry expected for
// the part of the drag made so far; lets go at the end.
void DragInSteps(QWidget& window, QPoint point, QPoint delta, int steps,
                 const std::function<QRect(QPoint)>& expected, const std::string& name) {
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr) << name;
    const QPoint pressed = window.mapToGlobal(point);
    QTest::mousePress(handle, Qt::LeftButton, {}, point);
    for (int step = 1; step <= steps; ++step) {
        const QPoint done = delta * step / steps;
        QTest::mouseMove(handle, handle->mapFromGlobal(pressed + done));
        EXPECT_EQ(window.geometry(), expected(done)) << name << ", step " << step << " of " << steps;
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(pressed + delta));
    EXPECT_EQ(window.geometry(), expected(delta)) << name << ", let go";
}

// The rectangle with the edges given moved by delta, each kept within area.
QRect MovedWithin(QRect r, Qt::Edges edges, QPoint delta, const QRect& area) {
    if (edges & Qt::LeftEdge) r.setLeft(qMax(area.left(), r.left() + delta.x()));
    if (edges & Qt::RightEdge) r.setRight(qMin(area.right(), r.right() + delta.x()));
    if (edges & Qt::TopEdge) r.setTop(qMax(area.top(), r.top() + delta.y()));
    if (edges & Qt::BottomEdge) r.setBottom(qMin(area.bottom(), r.bottom() + delta.y()));
    return r;
}

// A dialog with buttons whose form holds a list, which takes whatever room
// the dialog is given.
KBDialog* WithList() {
    auto* dialog = new KBGUI::KBCustomDialog;
    auto* layout = new QVBoxLayout(dialog->GetCentralWidget());
    auto* list = new QListWidget(dialog->GetCentralWidget());
    list->setObjectName("list");
    list->setMinimumSize(120, 60);
    layout->addWidget(list);
    return dialog;
}

// A grabbed edge moves exactly as far as the pointer, at every move of a
// drag: a drag in ten steps ends where one jump ends. It stops at the edge of
// the screen's free area; a form of fixed fields keeps its size however far
// the pointer goes, and a list takes all the room the dialog gains.
TEST(KBDialog, AnEdgeFollowsThePointerInOneJumpOrInStepsAndStaysOnTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(300, 220);
    const struct Kind {
        const char* name;
        std::function<KBDialog*()> make;
        bool fixed;
    } kinds[] = {
        {"free", [] { return new KBDialog; }, false},
        {"with a list", WithList, false},
        {"a form of fixed fields",
         [] { return WithFormPolicy(QSizePolicy::Fixed, QSizePolicy::Fixed, true); }, true},
    };
    const struct Place {
        const char* name;
        QPoint topLeft;
    } places[] = {
        {"mid-screen", area.topLeft() + QPoint(150, 120)},
        {"near the bottom-right corner",
         area.bottomRight() - QPoint(size.width() + 60, size.height() + 30) + QPoint(1, 1)},
        {"near the top-left corner", area.topLeft() + QPoint(40, 20)},
    };
    const struct Pull {
        const char* name;
        std::function<QPoint(QSize)> point;
        Qt::Edges edges;
        QPoint delta;
    } pulls[] = {
        {"bottom-right corner out",
         [](QSize s) { return QPoint(s.width() - 2, s.height() - 2); },
         Qt::BottomEdge | Qt::RightEdge,
         {200, 80}},
        {"bottom-right corner in",
         [](QSize s) { return QPoint(s.width() - 2, s.height() - 2); },
         Qt::BottomEdge | Qt::RightEdge,
         {-70, -50}},
        {"right edge out",
         [](QSize s) { return QPoint(s.width() - 1, s.height() / 2); },
         Qt::RightEdge,
         {130, 9}},
        {"left edge out", [](QSize s) { return QPoint(1, s.height() / 2); }, Qt::LeftEdge, {-90, -7}},
        // Beside the title bar, which would move a dialog that keeps its size.
        {"top-left corner out", [](QSize) { return QPoint(0, 8); }, Qt::TopEdge | Qt::LeftEdge, {-70, -45}},
    };
    for (const Kind& kind : kinds) {
        for (const Place& place : places) {
            for (const Pull& pull : pulls) {
                for (const int steps : {1, 10}) {
                    const std::string name = std::string(kind.name) + ", " + place.name + ", " + pull.name +
                                             (steps == 1 ? ", one jump" : ", ten steps");
                    std::unique_ptr<KBDialog> dialog(kind.make());
                    dialog->SetTitle("Title");
                    dialog->setGeometry(QRect(place.topLeft, size));
                    dialog->show();
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << name;
                    const QRect before = dialog->geometry();
                    if (!kind.fixed) {
                        ASSERT_EQ(before.size(), size) << name;
                    }
                    auto* list = dialog->findChild<QListWidget*>("list");
                    const QSize listBefore = list ? list->size() : QSize();
                    const Qt::Edges edges = kind.fixed ? Qt::Edges() : pull.edges;
                    DragInSteps(
                        *dialog, pull.point(before.size()), pull.delta, steps,
                        [&](QPoint done) { return MovedWithin(before, edges, done, area); }, name);
                    EXPECT_TRUE(area.contains(dialog->geometry())) << name;
                    if (list) {
                        EXPECT_EQ(list->size(), listBefore + (dialog->size() - before.size())) << name;
                    }
                }
            }
        }
    }
}

// What a shown box offers and how it answers, with the action done on it
// once it is up.
struct ShownBox {
    QString title;
    QStringList captions;
    bool frameless = false;
    bool edged = false;
    bool movesByItsTitle = false;
    bool fixedSize = false;
    int answer = -1;
};

ShownBox ShowBox(int buttons, int defaultButton, const std::function<void(KBDialog&)>& act) {
    ShownBox shown;
    KBGUI::Testing::SetHeadless(false);
    const kbqttest::ArmedWait shownBox = kbqttest::WhenShown(
        [] { return qobject_cast<KBDialog*>(QApplication::activeModalWidget()); },
        [&](KBDialog* box) {
            shown.title = box->findChild<QLabel*>("KBDialogTitle")->text();
            for (QPushButton* b : box->findChildren<QPushButton*>(QRegularExpression("^btnAnswer")))
                shown.captions << b->text();
            shown.frameless = box->windowFlags() & Qt::FramelessWindowHint;
            shown.edged = box->grab().toImage().pixelColor(0, box->height() / 2) == box->EdgeColor();
            QWidget* titleBar = box->findChild<QWidget*>("KBDialogTitleBar");
            const QPoint place = box->pos();
            Drag(*box, *titleBar, QPoint(3, titleBar->height() / 2), {30, 20});
            shown.movesByItsTitle = box->pos() == place + QPoint(30, 20);
            // Dragging its corner leaves it as it is.
            const QSize size = box->size();
            Drag(*box, *box, QPoint(size.width() - 2, size.height() - 2), {60, 40});
            shown.fixedSize = box->size() == size && box->minimumSize() == box->maximumSize();
            act(*box);
            // A box that did not go gets no answer from the test.
            if (box->isVisible()) box->done(0);
        });
    shown.answer = KBGUI::KBMessageBox::ShowInformation(nullptr, "Prompt", "Restart the client now?", buttons,
                                                        defaultButton);
    KBGUI::Testing::SetHeadless(true);
    shownBox.End();
    return shown;
}

void Press(KBDialog& box, const char* button) {
    auto* pressed = box.findChild<QPushButton*>(button);
    if (!pressed) {
        ADD_FAILURE() << "no button " << button;
        return;
    }
    pressed->click();
}

// A key pressed where the box's keys go: its focused control, else the box.
void Key(KBDialog& box, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = box.focusWidget();
    QTest::keyClick(focused ? focused : &box, key, modifiers);
}

TEST(KBMessageBox, HasTheDialogsTitleBarAndEdgeAndEscapeAnswersAsItsNegativeButton) {
    const auto escape = [](KBDialog& box) { Key(box, Qt::Key_Escape); };
    const auto enter = [](KBDialog& box) { Key(box, Qt::Key_Return); };
    const auto keypadEnter = [](KBDialog& box) { Key(box, Qt::Key_Enter, Qt::KeypadModifier); };
    const auto closeButton = [](KBDialog& box) { Press(box, "btnClose"); };
    const struct Case {
        const char* name;
        int buttons;
        std::function<void(KBDialog&)> act;
        int answer;
        QStringList captions;   // sorted
        int defaultButton = 0;  // the caller's choice
    } cases[] = {
        {"question, affirmative", 9216, [](KBDialog& b) { Press(b, "btnAnswer1024"); }, 1024, {"No", "Yes"}},
        {"question, negative", 9216, [](KBDialog& b) { Press(b, "btnAnswer8192"); }, 8192, {"No", "Yes"}},
        {"question, Escape", 9216, escape, 8192, {"No", "Yes"}},
        {"question, close button", 9216, closeButton, 8192, {"No", "Yes"}},
        {"OK and no, Escape", 1024 | 65536, escape, 65536, {"No", "OK"}},
        {"Qt's yes and no, yes",
         16384 | 65536,
         [](KBDialog& b) { Press(b, "btnAnswer16384"); },
         16384,
         {"No", "Yes"}},
        {"Qt's yes and no, Escape", 16384 | 65536, escape, 65536, {"No", "Yes"}},
        {"close, Escape", 1024 | 2097152, escape, 2097152, {"Close", "OK"}},
        {"one button, Escape", 16384, escape, 0, {"OK"}},
        {"one button, pressed", 16384, [](KBDialog& b) { Press(b, "btnAnswer16384"); }, 16384, {"OK"}},
        {"one button, Enter", 16384, enter, 16384, {"OK"}},
        {"question, Enter", 9216, enter, 1024, {"No", "Yes"}},
        // A question whose Yes does harm: Enter, as Escape, answers No.
        {"question, No chosen, Enter", 9216, enter, 8192, {"No", "Yes"}, 8192},
        {"question, No chosen, keypad Enter", 9216, keypadEnter, 8192, {"No", "Yes"}, 8192},
        {"question, No chosen, Escape", 9216, escape, 8192, {"No", "Yes"}, 8192},
        {"question, No chosen, Yes pressed",
         9216,
         [](KBDialog& b) { Press(b, "btnAnswer1024"); },
         1024,
         {"No", "Yes"},
         8192},
        // A chosen button the box does not show leaves Enter as it is.
        {"question, Close chosen, Enter", 9216, enter, 1024, {"No", "Yes"}, 2097152},
        // Asked for with no button, the box still offers its acknowledging one.
        {"no buttons, pressed", 0, [](KBDialog& b) { Press(b, "btnAnswer16384"); }, 16384, {"OK"}},
        {"no buttons, Enter", 0, enter, 16384, {"OK"}},
        {"no buttons, keypad Enter", 0, keypadEnter, 16384, {"OK"}},
        {"no buttons, Escape", 0, escape, 0, {"OK"}},
        {"no buttons, close button", 0, closeButton, 0, {"OK"}},
    };
    for (const Case& c : cases) {
        const ShownBox shown = ShowBox(c.buttons, c.defaultButton, c.act);
        EXPECT_EQ(shown.answer, c.answer) << c.name;
        EXPECT_EQ(shown.title, "Prompt") << c.name;
        EXPECT_TRUE(shown.frameless) << c.name;
        EXPECT_TRUE(shown.edged) << c.name;
        EXPECT_TRUE(shown.movesByItsTitle) << c.name;
        EXPECT_TRUE(shown.fixedSize) << c.name;
        QStringList captions = shown.captions;
        captions.sort();
        EXPECT_EQ(captions, c.captions) << c.name;
    }
    EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
}

}  // namespace
