#include "AlarmCenter/QRealPaly/DeviceTree.h"

#include <QEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QTreeView>

#include "Bellwork/CFloatDialog.h"
#include "Bellwork/CommonFun.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXModel/GroupTreeModel.h"
#include "ui_DeviceTree.h"

namespace Alertdeck {

namespace {

constexpr int kPanelWidth = 200;
// Device types the live view cannot show, in the order they are excluded.
constexpr int kBlackListed[] = {17, 7, 10, 11, 12, 30, 15};

}  // namespace

DeviceTree::DeviceTree(QWidget* parent)
    : KBGUI::KBCustomDialog(parent, 0, 0), ui(new Ui::DeviceTree), m_pParent(parent) {
    m_pFloatDlg = new Bellkit::CFloatDialog(parent);
    ui->setupUi(m_pFloatDlg->GetCentralWidget());
    // A reader names the panel by its title.
    m_pFloatDlg->SetTitle(tr("Device Tree"));
    setObjectName(QStringLiteral("DeviceTree"));
    m_pFloatDlg->SetFixWidth(kPanelWidth);
    QString sheet;
    if (Bellkit::CommonFun::loadStyleSheet(
            Bellkit::CommonFun::GetSkinPath(QStringLiteral("Swiftview"),
                                            objectName() + QStringLiteral(".qss")),
            sheet)) {
        setStyleSheet(sheet);
        m_pFloatDlg->SetCentralWidgetStyle(styleSheet());
    }
    connect(m_pFloatDlg, &Bellkit::CFloatDialog::SignalAnimationFinished, this,
            &DeviceTree::OnAnimationFinished);
    connect(m_pFloatDlg, &Bellkit::CFloatDialog::SignalBtnCloseClicked, this,
            &DeviceTree::OnBtnCancelClicked);
    m_pFloatDlg->SetCloseAnimaEnable(false);
    if (parent) parent->installEventFilter(this);
    m_pDeviceManager = KWDXLogic::GetDeviceManager();
    m_pGroupTreeModel = new KWDXModel::GroupTreeModel(m_pDeviceManager, 1, this, true);
    InitTree();
    resize(kPanelWidth, parent ? parent->height() : height());
}

DeviceTree::~DeviceTree() {
    if (m_pParent) m_pParent->removeEventFilter(this);
    delete m_pFloatDlg;
    delete m_pGroupTreeModel;
    delete ui;
}

void DeviceTree::InitTree() {
    m_pGroupTree = new KWDXComponent::GroupTreeCtrl(ui->treeWidget);
    m_pGroupTree->SetDeviceManager(m_pDeviceManager);
    m_pGroupTree->SetModel(m_pGroupTreeModel);
    m_pGroupTree->SetDragDropMode(1);
    for (int type : kBlackListed) m_pGroupTree->AddDeviceBlackList(type);
    m_pGroupTree->SetFilterUnknownDevice(true);
    m_pGroupTree->HideNodeEmap(true);
    m_pGroupTree->EnableCheckBox(false);
    // The panel is narrow: a long name widens the column and scrolls into
    // view instead of being cut.
    m_pGroupTree->GetTreeView()->SetFitsContents(true);
    m_pGroupTree->GetTreeView()->setAccessibleName(tr("Device"));
    ResizeSize();
    connect(m_pGroupTree, &KWDXComponent::GroupTreeCtrl::SignalClicked, this,
            &DeviceTree::OnGroupTreeItemClicked);
    m_pGroupTree->GetTreeView()->installEventFilter(this);
}

int DeviceTree::exec() {
    if (!m_pFloatDlg) return -1;
    m_nResult = -1;
    // The panel runs without blocking the page: its tree's nodes are dropped
    // on the page's windows, and a click on a window reaches the live view.
    QPointer<Bellkit::CFloatDialog> panel(m_pFloatDlg);
    QEventLoop loop;
    connect(panel, &QDialog::finished, &loop, &QEventLoop::quit);
    connect(panel, &QObject::destroyed, &loop, &QEventLoop::quit);
    panel->AnimaShow(true);
    panel->show();
    // The panel opens with the keyboard in the tree, on a row (the one it
    // was left on, else the first), not on the panel's first control: a
    // device is what it is opened to choose (the search field is one
    // Shift+Tab away). A reader is told the row after the tree.
    QAbstractItemView* tree = m_pGroupTree->GetTreeView();
    const QModelIndex row = KeyboardRow();
    if (row.isValid() && row != tree->currentIndex())
        tree->selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
    tree->setFocus(Qt::OtherFocusReason);
    loop.exec();
    return panel ? panel->result() : -1;
}

void DeviceTree::HideWgt() {
    if (!m_pFloatDlg) return;
    m_nResult = 0;
    m_pFloatDlg->AnimaShow(false);
}

void DeviceTree::ResizeSize() {
    const int height = m_pParent ? m_pParent->height() : this->height();
    m_pGroupTree->setGeometry(QRect(QPoint(8, 0), QPoint(187, height - 52)));
}

QStandardItem* DeviceTree::GetItem(const QModelIndex& index) const { return m_pGroupTree->GetItem(index); }

void DeviceTree::OnGroupTreeItemClicked(const QModelIndex& index, int /*button*/) { m_lastClicked = index; }

void DeviceTree::OnAnimationFinished() {
    if (m_nResult == 1)
        m_pFloatDlg->accept();
    else if (m_nResult == 0)
        m_pFloatDlg->reject();
}

void DeviceTree::OnBtnCancelClicked() { HideWgt(); }

QModelIndex DeviceTree::KeyboardRow() const {
    QAbstractItemView* tree = m_pGroupTree->GetTreeView();
    if (tree->model() == nullptr || tree->selectionModel() == nullptr) return QModelIndex();
    const QModelIndex current = tree->currentIndex();
    return current.isValid() ? current : tree->model()->index(0, 0);
}

// A reader is told the row as one the keyboard moves to (the row's own
// focus, as a plain tree tells it): it is made current anew while the tree
// has the keyboard.
void DeviceTree::TellKeyboardRow() {
    QAbstractItemView* tree = m_pGroupTree->GetTreeView();
    const QModelIndex row = KeyboardRow();
    if (!tree->hasFocus() || !row.isValid()) return;
    QItemSelectionModel* rows = tree->selectionModel();
    rows->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    rows->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
}

bool DeviceTree::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == m_pGroupTree->GetTreeView() && type == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
        // The tree's own focus is told once the focus event is through: the
        // row follows it.
        QMetaObject::invokeMethod(this, &DeviceTree::TellKeyboardRow, Qt::QueuedConnection);
        return false;
    }
    if (watched == m_pGroupTree->GetTreeView() && type == QEvent::KeyPress) {
        // Enter or Space on a node opens it as a double click does, once the
        // tree has chosen the node the keyboard is on.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool opens =
            key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
        if (opens && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_lastClicked.isValid()) emit SignalSearchVideo(m_lastClicked);
                },
                Qt::QueuedConnection);
        return false;
    }
    if (watched == m_pParent && m_pFloatDlg &&
        (type == QEvent::Hide || type == QEvent::WindowActivate || type == QEvent::HideToParent)) {
        m_nResult = 0;
        m_pFloatDlg->AnimaShow(false);
        reject();
    }
    return false;
}

}  // namespace Alertdeck
