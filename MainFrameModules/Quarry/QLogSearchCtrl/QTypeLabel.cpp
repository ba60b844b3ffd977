/*
 * Provides the check rows used inside combo popups, with helpers that put them into a list and
 * find them again. A click on the check box and a press elsewhere on the row both end in Report,
 * which picks one of two clicked signals by the item number. AddTypeRow pairs each row widget with
 * a list item that holds the row's value, and TypeRowLabel goes from a row index back to the
 * widget.
 */
#include "QLogSearchCtrl/QTypeLabel.h"

#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>

#include "KBGui/KBWidgets.h"

QTypeLabel::QTypeLabel(const QString& text, QWidget* parent, int itemNum)
    : QWidget(parent),
      m_pCheckBox(new KBGUI::KBCheckBox(this)),
      m_pLabel(new QLabel(this)),
      m_nItemNum(itemNum) {
    setFocusPolicy(Qt::NoFocus);
    m_pCheckBox->setGeometry(CheckBoxGeometry());
    m_pCheckBox->setFocusPolicy(Qt::NoFocus);
    m_pLabel->move(22, 0);
    m_pLabel->setFixedHeight(kRowHeight);
    // Without a parent the width is negative; ShownText raises it to 0.
    SetText(text, (parent != nullptr ? parent->width() : 0) - kTextInset);
    connect(m_pCheckBox, &QCheckBox::clicked, this, &QTypeLabel::OnCheckboxClicked);
}

QTypeLabel::~QTypeLabel() {
    // A deleted child leaves its parent's child list, so QWidget does not delete it again.
    delete m_pCheckBox;
    delete m_pLabel;
}

void QTypeLabel::SetChecked(bool checked) { m_pCheckBox->setChecked(checked); }

bool QTypeLabel::IsChecked() const { return m_pCheckBox->isChecked(); }

void QTypeLabel::SetDown(bool down) { m_pCheckBox->setDown(down); }

void QTypeLabel::SetText(const QString& text, int width) {
    // The label holds the shortened text, which is also what GetLabelName returns; the tooltip
    // keeps the full one.
    m_pLabel->setText(ShownText(text, width));
    m_pLabel->setToolTip(text);
    m_pLabel->adjustSize();
}

QString QTypeLabel::ShownText(const QString& text, int width) const {
    return m_pLabel->fontMetrics().elidedText(text, Qt::ElideRight, qMax(0, width));
}

QString QTypeLabel::GetLabelName() const { return m_pLabel->text(); }

void QTypeLabel::Report(bool checked) {
    // An item number of -1 marks a row that reports its state alone, as the log type box expects.
    if (m_nItemNum == -1)
        emit clicked(checked);
    else
        emit clicked(m_nItemNum, checked);
}

void QTypeLabel::OnCheckboxClicked(bool bChecked) { Report(bChecked); }

void QTypeLabel::mousePressEvent(QMouseEvent* event) {
    // Setting the state in code emits no clicked signal, so the change is reported by hand. A
    // press on the check box itself is handled there and arrives through OnCheckboxClicked
    // instead.
    m_pCheckBox->setChecked(!m_pCheckBox->isChecked());
    Report(m_pCheckBox->isChecked());
    QWidget::mousePressEvent(event);
}

QTypeLabel* AddTypeRow(QListWidget* view, QWidget* box, const QString& text, int itemNum, bool checked,
                       const QVariant& value, bool withToolTip) {
    auto* label = new QTypeLabel(text, box, itemNum);
    label->SetChecked(checked);
    auto* item = new QListWidgetItem(view);
    // Enabled but not selectable, so a click toggles the row without selecting it.
    item->setFlags(Qt::ItemIsEnabled);
    item->setSizeHint(QSize(box->width(), QTypeLabel::kRowHeight));
    if (value.isValid()) item->setData(Qt::UserRole, value);
    if (withToolTip) item->setToolTip(text);
    // The item is already in the list, as its constructor added it. From here the view owns the
    // label, and clearing the list removes both.
    view->setItemWidget(item, label);
    return label;
}

QTypeLabel* TypeRowLabel(QListWidget* view, int row) {
    QListWidgetItem* item = view->item(row);
    // Null for a row out of range or one that holds no QTypeLabel, so callers have to check.
    return item != nullptr ? qobject_cast<QTypeLabel*>(view->itemWidget(item)) : nullptr;
}

void QComBoxLineEdit::mouseReleaseEvent(QMouseEvent* event) {
    // Emitted when the left button is released, before the base class handles the event.
    if (event->button() == Qt::LeftButton) emit sgnMousePress();
    QLineEdit::mouseReleaseEvent(event);
}
