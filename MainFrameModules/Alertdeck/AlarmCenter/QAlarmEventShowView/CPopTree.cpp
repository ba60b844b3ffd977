/*
 * Hosts the device check tree in a drop-down and keeps a copy of the choice it last confirmed.
 * Init creates the tree; from then on a confirmed choice is stored first and then announced, and
 * the combo box reads it back with GetCheckItemID. A cancel is only passed on as a signal, and the
 * owner decides whether to forget the choice.
 */
#include "AlarmCenter/QAlarmEventShowView/CPopTree.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include "AlarmCenter/AlarmSkin.h"
#include "AlarmCenter/QAlarmEventShowView/QAlarmEventSearchTree.h"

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
    // Both signals are connected before the tree is filled, so that the default choice it confirms
    // while filling is already stored and announced.
    connect(m_pSearchTree, &QAlarmEventSearchTree::SignalBtnCancel, this, &CPopTree::SignalCancelClicked);
    connect(m_pSearchTree, &QAlarmEventSearchTree::SignalGetDevChanl, this, &CPopTree::OnGetDevChannl);
    m_pSearchTree->InitAlarmEventSearchTree();
}

void CPopTree::OnGetDevChannl(DeviceChoice devChnList) {
    m_setDevChannel = devChnList;
    emit SignalOkClicked();
}

// Without a tree (before Init, after UnInit) the hint is 0, and the combo box's own width decides.
int CPopTree::WidthHint() const { return m_pSearchTree != nullptr ? m_pSearchTree->WidthHint() : 0; }

void CPopTree::GetCheckItemID(DeviceChoice& devChannels) const { devChannels = m_setDevChannel; }

// Only the stored choice is emptied; the ticks in the tree stay as they are.
void CPopTree::SetCancelCheckItem() { m_setDevChannel = DeviceChoice(); }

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
        // An editable box opens from its arrow only, so a press on its text is still replayed.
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
