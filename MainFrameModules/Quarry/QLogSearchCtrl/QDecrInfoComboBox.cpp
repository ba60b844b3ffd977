#include "QLogSearchCtrl/QDecrInfoComboBox.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QStringList>

#include "Groundwork/StyledListWidget.h"
#include "QLogSearchCtrl/QTypeLabel.h"

namespace {

struct DecrRow {
    int logType;
    const char* text;
    int bit;
};

// The rows of each log type, in popup order, after the "All" row.
const DecrRow kRows[] = {
    {0, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "User Login"), 0},
    {0, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "User Logout"), 1},
    {0, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Upgrade"), 38},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Start Play"), 2},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Stop Play"), 3},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Start Record"), 4},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Stop Record"), 5},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Start Playback"), 6},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Stop Playback"), 7},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Download Record"), 8},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "PTZ Control"), 9},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Add Group"), 10},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Delete Group"), 11},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Add Device"), 12},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Delete Device"), 13},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Modify Device"), 14},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Query Form"), 15},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Add Role"), 16},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Delete Role"), 17},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Add User"), 18},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Delete User"), 19},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Back up Successful"), 20},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Back up Failed"), 21},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Back up PlatConfig Successful"), 22},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Back up PlatConfig Failed"), 23},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Restore Successful"), 24},
    {1, QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Restore Failed"), 25},
    {2, QT_TRANSLATE_NOOP("QObject", "Channel Event"), 26},
    {2, QT_TRANSLATE_NOOP("QObject", "IVS Alarm"), 27},
    {2, QT_TRANSLATE_NOOP("QObject", "External Alarm"), 28},
    {2, QT_TRANSLATE_NOOP("QObject", "Device Event"), 29},
};

// Description names 27 to 40, which this box gives in the general context.
const char* const kAlarmDecrTexts[] = {
    QT_TRANSLATE_NOOP("QObject", "Video Lost"),
    QT_TRANSLATE_NOOP("QObject", "External Alarm"),
    QT_TRANSLATE_NOOP("QObject", "Motion Detect"),
    QT_TRANSLATE_NOOP("QObject", "Video Shelter"),
    QT_TRANSLATE_NOOP("QObject", "Audio Abnormal"),
    QT_TRANSLATE_NOOP("QObject", "Mutation Detection"),
    QT_TRANSLATE_NOOP("QObject", "Defocus Detection"),
    QT_TRANSLATE_NOOP("QObject", "IPC External Alarm"),
    QT_TRANSLATE_NOOP("QObject", "IPC Offline"),
    QT_TRANSLATE_NOOP("QObject", "Abnormality Alarm"),
    QT_TRANSLATE_NOOP("QObject", "IVS Alarm"),
    QT_TRANSLATE_NOOP("QObject", "access control alarm"),
    QT_TRANSLATE_NOOP("QObject", "Normal access control alarm"),
    QT_TRANSLATE_NOOP("QObject", "Access control abnormal alarm"),
};

QString RowText(const DecrRow& row) {
    return QCoreApplication::translate(row.logType == 2 ? "QObject" : "QDecrInfoComboBox", row.text);
}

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
    for (int type = 0; type <= 2; ++type)
        if (mask == FullMask(type)) m_nLogType = type;
}

void QDecrInfoComboBox::InitView(long long mask) {
    const long long full = FullMask(m_nLogType);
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
        const long long value = m_pListWidget->item(i)->data(Qt::UserRole).toLongLong();
        if (bChecked)
            m_llDecrType |= value;
        else
            m_llDecrType &= ~value;
        break;
    }
    const long long full = FullMask(m_nLogType);
    const bool all = full != 0 && (m_llDecrType & full) == full;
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
            for (int bit = 2; bit <= 25; ++bit)
                if (m_llDecrType & Bit(bit)) names << ConvertDecrIdToText(bit + 1);
            text = names.join(QLatin1Char(';'));
        }
    } else if (m_nLogType == 2) {
        if (m_llDecrType == kAlarmMask) {
            text = tr("All");
        } else {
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

QString QDecrInfoComboBox::ConvertDecrIdToText(int id) {
    if (id == 0) return tr("All");
    if (id == 44) return tr("Upgrade");
    if (id >= 27 && id <= 40) return QCoreApplication::translate("QObject", kAlarmDecrTexts[id - 27]);
    if (id >= 1 && id <= 26) {
        for (const DecrRow& row : kRows)
            if (row.bit == id - 1) return RowText(row);
    }
    return QString();
}

void QDecrInfoComboBox::OnBeginOper() {
    clear();
    InitView(m_llDecrType);
}

void QDecrInfoComboBox::showPopup() {
    clear();
    InitView(m_llDecrType);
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
