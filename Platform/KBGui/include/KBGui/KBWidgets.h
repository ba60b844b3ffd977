// Skinned widgets: thin subclasses of the Qt widgets whose class names the
// skin style sheets select on.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTimeEdit>
#include <QToolTip>

#include "KBGui_export.h"

namespace KBGUI {

class KBGUI_EXPORT KBPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit KBPushButton(QWidget* parent = nullptr) : QPushButton(parent) {}
    explicit KBPushButton(const QString& text, QWidget* parent = nullptr) : QPushButton(text, parent) {}
    KBPushButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr)
        : QPushButton(icon, text, parent) {}
};

// The secondary button of a button bar (Cancel beside OK).
class KBGUI_EXPORT KBSubPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit KBSubPushButton(QWidget* parent = nullptr) : QPushButton(parent) {}
};

// A checkable push button that takes the user somewhere (a section of a
// dialog) and is checked while he is there: read as the push button it is,
// its press action its click. Qt reads every checkable button as a check
// box, which a reader takes for a setting that Space ticks.
KBGUI_EXPORT void ReadAsPushButton(QPushButton* button);

// The check boxes and radio buttons that the keyboard reaches ring
// themselves while they show its focus (KBFocusRing.h): the style's own mark
// hugs the text, a few pixels for a short one. A check box partly ticked is
// read partly checked.
class KBGUI_EXPORT KBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit KBCheckBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The check state a reader was last told (Qt tells none between checked
    // and partly checked).
    int m_toldState = Qt::Unchecked;
};

class KBGUI_EXPORT KBRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit KBRadioButton(QWidget* parent = nullptr) : QRadioButton(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

class KBGUI_EXPORT KBComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit KBComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
};

class KBGUI_EXPORT KBLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit KBLineEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

    // Marks the edit as holding a refused value and shows the reason beside
    // it for msec milliseconds; false clears the mark.
    void showErrorHint(bool show, const QString& text = QString(), int msec = 3000) {
        setProperty("errorHint", show);
        setToolTip(show ? text : QString());
        if (show && isVisible())
            QToolTip::showText(mapToGlobal(rect().bottomLeft()), text, this, rect(), msec);
    }
};

class KBGUI_EXPORT KBSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit KBSpinBox(QWidget* parent = nullptr) : QSpinBox(parent) {}
};

// The date and time fields are one Tab stop each, as every other field: Tab
// leaves the field, Left and Right go from part to part. Qt's own fields
// take Tab for their parts, a move a reader is told nothing of. Entered by
// Shift+Tab as by Tab, a field starts at its first part (Qt's starts at its
// last then), so that a whole date or time typed in fills it from the start.
inline Qt::FocusReason FieldEntryReason(Qt::FocusReason reason) {
    return reason == Qt::BacktabFocusReason ? Qt::TabFocusReason : reason;
}

class KBGUI_EXPORT KBTimeEdit : public QTimeEdit {
    Q_OBJECT
public:
    explicit KBTimeEdit(QWidget* parent = nullptr) : QTimeEdit(parent) {}

protected:
    bool focusNextPrevChild(bool next) override { return QAbstractSpinBox::focusNextPrevChild(next); }
    void focusInEvent(QFocusEvent* event) override {
        QFocusEvent entered(event->type(), FieldEntryReason(event->reason()));
        QTimeEdit::focusInEvent(&entered);
    }
};

class KBGUI_EXPORT KBDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit KBDateEdit(QWidget* parent = nullptr) : QDateEdit(parent) {}

protected:
    bool focusNextPrevChild(bool next) override { return QAbstractSpinBox::focusNextPrevChild(next); }
    void focusInEvent(QFocusEvent* event) override {
        QFocusEvent entered(event->type(), FieldEntryReason(event->reason()));
        QDateEdit::focusInEvent(&entered);
    }
};

class KBGUI_EXPORT KBDateTimeEdit : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit KBDateTimeEdit(QWidget* parent = nullptr) : QDateTimeEdit(parent) {}

protected:
    bool focusNextPrevChild(bool next) override { return QAbstractSpinBox::focusNextPrevChild(next); }
    void focusInEvent(QFocusEvent* event) override {
        QFocusEvent entered(event->type(), FieldEntryReason(event->reason()));
        QDateTimeEdit::focusInEvent(&entered);
    }
};

class KBGUI_EXPORT KBProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit KBProgressBar(QWidget* parent = nullptr) : QProgressBar(parent) {}
};

class KBGUI_EXPORT KBSortFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit KBSortFilterProxyModel(QObject* parent = nullptr) : QSortFilterProxyModel(parent) {}
};

// A splitter whose handle and mid-line the skin style sheets draw.
class KBGUI_EXPORT KBCustomSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit KBCustomSplitter(QWidget* parent = nullptr) : QSplitter(parent) {}
};

}  // namespace KBGUI
