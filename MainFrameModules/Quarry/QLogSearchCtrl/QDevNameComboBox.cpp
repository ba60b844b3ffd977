#include "QLogSearchCtrl/QDevNameComboBox.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMultiHash>
#include <QSet>
#include <QThread>

#include <algorithm>

#include "QLogSearchCtrl/DevNameRows.h"
#include "QLogSearchCtrl/QTypeLabel.h"

QDevNameComboBox::QDevNameComboBox(QWidget* parent) : QSkinCombox(parent) {
    m_pLineEdit = new QComBoxLineEdit(this);
    m_pLineEdit->setReadOnly(true);
    setLineEdit(m_pLineEdit);
    connect(m_pLineEdit, &QComBoxLineEdit::sgnMousePress, this, &QDevNameComboBox::OnClickedEdit);
    // The form sets the box's width: its size hint measures no device name
    // (a big site's many thousand would take a while).
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pRows = new DevNameRowModel(this);
    m_pListWidget = new DevNameListView(this);
    setModel(m_pRows);
    setView(m_pListWidget);
    // Over the ground the list's own delegate draws, as it did under the row
    // widgets.
    m_pRowDelegate = new DevNameRowDelegate(m_pListWidget, m_pListWidget->itemDelegate(), this);
    m_pListWidget->setItemDelegate(m_pRowDelegate);
    m_pListWidget->KeepHoverOff();
    // Ahead of the box's popup, which filters the list's keys too.
    m_pListWidget->installEventFilter(this);
    connect(m_pRowDelegate, &DevNameRowDelegate::clicked, this, &QDevNameComboBox::OnChecked);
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

void QDevNameComboBox::BeginInsert() { m_pRows->BeginBatch(); }

void QDevNameComboBox::EndInsert() { m_pRows->EndBatch(); }

void QDevNameComboBox::ClearChoice() {
    m_nSelectCount = 0;
    m_pRows->SetAllChecked(false);
    OnSetEditContent();
}

void QDevNameComboBox::InsertItem(int row, QString name, long long devId) {
    if (m_bRebuilding) {
        QThread::sleep(1);
        if (m_bRebuilding) return;
    }
    m_vecAllDev.push_back(ItemInfo{name, devId});
    AddItem(name, row, false);
}

void QDevNameComboBox::AddItem(QString name, int row, bool checked) {
    m_pRows->AppendCheckRow(name, row, checked);
}

bool QDevNameComboBox::IsRowChecked(int row) const { return m_pRows->IsChecked(row); }

QRect QDevNameComboBox::RowCheckBoxRect(int row) const {
    const QModelIndex index = m_pRows->index(row);
    return m_pRowDelegate->CheckBoxRect(m_pListWidget->RowOption(index), index);
}

void QDevNameComboBox::OnChecked(int nItemNum, bool bChecked) {
    const int rows = count();
    if (nItemNum == 0) {
        m_pRows->SetAllChecked(bChecked);
        m_nSelectCount = bChecked ? rows - 1 : 0;
    } else {
        m_nSelectCount = m_pRows->CheckedCount(1, rows);
        m_pRows->SetChecked(0, m_nSelectCount != 0 && m_nSelectCount == rows - 1);
    }
    OnSetEditContent();
}

void QDevNameComboBox::OnSetEditContent() {
    if (view() == nullptr || model() == nullptr) return;
    m_vecSelectDev.clear();
    const int rows = count();
    const int reach = std::min<int>(rows, static_cast<int>(m_vecAllDev.size()));
    QString text;
    if (m_nSelectCount == 0) {
        text = tr("None");
    } else if (m_nSelectCount == rows - 1) {
        text = tr("All");
        m_vecSelectDev.reserve(static_cast<size_t>(std::max(0, reach - 1)));
        for (int i = 1; i < reach; ++i) m_vecSelectDev.push_back(m_vecAllDev[i]);
    } else {
        const int width = m_pRowDelegate->TextWidth();
        const auto cut = [this](const QString& name) { return m_pRowDelegate->ShownText(name); };
        // The edit keeps the first maxLength characters of the text: the
        // names past them (of thousands chosen) are not worked out. The text
        // is whole once it holds more than those after its leading blanks
        // and ends in no blank, which trimming would take off.
        const int keep = m_pLineEdit->maxLength();
        int lead = 0;
        bool whole = false;
        for (int i = 1; i < reach; ++i) {
            if (!m_pRows->IsChecked(i)) continue;
            m_vecSelectDev.push_back(m_vecAllDev[i]);
            if (whole) continue;
            if (!text.isEmpty()) text += QLatin1Char(';');
            text += m_pRows->ShownName(i, width, cut);
            while (lead < text.size() && text.at(lead).isSpace()) ++lead;
            whole = text.size() - lead > keep && !text.back().isSpace();
        }
        text = text.trimmed();
    }
    m_pLineEdit->setText(text);
    m_pLineEdit->setToolTip(QString());
}

void QDevNameComboBox::OnBeginOper() {
    const QString reference = itemText(0);
    const std::vector<DevNameRowModel::KeptName> shownBefore = m_pRows->KeepShownNames();
    clear();
    m_bRebuilding = true;
    // Each row's rule in one step: the names the box shows (while the rows
    // are shown that is the "All" row's empty text, which names none but a
    // nameless device) and the devices chosen before, by id, then name.
    const bool all = reference == tr("All");
    const QStringList shownNames = reference.split(QLatin1Char(';'));
    const QSet<QString> shown(shownNames.begin(), shownNames.end());
    const QString boxed = QLatin1Char(';') + reference + QLatin1Char(';');
    const auto named = [&](const QString& name) {
        if (reference.isEmpty()) return name.isEmpty();
        return name.contains(QLatin1Char(';')) ? boxed.contains(QLatin1Char(';') + name + QLatin1Char(';'))
                                               : shown.contains(name);
    };
    QMultiHash<long long, const QString*> chosen;
    chosen.reserve(static_cast<int>(m_vecSelectDev.size()));
    for (const ItemInfo& s : m_vecSelectDev) chosen.insert(s.nDevId, &s.strDevName);
    const auto wasChosen = [&](const ItemInfo& entry) {
        for (auto it = chosen.constFind(entry.nDevId); it != chosen.constEnd() && it.key() == entry.nDevId;
             ++it)
            if (*it.value() == entry.strDevName) return true;
        return false;
    };
    // The rows reach the list as one insertion.
    m_pRows->BeginBatch();
    for (size_t i = 0; i < m_vecAllDev.size(); ++i) {
        const ItemInfo& entry = m_vecAllDev[i];
        const bool checked = all || named(entry.strDevName) || (!chosen.isEmpty() && wasChosen(entry));
        AddItem(entry.strDevName, static_cast<int>(i), checked);
    }
    m_pRows->EndBatch();
    m_pRows->ReuseShownNames(shownBefore);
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

bool QDevNameComboBox::eventFilter(QObject* watched, QEvent* event) {
    // Enter closes the list as Escape does. Qt's popup would make the current
    // row the box's chosen entry, and so a check row's empty text the edit's;
    // it acts on Enter already when Enter is offered as a shortcut, so that is
    // kept from it too (accepted: the key then reaches the list as a press).
    const QEvent::Type type = event->type();
    if (watched == m_pListWidget && (type == QEvent::ShortcutOverride || type == QEvent::KeyPress)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (type == QEvent::ShortcutOverride)
                event->accept();
            else
                hidePopup();
            return true;
        }
    }
    return QSkinCombox::eventFilter(watched, event);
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
