// The skinned combo box draws its choice as a plain combo box does, however
// long the text (a filter of thousands of channels names them all), and a
// screen reader reads it as a combo box, its drop-down included.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QScreen>
#include <QStringList>
#include <QVBoxLayout>

#include "KBGui/KBCustomComboBox.h"

namespace {

QImage Drawn(QComboBox& box, const QString& text) {
    box.resize(180, 26);
    box.clear();
    box.insertItem(0, text);
    QImage image(box.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    box.render(&image);
    return image;
}

}  // namespace

TEST(KBCustomComboBox, DrawsAChoiceAsAComboBoxDoesHoweverLong) {
    QStringList names;
    for (int i = 0; i < 3000; ++i) names << QStringLiteral("North Lobby %1:Camera %2").arg(i).arg(i % 16 + 1);
    const QString cases[] = {QString(), QStringLiteral("Recorder-1:Camera 1"), names.join(QLatin1Char(',')),
                             QString(400, QChar(0x0301)) + names.join(QLatin1Char(','))};
    for (const QString& text : cases) {
        QComboBox plain;
        KBGUI::KBCustomComboBox skinned;
        EXPECT_EQ(Drawn(skinned, text), Drawn(plain, text)) << text.left(40).toStdString();
    }
}

namespace {

// The interface among the descendants of another (itself included) whose
// object is the one asked for; null when none is.
QAccessibleInterface* Reach(QAccessibleInterface* from, const QObject* object) {
    if (from == nullptr) return nullptr;
    if (from->object() == object) return from;
    for (int i = 0; i < from->childCount(); ++i)
        if (QAccessibleInterface* found = Reach(from->child(i), object)) return found;
    return nullptr;
}

}  // namespace

// A screen reader reaches a drop-down container's content through the combo
// box, as it reaches a QComboBox's list, though the container is a pop-up
// window that the application does not list; the box reads as a combo box
// reads, and its action opens and closes the drop-down.
TEST(KBCustomComboBox, AScreenReaderReachesTheDropDownThroughTheBox) {
    QWidget window;
    auto* box = new KBGUI::KBCustomComboBox(&window);
    QComboBox plain(&window);
    for (QComboBox* b : {static_cast<QComboBox*>(box), &plain}) b->addItem(QStringLiteral("Device"));
    window.show();
    QAccessibleInterface* boxFace = QAccessible::queryAccessibleInterface(box);
    QAccessibleInterface* plainFace = QAccessible::queryAccessibleInterface(&plain);
    ASSERT_NE(boxFace, nullptr);
    // Without a container the box is a QComboBox, its list included.
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Accelerator})
        EXPECT_EQ(boxFace->text(t), plainFace->text(t)) << t;
    EXPECT_EQ(boxFace->role(), QAccessible::ComboBox);
    ASSERT_EQ(boxFace->childCount(), 1);
    EXPECT_EQ(boxFace->child(0)->object(), box->view());

    auto* container = new KBGUI::KBComboBoxPopupContainer(box);
    auto* list = new QListWidget(container);
    list->addItems({QStringLiteral("Recorder-1"), QStringLiteral("Camera 1")});
    box->SetPopupContainer(container);
    ASSERT_EQ(boxFace->childCount(), 1);
    QAccessibleInterface* dropDown = boxFace->child(0);
    ASSERT_NE(dropDown, nullptr);
    EXPECT_EQ(dropDown->object(), container);
    EXPECT_EQ(boxFace->indexOfChild(dropDown), 0);
    EXPECT_EQ(dropDown->parent(), boxFace);
    EXPECT_EQ(boxFace->text(QAccessible::Name), QStringLiteral("Device"));
    EXPECT_EQ(boxFace->text(QAccessible::Value), QStringLiteral("Device"));
    QAccessibleInterface* listFace = Reach(boxFace, list);
    ASSERT_NE(listFace, nullptr);
    EXPECT_EQ(listFace->role(), QAccessible::List);
    ASSERT_GE(listFace->childCount(), 2);
    EXPECT_EQ(listFace->child(0)->text(QAccessible::Name), QStringLiteral("Recorder-1"));
    // Up from the content the reader meets the box again.
    QAccessibleInterface* up = listFace;
    while (up != nullptr && up != boxFace) up = up->parent();
    EXPECT_EQ(up, boxFace);

    QAccessibleActionInterface* actions = boxFace->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), plainFace->actionInterface()->actionNames());
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(container->isVisible());
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_FALSE(container->isVisible());

    box->SetPopupContainer(nullptr);
    EXPECT_EQ(boxFace->child(0)->object(), box->view());
}

// The drop-down is placed as a combo box's list is: from the box's last row
// of pixels down, its left edge on the box's (its right edge right to
// left); up from the box's first row when the screen has more room there,
// else down, moved in from the screen's bottom; moved in from the screen's
// edges. A drop-down never given a size is placed at the size its first
// showing gives it.
TEST(KBCustomComboBox, TheDropDownStaysOnTheScreen) {
    QWidget probe;
    const QRect room = probe.screen()->availableGeometry();
    const QSize drop(300, 200);
    const QSize tall(300, room.height() - 50);
    const QSize boxSize(120, 26);
    const struct {
        const char* name;
        QPoint box;  // from the room's top left; negative: from its right or bottom
        Qt::LayoutDirection direction;
        QSize size;
        bool sized;       // given its size; else only its content's hint decides it
        QPoint expected;  // as box
    } cases[] = {
        {"room below", {100, 100}, Qt::LeftToRight, drop, true, {100, 125}},
        {"right to left", {400, 100}, Qt::RightToLeft, drop, true, {400 + 120 - 300, 125}},
        {"at the right edge", {-130, 100}, Qt::LeftToRight, drop, true, {-300, 125}},
        {"at the left edge, right to left", {10, 100}, Qt::RightToLeft, drop, true, {0, 125}},
        {"at the bottom", {100, -40}, Qt::LeftToRight, drop, true, {100, -40 + 1 - 200}},
        {"too tall either way, less room above", {100, 60}, Qt::LeftToRight, tall, true, {100, 50}},
        {"never sized, right to left", {400, 100}, Qt::RightToLeft, drop, false, {400 + 120 - 300, 125}},
        {"never sized, at the bottom", {100, -40}, Qt::LeftToRight, drop, false, {100, -40 + 1 - 200}},
    };
    auto place = [&](QPoint p) {
        return QPoint(p.x() >= 0 ? room.left() + p.x() : room.right() + 1 + p.x(),
                      p.y() >= 0 ? room.top() + p.y() : room.bottom() + 1 + p.y());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KBGUI::KBCustomComboBox box;
        box.setLayoutDirection(c.direction);
        box.setWindowFlags(Qt::FramelessWindowHint);
        box.setFixedSize(boxSize);
        box.move(place(c.box));
        auto* container = new KBGUI::KBComboBoxPopupContainer(&box);
        if (c.sized) {
            container->setFixedSize(c.size);
        } else {
            auto* layout = new QVBoxLayout(container);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* content = new QWidget;
            content->setFixedSize(c.size);
            layout->addWidget(content);
        }
        box.SetPopupContainer(container);
        box.show();
        box.showPopup();
        EXPECT_EQ(container->geometry(), QRect(place(c.expected), c.size));
        EXPECT_TRUE(room.contains(container->geometry()));
        box.hidePopup();
    }
}
