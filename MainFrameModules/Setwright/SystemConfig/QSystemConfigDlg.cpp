#include "SystemConfig/QSystemConfigDlg.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QComboBox>
#include <QDesktopWidget>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "Bellwork/CommonFun.h"
#include "WDXMoudleManager.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QNoFocusItemDelegate.h"
#include "Groundwork/QRecoverSubWndBase.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBFocusRing.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBWidgets.h"
#include "KBGui/KBReaderEvents.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "Larder/CLarder.h"
#include "SystemConfig/AutoStartEntry.h"
#include "SystemConfig/ISystemConfigIO.h"
#include "SystemConfig/QSystemBasicSettings.h"
#include "SystemConfig/QSystemConfigPiece.h"
#include "SystemConfig/QSystemDeviceCfg.h"
#include "SystemConfig/QSystemEventCfg.h"
#include "SystemConfig/QSystemFilepathCfg.h"
#include "SystemConfig/QSystemPreviewAndRecordCfg.h"
#include "SystemConfig/QSystemRestoreBackup.h"
#include "ui_QSystemConfigDlg.h"

namespace {

constexpr qint64 kMsgQueryUnsaved = 100;
constexpr qint64 kMsgRestart = 102;
constexpr qint64 kMsgRecoverWindow = 106;
constexpr qint64 kMsgShowEmail = 120;
constexpr int kResumeLastPage = 4;
constexpr int kPicturePathEntry = 12;
constexpr int kRecordPathEntry = 14;
constexpr int kScrollMs = 300;

QList<SystemConfigPageSpec>& PagesForTest() {
    static QList<SystemConfigPageSpec> pages;
    return pages;
}

KBGUI::KBMessageNotify* Notifier() { return KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance(); }

}  // namespace

QList<SystemConfigPageSpec> QSystemConfigDlg::ProductPages() {
    const bool monitor = QCommon::CheckMenuRight(1) || QCommon::CheckMenuRight(2);
    QList<SystemConfigPageSpec> pages;
    pages.append(
        {QT_TR_NOOP("Basic Setting"), "btnBasicSettings", [] { return new QSystemBasicSettings(nullptr); }});
    pages.append({QT_TR_NOOP("Monitor Setting"), "btnPreviewAndRecord",
                  monitor ? std::function<QWidget*()>([] { return new QSystemPreviewAndRecordCfg(nullptr); })
                          : std::function<QWidget*()>()});
    pages.append(
        {QT_TR_NOOP("Device Setting"), "btnDeviceConfig", [] { return new QSystemDeviceCfg(nullptr); }});
    pages.append({QT_TR_NOOP("Event Config"), "btnEvent", [] { return new QSystemEventCfg(nullptr); }});
    pages.append({QT_TR_NOOP("File Path"), "btnFilePath", [] { return new QSystemFilepathCfg(nullptr); }});
    pages.append({QT_TR_NOOP("Restore and Backup"), "btnRestoreBackup",
                  [] { return new QSystemRestoreBackup(nullptr); }});
    return pages;
}

void QSystemConfigDlg::SetPagesForTest(const QList<SystemConfigPageSpec>& pages) { PagesForTest() = pages; }

QSystemConfigDlg::QSystemConfigDlg(QWidget* parent) : KBGUI::KBDialog(parent), ui(new Ui::QSystemConfigView) {
    ui->setupUi(GetCentralWidget());
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("Setwright"));
    QString sheet;
    if (Bellkit::CommonFun::loadStyleSheet(
            Bellkit::CommonFun::GetSkinPath(QStringLiteral("Setwright"),
                                            objectName() + QStringLiteral(".qss")),
            sheet))
        setStyleSheet(sheet);
    Init();
    // The bar is hidden, and the main window shows the dialog inside a frame
    // of its own, not as a window: a screen reader reads it by its name.
    SetTitle(tr("System Config"));
    setAccessibleName(windowTitle());
    SetTitleHide(true);
}

QSystemConfigDlg::~QSystemConfigDlg() { delete ui; }

QVBoxLayout* QSystemConfigDlg::ContentLayout() const {
    return qobject_cast<QVBoxLayout*>(ui->scrollArea->widget()->layout());
}

void QSystemConfigDlg::Init() {
    InitLayout();
    for (int i = 0; i < m_lstNavButton.size(); ++i) {
        QPushButton* button = m_lstNavButton[i];
        // A press scrolls to the button's section (eventFilter). The
        // keyboard reaches the buttons too, and Space on one scrolls there
        // and puts the keyboard on the section's first control.
        button->installEventFilter(this);
        button->setFocusPolicy(Qt::TabFocus);
        // Checked while its section is on show, it is still a button that
        // goes there, not a setting.
        KBGUI::ReadAsPushButton(button);
        // Never the dialog's default: in the main window's frame Qt would
        // keep a button that had the focus as the default for good, and
        // Enter anywhere would go to its section instead of applying. Enter
        // on the button itself still presses it (eventFilter).
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] { GoToSection(i); });
    }
    if (!m_lstNavButton.isEmpty()) m_lstNavButton.first()->setChecked(true);

    connect(ui->scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &QSystemConfigDlg::OnScroll);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QSystemConfigDlg::OnCancel);
    connect(ui->btnApply, &QPushButton::clicked, this, &QSystemConfigDlg::OnApply);
    connect(ui->btnOk, &QPushButton::clicked, this, &QSystemConfigDlg::OnSave);
    connect(this, &QSystemConfigDlg::SgnOnSaveSystemCfg, this, &QSystemConfigDlg::OnSaveSystemConfig,
            Qt::DirectConnection);

    for (ISystemConfigIO* io : m_lstConfigIO) io->Load();
    KBGUI::HideForGood(ui->btnContainer, {ui->btnCancel, ui->btnOk});
    // Apply stays the default that Enter presses. Qt hands the default back
    // to a dialog's own default button only in a dialog that is a window: in
    // the main window's frame an automatic default Apply would lose it for
    // good once the focus had passed it.
    ui->btnApply->setAutoDefault(false);
}

void QSystemConfigDlg::InitLayout() {
    auto* content = new QVBoxLayout(ui->scrollArea->widget());
    content->setContentsMargins(40, 18, 18, 18);
    content->setSpacing(18);

    const QList<SystemConfigPageSpec> pages = PagesForTest().isEmpty() ? ProductPages() : PagesForTest();
    for (const SystemConfigPageSpec& spec : pages) {
        auto* button = ui->leftWnd->findChild<QPushButton*>(QLatin1String(spec.button));
        QWidget* page = spec.make ? spec.make() : nullptr;
        ISystemConfigIO* io = page ? qobject_cast<ISystemConfigIO*>(page) : nullptr;
        if (!io || !button) {
            if (button) button->hide();
            delete page;
            continue;
        }
        m_lstConfigIO.append(io);
        m_lstNavButton.append(button);
        AddPieceCfg(tr(spec.header), page);
    }
    KBGUI::HideForGood(ui->leftWnd,
                       {ui->btnDataManagement, ui->btnAttendenceConfig, ui->btnTalkgate, ui->btnEmail});

    for (QComboBox* combo : ui->scrollArea->widget()->findChildren<QComboBox*>()) {
        auto* view = new QListView(combo);
        view->setItemDelegate(new Groundwork::QNoFocusItemDelegate(view));
        combo->setView(view);
    }

    auto* filler = new QWidget();
    filler->resize(1, 1);
    content->addWidget(filler, 0);

    ui->scrollArea->installEventFilter(this);
    if (!m_lstPiece.isEmpty()) m_lstPiece.last()->installEventFilter(this);
    // The list only scrolls (to the section the keyboard enters): it takes
    // no focus. The Tab order is the dialog's as it reads: the section
    // buttons on the left, then the sections (made after the form), then
    // the buttons below them, whether the dialog is a window or framed in
    // another.
    ui->scrollArea->setFocusPolicy(Qt::NoFocus);
    KBGUI::PlaceInTabOrderEnd(this, {ui->btnApply, ui->btnOk, ui->btnCancel});
    KBGUI::PlaceInTabOrder(this, {m_lstNavButton.begin(), m_lstNavButton.end()});
}

void QSystemConfigDlg::AddPieceCfg(const QString& header, QWidget* page) {
    auto* piece = new QSystemConfigPiece(nullptr);
    piece->SetHeader(header);
    piece->SetSubWidget(page);
    ContentLayout()->addWidget(piece);
    m_lstPiece.append(piece);
}

void QSystemConfigDlg::InitDisplayPos() {
    const QRect desktop = QApplication::desktop()->geometry();
    setGeometry((desktop.width() - 800) / 2, (desktop.height() - 650) / 2, 800, 650);
}

int QSystemConfigDlg::IndexToScrollValue(int index) const {
    if (index < 0 || index >= m_lstPiece.size()) return -1;
    const QScrollBar* bar = ui->scrollArea->verticalScrollBar();
    if (index == 0) return bar->minimum();
    const int height = ui->scrollArea->widget()->height();
    if (height == 0) return -1;
    const int spacing = ContentLayout()->spacing();
    const int range = bar->maximum() - bar->minimum() + bar->pageStep();
    return (m_lstPiece[index]->y() - spacing) * range / height;
}

int QSystemConfigDlg::ScrollValueToIndex(int value) const {
    if (m_lstPiece.isEmpty()) return -1;
    const QScrollBar* bar = ui->scrollArea->verticalScrollBar();
    const int range = bar->maximum() - bar->minimum() + bar->pageStep();
    if (range < 1) return -1;
    const int pos = value * ui->scrollArea->widget()->height() / range;
    const int spacing = ContentLayout()->spacing();
    for (int i = m_lstPiece.size() - 1; i >= 1; --i)
        if (m_lstPiece[i]->y() - spacing <= pos) return i;
    return 0;
}

void QSystemConfigDlg::OnScroll(int value) { MarkSection(ScrollValueToIndex(value)); }

void QSystemConfigDlg::MarkSection(int index) {
    for (int i = 0; i < m_lstNavButton.size(); ++i) m_lstNavButton[i]->setChecked(i == index);
}

void QSystemConfigDlg::SetScrollValue(int value) {
    if (value == m_nScrollTarget) return;
    for (QPropertyAnimation* running : findChildren<QPropertyAnimation*>()) {
        running->stop();
        delete running;
    }
    m_nScrollTarget = value;
    QScrollBar* bar = ui->scrollArea->verticalScrollBar();
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(kScrollMs);
    animation->setStartValue(bar->value());
    animation->setEndValue(value);
    connect(animation, &QPropertyAnimation::finished, this, &QSystemConfigDlg::OnScrollFinished);
    animation->start(QAbstractAnimation::KeepWhenStopped);
}

void QSystemConfigDlg::OnScrollFinished() {
    auto* animation = qobject_cast<QPropertyAnimation*>(sender());
    if (!animation) return;
    m_nScrollTarget = -1;
    animation->deleteLater();
}

void QSystemConfigDlg::GoToSection(int index) {
    MarkSection(index);
    SetScrollValue(IndexToScrollValue(index));
    if (index >= m_lstPiece.size()) return;
    QWidget* page = static_cast<QSystemConfigPiece*>(m_lstPiece[index])->GetSubWidget();
    auto* start = page ? qobject_cast<QWidget*>(page->property(kSectionJobStart).value<QObject*>()) : nullptr;
    if (start && KBGUI::IsTabStop(this, start)) {
        start->setFocus(Qt::TabFocusReason);
        return;
    }
    KBGUI::FocusFirstControl(this, m_lstPiece[index]);
}

void QSystemConfigDlg::SetBtnIndex(int index) {
    if (index >= 0 && index < m_lstNavButton.size()) SetScrollValue(IndexToScrollValue(index));
}

void QSystemConfigDlg::OnMove() { SetBtnIndex(property("dstIndex").toInt()); }

void QSystemConfigDlg::SwitchToEventCfg(int delayMs) {
    setProperty("dstIndex", m_lstNavButton.indexOf(ui->btnEvent));
    QTimer::singleShot(delayMs, this, &QSystemConfigDlg::OnMove);
}

bool QSystemConfigDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const int index = m_lstNavButton.indexOf(qobject_cast<QPushButton*>(watched));
        if (index >= 0) {
            SetScrollValue(IndexToScrollValue(index));
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* button = qobject_cast<QPushButton*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (m_lstNavButton.contains(button) &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & ~Qt::KeypadModifier)) {
            button->click();
            return true;
        }
    }
    const bool result = QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::Resize) FitFiller();
    return result;
}

void QSystemConfigDlg::FitFiller() {
    // Lets the last section scroll up to the top of the view.
    QVBoxLayout* content = ContentLayout();
    const int count = content ? content->count() : 0;
    if (count < 2) return;
    QWidget* last = content->itemAt(count - 2)->widget();
    QWidget* filler = content->itemAt(count - 1)->widget();
    if (!last || !filler) return;
    const int height = ui->scrollArea->height() - last->height() - content->contentsMargins().bottom() -
                       2 * content->spacing();
    filler->setFixedSize(filler->width(), qMax(0, height));
}

// Shown in the main window's frame, the dialog is no window of its own, so
// Qt does not move the keyboard into it as it does for a dialog window: the
// focus would stay on the page left behind and Escape would not reach the
// dialog before a Tab. It takes the focus as a dialog window does, on the
// first control of its first section, each time it opens (not on the
// control it was closed from), that section scrolled into view.
void QSystemConfigDlg::open() {
    for (ISystemConfigIO* io : m_lstConfigIO) io->Load();
    show();
    if (!KBGUI::FocusFirstControl(this, ui->scrollArea->widget())) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    ui->scrollArea->ensureWidgetVisible(QApplication::focusWidget());
}

void QSystemConfigDlg::DetachComponent() {}

// The close button, and Escape, which the base dialog sends the same way:
// leaving asks first when a page holds a change.
void QSystemConfigDlg::OnCloseBtmClicked() { OnCancel(); }

bool QSystemConfigDlg::CheckIsModified() {
    for (ISystemConfigIO* io : m_lstConfigIO)
        if (io->CheckIfModified()) return true;
    return false;
}

void QSystemConfigDlg::OnCancel() {
    if (CheckIsModified() &&
        KBGUI::KBMessageBox::ShowInformation(this, tr("Prompt"), tr("Quit without saving?"),
                                             KBGUI::KBMessageBox::kQuestionButtons,
                                             KBGUI::KBMessageBox::kNegative) != KBGUI::KBMessageBox::kYes)
        return;
    close();
}

void QSystemConfigDlg::OnSave() {
    if (OnApply()) close();
}

void QSystemConfigDlg::TakeApplySnapshot() {
    const QSystem* store = QSystem::GetInstance();
    m_bAutoStartBak = store->m_bAutoStart;
    m_bCirculateClearBak = store->m_bCirculateClear;
    m_nCirculateClearPercentBak = store->m_nCirculateClearPercent;
    m_bTimingClearBak = store->m_bTimingClear;
    m_nPicSaveDaysBak = store->m_nPicSaveDays;
    m_strPicPathBak = store->m_strSetting[kPicturePathEntry];
    m_strRecordPathBak = store->m_strSetting[kRecordPathEntry];
}

bool QSystemConfigDlg::OnApply() {
    TakeApplySnapshot();
    for (int i = 0; i < m_lstConfigIO.size(); ++i) {
        if (m_lstConfigIO[i]->Check()) continue;
        QWidget* focus = focusWidget();
        if (i < m_lstNavButton.size()) SetScrollValue(IndexToScrollValue(i));
        if (focus) focus->setFocus(Qt::OtherFocusReason);
        return false;
    }

    Notifier()->ShowModalProgressBar(true);
    // A page may refuse after the pages before it (and its own earlier
    // steps) have assigned the store, and the store may fail to reach the
    // disk; the pass then puts the whole store back, so that a later save
    // cannot persist half of a failed one.
    m_storeBeforePass = *QSystem::GetInstance();
    for (int i = 0; i < m_lstConfigIO.size(); ++i) {
        if (m_lstConfigIO[i]->Save()) continue;
        RollBackPass(i + 1);
        return false;
    }
    m_bPassPersisted = false;
    m_bInPass = true;
    emit SgnOnSaveSystemCfg();
    m_bInPass = false;
    return m_bPassPersisted;
}

void QSystemConfigDlg::RollBackPass(int savedPages) {
    static_cast<QSystemData&>(*QSystem::GetInstance()) = m_storeBeforePass;
    for (int j = 0; j < savedPages && j < m_lstConfigIO.size(); ++j)
        if (auto* commit = dynamic_cast<ISystemConfigCommit*>(m_lstConfigIO[j])) commit->AbandonSave();
    Notifier()->ShowModalProgressBar(false);
}

bool QSystemConfigDlg::PersistStore() {
    // One replacement of the file for the three groups: a failure at any
    // point leaves the file as it was, never half of this save.
    return QSystem::GetInstance()->WriteConfigs(QSystem::NorConfig | QSystem::FileConfig |
                                                QSystem::AlarmConfig);
}

void QSystemConfigDlg::OnSaveSystemConfig() {
    // Called outside a pass, the store as it is now is what a failure keeps.
    if (!m_bInPass) m_storeBeforePass = *QSystem::GetInstance();
    if (!PersistStore()) {
        RollBackPass(m_lstConfigIO.size());
        theApp.AddNotification(QString(),
                               tr("Saving the system config failed; the settings stay as they were."), 1);
        return;
    }
    m_bPassPersisted = true;
    // Told before the pages carry out the rest of their save: the status line
    // keeps the last notice, and a page whose part fails (a service that does
    // not start) must not be covered by the success.
    theApp.AddNotification(QString(), tr("System config is saved successfully."), 1);
    for (ISystemConfigIO* io : m_lstConfigIO)
        if (auto* commit = dynamic_cast<ISystemConfigCommit*>(io)) commit->CommitSave();
    UpdateAutoStartReg();
    SynGlobalDataCfgToResourceMgr();
    Notifier()->ShowModalProgressBar(false);
    AskForRestart();
}

void QSystemConfigDlg::AskForRestart() {
    QSystem* store = QSystem::GetInstance();
    if (!(store->m_bLanguageChanged || store->m_bSkinChanged || store->m_bOrganizationChanged ||
          store->m_bAutoLoginChanged || store->m_bLogSaveDaysChanged || store->m_bDevTreeChanged ||
          store->m_bSipPortChanged))
        return;
    if (KBGUI::KBMessageBox::ShowInformation(parentWidget(), tr("Prompt"),
                                             tr("Do you need to restart switch system config immediately?"),
                                             KBGUI::KBMessageBox::kQuestionButtons,
                                             KBGUI::KBMessageBox::kNegative) == KBGUI::KBMessageBox::kYes) {
        NotifyMainWgtClose();
        return;
    }
    store->m_bLanguageChanged = false;
    store->m_bSkinChanged = false;
    store->m_bAutoLoginChanged = false;
    store->m_bLogSaveDaysChanged = false;
    store->m_bDevTreeChanged = false;
    store->m_bSipPortChanged = false;
    // The intercom page that could undo its organisation change is not built
    // by this dialog, so only the flag is cleared.
    store->m_bOrganizationChanged = false;
}

void QSystemConfigDlg::UpdateAutoStartReg() {
    const bool autoStart = QSystem::GetInstance()->m_bAutoStart;
    if (m_bAutoStartBak == autoStart) return;
    m_bAutoStartBak = autoStart;
    AutoStartEntry::Update(autoStart);
}

void QSystemConfigDlg::SynGlobalDataCfgToResourceMgr() {
    const QSystem* store = QSystem::GetInstance();
    if (!m_bGlobalDataUnsaved && m_bTimingClearBak == store->m_bTimingClear &&
        m_nPicSaveDaysBak == store->m_nPicSaveDays &&
        m_strPicPathBak == store->m_strSetting[kPicturePathEntry] &&
        m_strRecordPathBak == store->m_strSetting[kRecordPathEntry] &&
        m_bCirculateClearBak == store->m_bCirculateClear &&
        m_nCirculateClearPercentBak == store->m_nCirculateClearPercent)
        return;
    Larder::tagSysGloalPath path;
    path.strPicPath = store->m_strSetting[kPicturePathEntry].toUtf8().toStdString();
    path.strRecordPath = store->m_strSetting[kRecordPathEntry].toUtf8().toStdString();
    Larder::tagSysCirculateClear circulate;
    circulate.bCirculateClear = store->m_bCirculateClear;
    circulate.nCirculateClearPercent = store->m_nCirculateClearPercent;
    m_bGlobalDataUnsaved = !Larder::CLarder::SynSystemGlobalDataCfg(circulate, store->m_bTimingClear,
                                                                    store->m_nPicSaveDays, path);
    if (!m_bGlobalDataUnsaved) return;
    // What the file holds now: the new settings, whose folder could not be
    // synced, or the old ones.
    Larder::tagSysCirculateClear heldCirculate;
    bool heldTiming = false;
    int heldDays = 0;
    Larder::tagSysGloalPath heldPath;
    const bool inPlace =
        Larder::CLarder::GetSystemGlobalDataCfg(heldCirculate, heldTiming, heldDays, heldPath) &&
        heldCirculate.bCirculateClear == circulate.bCirculateClear &&
        heldCirculate.nCirculateClearPercent == circulate.nCirculateClearPercent &&
        heldTiming == store->m_bTimingClear && heldDays == store->m_nPicSaveDays &&
        heldPath.strPicPath == path.strPicPath && heldPath.strRecordPath == path.strRecordPath;
    theApp.AddNotification(
        QString(),
        inPlace ? tr("Saved, but not yet safe from a power cut: the storage settings (GlobalData.ini).")
                : tr("The storage settings (GlobalData.ini) could not be saved: the clean-up of pictures and "
                     "records keeps its earlier settings until the next save."),
        1);
}

void QSystemConfigDlg::NotifyMainWgtClose() {
    QWidget* top = parentWidget();
    if (!top) {
        Notifier()->AddTextNotification(tr("Get main widget failed!"));
        return;
    }
    while (top->parentWidget()) top = top->parentWidget();
    QCommon::QtSendMessage(top, kMsgRestart, 0, 0, 0);
}

void QSystemConfigDlg::customEvent(QEvent* event) {
    if (!event || event->type() != ModuleMessageEvent::EventType) return;
    const auto* msg = static_cast<ModuleMessageEvent*>(event);
    switch (msg->code) {
        case kMsgQueryUnsaved: {
            auto* answer = reinterpret_cast<QString*>(msg->arg1);
            if (CheckIsModified() && answer) *answer = tr("Configuration not saved.");
            break;
        }
        case kMsgRecoverWindow: {
            auto** answer = reinterpret_cast<QRecoverSubWndBase**>(msg->arg2);
            if (QSystem::GetInstance()->m_nInitialPage == kResumeLastPage && answer)
                *answer = new QRecoverSubWndBase(static_cast<int>(msg->arg1), MODULE_INDEX_SYSTEMCONFIG,
                                                 QByteArrayLiteral("QRecoverSubWndBase"), !isHidden());
            break;
        }
        case kMsgShowEmail: {
            const int index = m_lstNavButton.indexOf(ui->btnEmail);
            if (index >= 0) SetScrollValue(IndexToScrollValue(index));
            break;
        }
        default:
            break;
    }
}
