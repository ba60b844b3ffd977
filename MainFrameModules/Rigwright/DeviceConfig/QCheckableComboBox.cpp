/*
 * Shows a set of ids as check boxes in a combo box's popup and folds the choice back into one line
 * of text when the popup closes. The selection lives in m_listSelected and the boxes merely mirror
 * it: a click changes the list first, then the boxes are set from the list. Opening the popup
 * throws the summary item away and builds the rows, and closing it does the reverse, so no box
 * outlives a popup. m_nAllRoleId has to be set before the rows are built, because the all row is
 * recognised by comparing keys with it.
 */
#include "DeviceConfig/QCheckableComboBox.h"

#include <QListWidget>

#include <algorithm>

#include "KBGui/KBWidgets.h"

namespace DCM {

namespace {
constexpr int kRowHeight = 24;
}  // namespace

QCheckableComboBox::QCheckableComboBox(QWidget* parent)
    : QSkinCombox(parent), m_nAllRoleId(-1), m_pAllCheckBox(nullptr), m_pListWidget(new QListWidget(this)) {
    // The list's own model first: the view keeps it when it is installed.
    setModel(m_pListWidget->model());
    // From here the combo box and the list widget share one model, so clear() on the combo box
    // also empties the list.
    setView(m_pListWidget);
    setItemDelegate(new QNoFocusItemDelegateEx(this));
    addItem(tr("None"));
}

QCheckableComboBox::~QCheckableComboBox() = default;

void QCheckableComboBox::AddAllRoles(const QMap<int, QString>& roles) {
    m_mapRoles = roles;
    m_listSelected.clear();
    m_pAllCheckBox = nullptr;
    clear();
    addItem(tr("None"));
}

void QCheckableComboBox::GetSelectedCheckBox(QList<int>& selected) { selected = m_listSelected; }

void QCheckableComboBox::showPopup() {
    if (m_mapRoles.size() < 2) return;
    BuildEntryRows();
    QSkinCombox::showPopup();
}

void QCheckableComboBox::hidePopup() {
    if (m_mapRoles.size() < 2) return;
    OnFinishOper();
    QSkinCombox::hidePopup();
}

void QCheckableComboBox::OnBeginOper() { BuildEntryRows(); }

void QCheckableComboBox::BuildEntryRows() {
    clear();
    m_pAllCheckBox = nullptr;
    for (auto it = m_mapRoles.cbegin(); it != m_mapRoles.cend(); ++it) {
        auto* item = new QListWidgetItem(m_pListWidget);
        // Leaving out the selectable flag keeps a row from being picked as the combo box's current
        // item; clicks are meant for the check box on it.
        item->setFlags(Qt::ItemIsEnabled);
        item->setData(Qt::UserRole, it.key());
        item->setSizeHint(QSize(width(), kRowHeight));
        auto* box = new KBGUI::KBCheckBox(this);
        box->setText(it.value());
        box->setFocusPolicy(Qt::NoFocus);
        box->setChecked(m_listSelected.contains(it.key()));
        // clicked comes from the user and not from setChecked(), so CheckRows can set the boxes
        // without entering OnChecked again.
        connect(box, &QAbstractButton::clicked, this, &QCheckableComboBox::OnChecked);
        m_pListWidget->setItemWidget(item, box);
        if (it.key() == m_nAllRoleId) m_pAllCheckBox = box;
    }
    setCurrentIndex(-1);
}

void QCheckableComboBox::CheckRows() {
    for (int row = 0; row < m_pListWidget->count(); ++row) {
        QListWidgetItem* item = m_pListWidget->item(row);
        auto* box = qobject_cast<QCheckBox*>(m_pListWidget->itemWidget(item));
        if (box != nullptr) box->setChecked(m_listSelected.contains(item->data(Qt::UserRole).toInt()));
    }
}

// Example with ids -1 (all), 0 and 1: checking 0 gives {0}; checking 1 gives {0, 1}, which is
// complete, so -1 is appended. Unchecking 0 then leaves {1, -1}, and -1 is taken out too, leaving
// {1}.
void QCheckableComboBox::OnChecked(bool bChecked) {
    for (int row = 0; row < m_pListWidget->count(); ++row) {
        QListWidgetItem* item = m_pListWidget->item(row);
        if (m_pListWidget->itemWidget(item) != sender()) continue;
        const int id = item->data(Qt::UserRole).toInt();
        if (id == m_nAllRoleId) {
            m_listSelected.clear();
            if (bChecked) m_listSelected = m_mapRoles.keys();
        } else if (bChecked) {
            m_listSelected.append(id);
        } else {
            m_listSelected.removeOne(id);
            if (!m_listSelected.isEmpty()) m_listSelected.removeOne(m_nAllRoleId);
        }
        break;
    }
    CheckRows();
    // Null when the map has no entry with the all id; there is then nothing to keep in step.
    if (m_pAllCheckBox == nullptr) return;
    const QList<int> ids = m_mapRoles.keys();
    const bool every = std::all_of(
        ids.begin(), ids.end(), [this](int id) { return id == m_nAllRoleId || m_listSelected.contains(id); });
    if (every && !m_listSelected.contains(m_nAllRoleId)) m_listSelected.append(m_nAllRoleId);
    m_pAllCheckBox->setChecked(every);
}

QString QCheckableComboBox::SummaryText() const {
    if (m_listSelected.isEmpty()) return tr("None");
    // The all id counts on both sides: it is a key of the map and is in the list once the rest are
    // checked.
    if (m_listSelected.size() == m_mapRoles.size()) {
        return m_mapRoles.contains(m_nAllRoleId) ? m_mapRoles.value(m_nAllRoleId) : tr("All");
    }
    const QString first = m_mapRoles.value(m_listSelected.first());
    return m_listSelected.size() > 1 ? first + QStringLiteral(" ...") : first;
}

void QCheckableComboBox::OnFinishOper() {
    const QString text = SummaryText();
    m_pAllCheckBox = nullptr;
    clear();
    addItem(text);
}

QNoFocusItemDelegateEx::QNoFocusItemDelegateEx(QObject* parent) : QStyledItemDelegate(parent) {}

void QNoFocusItemDelegateEx::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
}

}  // namespace DCM
