/*
 * Supplies Qt's accessibility layer with interfaces for the custom combo box and its drop-down
 * container. Once the factory is installed, Qt asks MakeInterface for an interface by class name.
 * The two interfaces link to each other: the box gives its drop-down as child 0, and the container
 * gives the box as its parent. State is read from the widgets at each call, so a container set
 * later or a switch to editable shows up without any notice.
 */
#include "KBCustomComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QLineEdit>

#include "KBGui/KBCustomComboBox.h"

namespace KBGUI {

namespace {

class ComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(KBCustomComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    // The drop-down is child 0 and the line edit child 1, which exists only while the box is
    // editable; child() and indexOfChild() must keep to the same numbering.
    int childCount() const override { return Box()->isEditable() ? 2 : 1; }

    QAccessibleInterface* child(int index) const override {
        if (index == 0) return QAccessible::queryAccessibleInterface(DropDown());
        if (index == 1 && Box()->isEditable())
            return QAccessible::queryAccessibleInterface(Box()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        // Compares the objects behind the interfaces, so the answer does not depend on which
        // interface instance the caller holds.
        const QObject* object = child != nullptr ? child->object() : nullptr;
        if (object == nullptr) return -1;
        if (object == DropDown()) return 0;
        if (Box()->isEditable() && object == Box()->lineEdit()) return 1;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        QLineEdit* edit = Box()->isEditable() ? Box()->lineEdit() : nullptr;
        // The point comes in screen coordinates and is mapped into the edit before the test. The
        // drop-down is not answered here, even when the point lies on it.
        if (edit != nullptr && edit->rect().contains(edit->mapFromGlobal(QPoint(x, y)))) return child(1);
        return nullptr;
    }

    // As a QComboBox's on this platform: the name is the shown text, which
    // is also the value; the widget's own name where the text is empty.
    QString text(QAccessible::Text t) const override {
        QString text;
        if (t == QAccessible::Name || t == QAccessible::Value)
            text = Box()->isEditable() ? Box()->lineEdit()->text() : Box()->currentText();
        if (t == QAccessible::Accelerator)
            text = QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        return text.isEmpty() ? QAccessibleWidget::text(t) : text;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    QString localizedActionDescription(const QString& action) const override {
        if (action == showMenuAction() || action == pressAction())
            return QComboBox::tr("Open the combo box selection popup");
        return QString();
    }

    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) return;
        // Both actions toggle: a visible drop-down is hidden, otherwise it is shown, through the
        // box's own methods so that a container and a plain list are both handled.
        const QWidget* dropDown = DropDown();
        if (dropDown != nullptr && dropDown->isVisible())
            Box()->hidePopup();
        else
            Box()->showPopup();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    KBCustomComboBox* Box() const { return static_cast<KBCustomComboBox*>(widget()); }
    // The container while the box has one, else the list a QComboBox drops.
    QWidget* DropDown() const {
        if (KBComboBoxPopupContainer* container = Box()->PopupContainer()) return container;
        return Box()->view();
    }
};

// A pop-up window: its parent is its combo box, not the application.
class PopupContainerAccessible : public QAccessibleWidget {
public:
    explicit PopupContainerAccessible(KBComboBoxPopupContainer* container) : QAccessibleWidget(container) {}

    QAccessibleInterface* parent() const override {
        auto* box =
            qobject_cast<KBCustomComboBox*>(static_cast<KBComboBoxPopupContainer*>(widget())->ComboBox());
        // The box counts as parent only while it still uses this container; one that was replaced
        // falls back to the default parent.
        if (box != nullptr && box->PopupContainer() == widget())
            return QAccessible::queryAccessibleInterface(box);
        return QAccessibleWidget::parent();
    }
};

// Qt tries an object's class name and then those of its base classes, so a subclass is matched
// when its base's name comes up. Null means this factory has no interface for that name. Qt takes
// over the returned interface.
QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("KBGUI::KBCustomComboBox"))
        if (auto* box = qobject_cast<KBCustomComboBox*>(object)) return new ComboBoxAccessible(box);
    if (className == QLatin1String("KBGUI::KBComboBoxPopupContainer"))
        if (auto* container = qobject_cast<KBComboBoxPopupContainer*>(object))
            return new PopupContainerAccessible(container);
    return nullptr;
}

}  // namespace

void InstallCustomComboBoxAccessible() {
    // The static's initializer runs once, however many boxes and containers call this, so the
    // factory is not registered again.
    static const bool installed = [] {
        QAccessible::installFactory(&MakeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace KBGUI
