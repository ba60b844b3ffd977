// A skinned combo box whose drop-down can be any widget: the container is
// shown below the combo box as a pop-up window, kept on the screen as a
// combo box's list is, and closes as pop-ups do, on a click outside it.
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QWidget>

#include "KBGui_export.h"

namespace KBGUI {

class KBCustomComboBox;

// The drop-down of a KBCustomComboBox; its parent is the combo box.
class KBGUI_EXPORT KBComboBoxPopupContainer : public QWidget {
    Q_OBJECT
public:
    explicit KBComboBoxPopupContainer(QWidget* parent = nullptr);
    ~KBComboBoxPopupContainer() override;

    // The combo box the container drops down from (its parent), or null.
    QComboBox* ComboBox() const;

signals:
    void SignalHidden();

protected:
    void hideEvent(QHideEvent* event) override;
};

class KBGUI_EXPORT KBCustomComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit KBCustomComboBox(QWidget* parent = nullptr);
    ~KBCustomComboBox() override;

    // The container replaces the list drop-down; null restores it.
    void SetPopupContainer(KBComboBoxPopupContainer* container);
    KBComboBoxPopupContainer* PopupContainer() const { return m_pContainer; }
    // The tool tip that shows the whole text of a cut-off choice.
    void SetAutoTooltip(const QString& text);

    void showPopup() override;
    void hidePopup() override;

protected:
    // Draws as QComboBox does, the text laid out only as far as its field
    // can show it (a choice of ten thousand channels reads as one long text).
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<KBComboBoxPopupContainer> m_pContainer;
};

}  // namespace KBGUI
