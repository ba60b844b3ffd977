/*
 * Drives a combo box whose popup is a list of check rows and whose closed state is a single
 * summary line. Opening the popup swaps that line for four rows built from m_nLogTypeMask, each
 * click updates the mask, and closing swaps the rows for a summary again and passes the choice to
 * the linked description box. Both states share one QListWidget, which serves as model and view,
 * so each switch starts by clearing it.
 */
#include "QLogSearchCtrl/QLogTypeComboBox.h"

#include <QListWidget>

#include "QLogSearchCtrl/QDecrInfoComboBox.h"
#include "QLogSearchCtrl/QTypeLabel.h"

namespace {
// The three type bits together: 1 | 2 | 4.
constexpr int kAllTypes = 7;
}  // namespace

QLogTypeComboBox::QLogTypeComboBox(QDecrInfoComboBox* decrInfoComboBox, QWidget* parent)
    : QSkinCombox(parent), m_pDecrInfoComboBox(decrInfoComboBox) {
    // Must come before addItem, since AddView replaces the model and the line has to land in the
    // new one.
    AddView();
    addItem(QStringLiteral("all logType"));
}

QLogTypeComboBox::~QLogTypeComboBox() = default;

void QLogTypeComboBox::AddView() {
    m_pListWidget = new QListWidget(this);
    // The model goes in before the view: a QListWidget works only with its own model, so the combo
    // has to adopt that one first.
    setModel(m_pListWidget->model());
    setView(m_pListWidget);
}

void QLogTypeComboBox::InitView(int mask) {
    const struct {
        QString text;
        int value;
    } rows[] = {{tr("All LogType"), kAllTypes},
                {tr("System Log"), 1},
                {tr("Operate Log") + QString(100, QLatin1Char(' ')), 2},
                {tr("Alarm Log"), 4}};
    for (const auto& row : rows) {
        // A row is checked when its whole value is in the mask. With mask 3 the rows 1 and 2 are
        // checked, but "All" is not, because 3 & 7 is 3 and not 7.
        const bool checked = (mask & row.value) == row.value;
        QTypeLabel* label =
            AddTypeRow(m_pListWidget, this, row.text, -1, checked, QVariant(row.value), false);
        connect(label, QOverload<bool>::of(&QTypeLabel::clicked), this, &QLogTypeComboBox::OnChecked);
    }
}

void QLogTypeComboBox::OnChecked(bool bChecked) {
    auto* sender = qobject_cast<QTypeLabel*>(this->sender());
    int value = 0;
    for (int i = 0; i < m_pListWidget->count(); ++i)
        if (TypeRowLabel(m_pListWidget, i) == sender)
            value = m_pListWidget->item(i)->data(Qt::UserRole).toInt();
    if (bChecked)
        m_nLogTypeMask |= value;
    else
        m_nLogTypeMask &= ~value;
    // The box never holds an empty choice: "All" cannot be unchecked directly.
    if (m_nLogTypeMask == 0) {
        // Reached when the last checked row is unchecked: mask 2 loses bit 2, becomes 0 and is set
        // back to 2.
        m_nLogTypeMask = value;
        if (sender != nullptr) sender->SetChecked(true);
    }
    // Keeps the "All" row in step with the others. From mask 7, unchecking Alarm gives 7 & ~4 = 3
    // and clears row 0; checking it again gives 7 and checks each row. SetChecked emits no clicked
    // signal, so this slot is not entered again.
    for (int i = 0; i < m_pListWidget->count(); ++i) {
        QTypeLabel* label = TypeRowLabel(m_pListWidget, i);
        if (label == nullptr) continue;
        if (m_nLogTypeMask == kAllTypes)
            label->SetChecked(true);
        else if (i == 0)
            label->SetChecked(false);
    }
}

void QLogTypeComboBox::OnBeginOper() {
    clear();
    InitView(m_nLogTypeMask);
}

void QLogTypeComboBox::OnFinishOper() {
    QString shown;
    long long decrMask = 0;
    int logType = -1;
    switch (m_nLogTypeMask) {
        case 1:
            shown = QStringLiteral("system log");
            decrMask = QDecrInfoComboBox::kSystemMask;
            logType = 0;
            break;
        case 2:
            shown = QStringLiteral("operate log");
            decrMask = QDecrInfoComboBox::kOperateMask;
            logType = 1;
            break;
        case 4:
            shown = QStringLiteral("alarm log");
            decrMask = QDecrInfoComboBox::kAlarmMask;
            logType = 2;
            break;
        case kAllTypes:
            shown = QStringLiteral("all logType");
            decrMask = QDecrInfoComboBox::kAllTypesMask;
            break;
        default:
            break;
    }
    if (decrMask != 0 && m_pDecrInfoComboBox != nullptr) {
        m_pDecrInfoComboBox->m_llDecrType = decrMask;
        if (logType >= 0) m_pDecrInfoComboBox->m_nLogType = logType;
    }
    clear();
    insertItem(0, shown);
    if (m_pDecrInfoComboBox != nullptr) m_pDecrInfoComboBox->OnSetEditContent();
}

void QLogTypeComboBox::showPopup() {
    OnBeginOper();
    QSkinCombox::showPopup();
}

void QLogTypeComboBox::hidePopup() {
    OnFinishOper();
    QSkinCombox::hidePopup();
}
