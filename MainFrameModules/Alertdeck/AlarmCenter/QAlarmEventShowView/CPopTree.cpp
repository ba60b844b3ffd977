#include "AlarmCenter/QAlarmEventShowView/CPopTree.h"

#include <QComboBox>
#include <QHash>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include "AlarmCenter/AlarmSkin.h"
#include "AlarmCenter/QAlarmEventShowView/QAlarmEventSearchTree.h"
#include "Groundwork/AlarmSchemeCommon.h"

namespace Alertdeck {

CPopTree::CPopTree(QWidget* parent) : KBGUI::KBComboBoxPopupContainer(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("CPopTree"));
    ApplyAlarmStyleSheet(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

CPopTree::~CPopTree() = default;

void CPopTree::Init(CInterfaceSetManager* pInterfaceSetManager) {
    m_pInterfaceSetManager = pInterfaceSetManager;
    m_pSearchTree = new QAlarmEventSearchTree(pInterfaceSetManager, this);
    layout()->addWidget(m_pSearchTree);
    connect(m_pSearchTree, &QAlarmEventSearchTree::SignalBtnCancel, this, &CPopTree::SignalCancelClicked);
    connect(m_pSearchTree, &QAlarmEventSearchTree::SignalGetDevChanl, this, &CPopTree::OnGetDevChannl);
    m_pSearchTree->InitAlarmEventSearchTree();
}

void CPopTree::OnGetDevChannl(QSet<QPair<int64_t, int>> devChnList) {
    m_setDevChannel = devChnList;
    emit SignalOkClicked();
}

int CPopTree::WidthHint() const { return m_pSearchTree != nullptr ? m_pSearchTree->WidthHint() : 0; }

void CPopTree::GetCheckItemID(QSet<QPair<int64_t, int>>& devChannels) const { devChannels = m_setDevChannel; }

void CPopTree::SetCancelCheckItem() { m_setDevChannel.clear(); }

// A device's name is looked up once for all of its chosen channels.
void CPopTree::GetCheckItemName(QVector<QString>& names) const {
    AlarmSchemeCommon common;
    QHash<int64_t, QString> deviceNames;
    names.reserve(names.size() + m_setDevChannel.size());
    for (const QPair<int64_t, int>& pair : m_setDevChannel) {
        auto device = deviceNames.constFind(pair.first);
        if (device == deviceNames.cend())
            device = deviceNames.insert(
                pair.first, QString::fromStdString(common.GetDeviceName(pair.first)) + QLatin1Char(':'));
        names.append(*device +
                     QString::fromStdString(AlarmSchemeCommon::GetChannelName(pair.first, pair.second, 1)));
    }
}

void CPopTree::ResetCheckItem() {
    if (m_pSearchTree != nullptr) m_pSearchTree->InitAlarmEventSearchTree();
}

void CPopTree::UnInit() {
    delete m_pSearchTree;
    m_pSearchTree = nullptr;
}

void CPopTree::mousePressEvent(QMouseEvent* event) {
    // A press on the combo box itself only closes the drop-down: replayed, it
    // would open it again at once.
    if (QComboBox* combo = ComboBox()) {
        const QPoint at = combo->mapFromGlobal(event->globalPos());
        bool onCombo = combo->rect().contains(at);
        if (onCombo && combo->isEditable()) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = true;
            const QRect arrow =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
            onCombo = arrow.contains(at);
        }
        if (onCombo) setAttribute(Qt::WA_NoMouseReplay);
    }
    KBGUI::KBComboBoxPopupContainer::mousePressEvent(event);
}

}  // namespace Alertdeck
