/*
 * Keeps a choice of log descriptions as the 64-bit mask m_llDecrType and turns it into popup rows
 * and an edit text. Opening the popup drops the old rows and builds those of m_nLogType from
 * kRows, ticked from the mask. A click on a row's label goes to OnChecked, which changes the mask,
 * corrects the ticks and has OnSetEditContent write the text. The mask outlives the rows, so the
 * mask and the type have to be set before the popup opens.
 */
#include "QLogSearchCtrl/QDecrInfoComboBox.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QStringList>

#include "Groundwork/StyledListWidget.h"
#include "QLogSearchCtrl/DecrInfoTexts.h"
#include "QLogSearchCtrl/QTypeLabel.h"

namespace {

// The rows of each log type, in popup order, after the "All" row: the
// description code the row is named after, or (alarm rows) a name of its own.
struct DecrRow {
    int logType;
    // Shift count into the mask. It has to lie inside FullMask of the row's type, or the row's
    // tick would not count towards "All".
    int bit;
    // Not read in rows that have a text; those hold 0 here.
    int textCode;
    const char* text;
};

// The code is bit + 1 except in the row {0, 38, 44}, so it cannot be derived from the bit. A new
// system row also needs its bit in kSystemMask and a name line in OnSetEditContent, which lists
// that type's names by hand.
const DecrRow kRows[] = {
    {0, 0, 1, nullptr},
    {0, 1, 2, nullptr},
    {0, 38, 44, nullptr},
    {1, 2, 3, nullptr},
    {1, 3, 4, nullptr},
    {1, 4, 5, nullptr},
    {1, 5, 6, nullptr},
    {1, 6, 7, nullptr},
    {1, 7, 8, nullptr},
    {1, 8, 9, nullptr},
    {1, 9, 10, nullptr},
    {1, 10, 11, nullptr},
    {1, 11, 12, nullptr},
    {1, 12, 13, nullptr},
    {1, 13, 14, nullptr},
    {1, 14, 15, nullptr},
    {1, 15, 16, nullptr},
    {1, 16, 17, nullptr},
    {1, 17, 18, nullptr},
    {1, 18, 19, nullptr},
    {1, 19, 20, nullptr},
    {1, 20, 21, nullptr},
    {1, 21, 22, nullptr},
    {1, 22, 23, nullptr},
    {1, 23, 24, nullptr},
    {1, 24, 25, nullptr},
    {1, 25, 26, nullptr},
    {2, 26, 0, QT_TRANSLATE_NOOP("QObject", "Channel Event")},
    {2, 27, 0, QT_TRANSLATE_NOOP("QObject", "IVS Alarm")},
    {2, 28, 0, QT_TRANSLATE_NOOP("QObject", "External Alarm")},
    {2, 29, 0, QT_TRANSLATE_NOOP("QObject", "Device Event")},
};

QString RowText(const DecrRow& row) {
    return row.text ? QCoreApplication::translate("QObject", row.text) : DecrInfoTexts::BoxText(row.textCode);
}

// The shift is done on a long long because bits reach 38, past a 32-bit int: Bit(38) is
// 0x4000000000.
long long Bit(int bit) { return 1LL << bit; }

}  // namespace

QDecrInfoComboBox::QDecrInfoComboBox(QWidget* parent) : QSkinCombox(parent) {
    m_pLineEdit = new QComBoxLineEdit(this);
    m_pLineEdit->setReadOnly(true);
    setLineEdit(m_pLineEdit);
    connect(m_pLineEdit, &QComBoxLineEdit::sgnMousePress, this, &QDecrInfoComboBox::OnClickedEdit);
    AddView();
    addItem(tr("All"));
}

QDecrInfoComboBox::~QDecrInfoComboBox() = default;

void QDecrInfoComboBox::AddView() {
    m_pListWidget = new StyledListWidget(this);
    // The box shares the list widget's own model, so clear() and addItem() act on the rows read
    // through m_pListWidget. Qt requires this model to be set before a convenience view such as
    // QListWidget is passed to setView.
    setModel(m_pListWidget->model());
    setView(m_pListWidget);
}

long long QDecrInfoComboBox::FullMask(int logType) {
    switch (logType) {
        case 0:
            return kSystemMask;
        case 1:
            return kOperateMask;
        case 2:
            return kAlarmMask;
        default:
            return 0;
    }
}

void QDecrInfoComboBox::SetDecrTypeState(long long mask) {
    m_llDecrType = mask;
    // A partial mask matches no type and leaves the current one: 0x3 after kOperateMask keeps type
    // 1, so callers switch type by passing a full mask first.
    for (int type = 0; type <= 2; ++type)
        if (mask == FullMask(type)) m_nLogType = type;
}

void QDecrInfoComboBox::InitView(long long mask) {
    const long long full = FullMask(m_nLogType);
    // The "All" row carries the whole full mask as its value, so OnChecked can treat it like any
    // other row. Without the test for 0, an unknown type would show "All" ticked, since (mask & 0)
    // == 0 holds.
    AddTypeRow(m_pListWidget, this, tr("All"), -1, full != 0 && (mask & full) == full,
               full != 0 ? QVariant(full) : QVariant(), false);
    connect(TypeRowLabel(m_pListWidget, 0), QOverload<bool>::of(&QTypeLabel::clicked), this,
            &QDecrInfoComboBox::OnChecked);
    for (const DecrRow& row : kRows) {
        if (row.logType != m_nLogType) continue;
        const QString text = RowText(row);
        QTypeLabel* label = AddTypeRow(m_pListWidget, this, text, -1, (mask & Bit(row.bit)) != 0,
                                       QVariant(Bit(row.bit)), true);
        connect(label, QOverload<bool>::of(&QTypeLabel::clicked), this, &QDecrInfoComboBox::OnChecked);
    }
    setCurrentIndex(-1);
}

void QDecrInfoComboBox::OnChecked(bool bChecked) {
    for (int i = 0; i < m_pListWidget->count(); ++i) {
        if (TypeRowLabel(m_pListWidget, i) != sender()) continue;
        // One bit for a description row, all bits of the type for "All", so the same OR and
        // AND-NOT serve both.
        const long long value = m_pListWidget->item(i)->data(Qt::UserRole).toLongLong();
        if (bChecked)
            m_llDecrType |= value;
        else
            m_llDecrType &= ~value;
        break;
    }
    const long long full = FullMask(m_nLogType);
    const bool all = full != 0 && (m_llDecrType & full) == full;
    // In between full and empty only row 0 is unticked and the others keep their ticks. Example
    // for type 0: unticking bit 38 turns 0x4000000003 into 0x3, which clears "All" and leaves the
    // other two rows ticked.
    for (int i = 0; i < m_pListWidget->count(); ++i) {
        QTypeLabel* label = TypeRowLabel(m_pListWidget, i);
        if (label == nullptr) continue;
        if (all)
            label->SetChecked(true);
        else if (m_llDecrType == 0)
            label->SetChecked(false);
        else if (i == 0)
            label->SetChecked(false);
    }
    OnSetEditContent();
}

void QDecrInfoComboBox::OnSetEditContent() {
    QString text;
    if (m_llDecrType == 0) {
        text = tr("None");
    } else if (m_nLogType == 0) {
        if (m_llDecrType == kSystemMask) {
            text = tr("All");
        } else {
            QStringList names;
            if (m_llDecrType & Bit(0)) names << tr("Login");
            if (m_llDecrType & Bit(1)) names << tr("Logout");
            if (m_llDecrType & Bit(38)) names << tr("Upgrade");
            text = names.join(QLatin1Char(';'));
        }
    } else if (m_nLogType == 1) {
        if (m_llDecrType == kOperateMask) {
            text = tr("All");
        } else {
            QStringList names;
            // Operation names are asked by code, one above the bit: bit 2 gives code 3.
            for (int bit = 2; bit <= 25; ++bit)
                if (m_llDecrType & Bit(bit)) names << ConvertDecrIdToText(bit + 1);
            text = names.join(QLatin1Char(';'));
        }
    } else if (m_nLogType == 2) {
        if (m_llDecrType == kAlarmMask) {
            text = tr("All");
        } else {
            // Alarm names are read from the ticked popup rows, not from the mask, so they depend
            // on the rows InitView has built.
            QStringList names;
            for (int i = 0; i < m_pListWidget->count(); ++i) {
                QTypeLabel* label = TypeRowLabel(m_pListWidget, i);
                if (label != nullptr && label->IsChecked() && label->GetLabelName() != tr("All"))
                    names << label->GetLabelName();
            }
            text = names.join(QStringLiteral("; "));
        }
    }
    m_pLineEdit->setText(text);
    m_pLineEdit->setToolTip(QString());
}

QString QDecrInfoComboBox::ConvertDecrIdToText(int id) { return DecrInfoTexts::BoxText(id); }

void QDecrInfoComboBox::OnBeginOper() {
    // Without this the rows would pile up at each opening, since InitView only appends.
    clear();
    InitView(m_llDecrType);
}

void QDecrInfoComboBox::showPopup() {
    OnBeginOper();
    QSkinCombox::showPopup();
}

void QDecrInfoComboBox::hidePopup() {
    QSkinCombox::hidePopup();
    OnSetEditContent();
}

void QDecrInfoComboBox::OnClickedEdit() {
    if (m_bShowPopupNext)
        showPopup();
    else
        hidePopup();
    m_bShowPopupNext = !m_bShowPopupNext;
}
