#include "QLogSearchCtrl/QDevNameComboBox.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPair>
#include <QSet>
#include <QThread>

#include <algorithm>

#include "Groundwork/StyledListWidget.h"
#include "QLogSearchCtrl/QTypeLabel.h"

QDevNameComboBox::QDevNameComboBox(QWidget* parent) : QSkinCombox(parent) {
    m_pLineEdit = new QComBoxLineEdit(this);
    m_pLineEdit->setReadOnly(true);
    setLineEdit(m_pLineEdit);
    connect(m_pLineEdit, &QComBoxLineEdit::sgnMousePress, this, &QDevNameComboBox::OnClickedEdit);
    m_pListWidget = new StyledListWidget(this);
    // Every row is one line: the list measures one, not each of a big
    // site's many thousand devices.
    m_pListWidget->setUniformItemSizes(true);
    setModel(m_pListWidget->model());
    setView(m_pListWidget);
    Clear();
}

QDevNameComboBox::~QDevNameComboBox() = default;

void QDevNameComboBox::Clear() {
    clear();
    m_nSelectCount = 0;
    m_vecSelectDev.clear();
    m_vecAllDev.clear();
    InsertItem(0, tr("All"), -1);
}

// The row is a plain one until the popup first shows: the popup makes every
// row's check box anew each time it shows, so a box for each of many
// thousand devices made now would be made for nothing (and styled with the
// page). Nothing is ticked before the popup shows.
void QDevNameComboBox::InsertItem(int row, QString name, long long devId) {
    if (m_bRebuilding) {
        QThread::sleep(1);
        if (m_bRebuilding) return;
    }
    m_vecAllDev.push_back(ItemInfo{name, devId});
    if (row == 0) {
        AddItem(name, row, false);
        return;
    }
    auto* item = new QListWidgetItem(name, m_pListWidget);
    item->setFlags(Qt::ItemIsEnabled);
}

void QDevNameComboBox::AddItem(QString name, int row, bool checked) {
    QTypeLabel* label = AddTypeRow(m_pListWidget, this, name, row, checked, QVariant(), true);
    connect(label, QOverload<int, bool>::of(&QTypeLabel::clicked), this, &QDevNameComboBox::OnChecked);
}

void QDevNameComboBox::OnChecked(int nItemNum, bool bChecked) {
    const int rows = m_pListWidget->count();
    if (nItemNum == 0) {
        for (int i = 0; i < rows; ++i)
            if (QTypeLabel* label = TypeRowLabel(m_pListWidget, i)) label->SetChecked(bChecked);
        m_nSelectCount = bChecked ? rows - 1 : 0;
    } else {
        m_nSelectCount = 0;
        for (int i = 1; i < rows; ++i) {
            QTypeLabel* label = TypeRowLabel(m_pListWidget, i);
            if (label != nullptr && label->IsChecked()) ++m_nSelectCount;
        }
        if (QTypeLabel* all = TypeRowLabel(m_pListWidget, 0))
            all->SetChecked(m_nSelectCount != 0 && m_nSelectCount == rows - 1);
    }
    OnSetEditContent();
}

void QDevNameComboBox::OnSetEditContent() {
    if (view() == nullptr || model() == nullptr) return;
    m_vecSelectDev.clear();
    const int rows = m_pListWidget->count();
    const int reach = std::min<int>(rows, static_cast<int>(m_vecAllDev.size()));
    QString text;
    if (m_nSelectCount == 0) {
        text = tr("None");
    } else if (m_nSelectCount == rows - 1) {
        text = tr("All");
        for (int i = 1; i < reach; ++i) m_vecSelectDev.push_back(m_vecAllDev[i]);
    } else {
        for (int i = 1; i < reach; ++i) {
            QTypeLabel* label = TypeRowLabel(m_pListWidget, i);
            if (label == nullptr || !label->IsChecked()) continue;
            if (!text.isEmpty()) text += QLatin1Char(';');
            text += label->GetLabelName();
            m_vecSelectDev.push_back(m_vecAllDev[i]);
        }
        text = text.trimmed();
    }
    m_pLineEdit->setText(text);
    m_pLineEdit->setToolTip(QString());
}

void QDevNameComboBox::OnBeginOper() {
    const QString reference = itemText(0);
    clear();
    m_bRebuilding = true;
    // The names the box shows and the devices chosen before, looked up per
    // row in one step each, so that the rows are made in one pass.
    const bool all = reference == tr("All");
    const QStringList shownNames = reference.split(QLatin1Char(';'));
    const QSet<QString> shown(shownNames.begin(), shownNames.end());
    const QString boxed = QLatin1Char(';') + reference + QLatin1Char(';');
    QSet<QPair<long long, QString>> chosen;
    for (const ItemInfo& s : m_vecSelectDev) chosen.insert(qMakePair(s.nDevId, s.strDevName));
    for (size_t i = 0; i < m_vecAllDev.size(); ++i) {
        const ItemInfo& entry = m_vecAllDev[i];
        const bool named = entry.strDevName.contains(QLatin1Char(';'))
                               ? boxed.contains(QLatin1Char(';') + entry.strDevName + QLatin1Char(';'))
                               : shown.contains(entry.strDevName);
        const bool checked = all || named || chosen.contains(qMakePair(entry.nDevId, entry.strDevName));
        AddItem(entry.strDevName, static_cast<int>(i), checked);
    }
    m_bRebuilding = false;
    m_pListWidget->scrollToTop();
}

void QDevNameComboBox::showPopup() {
    OnBeginOper();
    QSkinCombox::showPopup();
}

void QDevNameComboBox::hidePopup() {
    if (view()->isVisible()) OnSetEditContent();
    QSkinCombox::hidePopup();
}

void QDevNameComboBox::OnClickedEdit() {
    if (m_bShowPopupNext)
        showPopup();
    else
        hidePopup();
    m_bShowPopupNext = !m_bShowPopupNext;
}

void QDevNameComboBox::AddDevNameItem(QString name, long long devId) {
    for (const ItemInfo& entry : m_vecAllDev)
        if (entry.nDevId == devId) return;
    m_vecAllDev.push_back(ItemInfo{name, devId});
    AddItem(name, static_cast<int>(m_vecAllDev.size()) - 1, false);
    QStringList names;
    for (const ItemInfo& s : m_vecSelectDev) names << s.strDevName;
    clear();
    insertItem(0, names.join(QLatin1Char(';')));
}

void QDevNameComboBox::RemoveDevNameItem(long long devId) {
    for (size_t i = 0; i < m_vecAllDev.size(); ++i) {
        if (m_vecAllDev[i].nDevId != devId) continue;
        m_vecAllDev.erase(m_vecAllDev.begin() + static_cast<std::ptrdiff_t>(i));
        removeItem(static_cast<int>(i));
        break;
    }
    auto selected = std::find_if(m_vecSelectDev.begin(), m_vecSelectDev.end(),
                                 [devId](const ItemInfo& s) { return s.nDevId == devId; });
    if (selected != m_vecSelectDev.end()) m_vecSelectDev.erase(selected);
}

void QDevNameComboBox::ModifyDevNameItem(QString name, long long devId) {
    for (size_t i = 0; i < m_vecAllDev.size(); ++i) {
        if (m_vecAllDev[i].nDevId != devId) continue;
        if (m_vecAllDev[i].strDevName != name) {
            m_vecAllDev[i].strDevName = name;
            setItemText(static_cast<int>(i), name);
        }
        break;
    }
    for (ItemInfo& s : m_vecSelectDev) {
        if (s.nDevId != devId) continue;
        if (s.strDevName != name) s.strDevName = name;
        break;
    }
}

QString QDevNameComboBox::GetSelectDev() { return itemText(0); }

QString QDevNameComboBox::ToolTipWrap(QString& text, int width) {
    QFont font = this->font();
    font.setWeight(50);
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    QString result;
    QString line;
    for (const QChar c : text) {
        line += c;
        if (metrics.horizontalAdvance(line) >= width) {
            result += line + QLatin1Char('\n');
            line.clear();
        }
    }
    return result + line;
}
