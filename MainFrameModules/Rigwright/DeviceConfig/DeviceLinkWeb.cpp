#include "DeviceConfig/DeviceLinkWeb.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QFile>
#include <QSharedMemory>
#include <QTimer>
#include <QWindow>

#include "WDXMoudleManager.h"
#include "Groundwork/QCommon.h"
#include "Hearth/QContainManager.h"
#include "Hearth/SimWebPageRefusal.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBSkin.h"
#include "KWDXLogic/KWDXLogic.h"
#include "PageletLink.h"
#include "SpawnProcess/SpawnProcess.h"
#include "XKeyboard.h"
#include "kbl/DPrintLog.h"
#include "ui_DeviceLinkWeb.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Rigwright {

namespace {

constexpr int kPollMs = 25;
constexpr int kLoadTickMs = 1000;
constexpr int kLoadTicks = 15;
// Consecutive polls without the program's segment before it is started
// again: the 202nd missing poll, about five seconds.
constexpr int kMissedPolls = 201;
// Qt's standard Yes and No: alone, Yes is the box's "OK".
constexpr int kButtonYes = 0x4000;
constexpr int kButtonNo = 0x10000;
constexpr qint64 kMsgWebPageClosed = 17;

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("DeviceConfig/DeviceLinkWeb", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

KBGUI::KBMessageNotify* Notifier() { return KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance(); }

// The launcher makes the application folder current.
QString ApplicationFolder() { return KBGUI::KBDir::GetCurrentPath(); }

// Attaches the segment afresh: a segment the program has meanwhile made
// again is found, and one it left behind goes once nobody holds it. A
// segment that is not this user's own is never used: the page would write
// the device's login into it.
bool Reattach(QSharedMemory* segment) {
    if (segment == nullptr) return false;
    if (segment->isAttached()) segment->detach();
    return PageletLink::AttachPrivate(*segment);
}

// Once for the client's life: it holds for every program it starts.
void NoteNoDescriptors(int error) {
    static bool noted = false;
    if (noted) return;
    noted = true;
    LogLine(5, "StartWebProgram",
            QStringLiteral("process descriptors are refused (%1): the program is followed by its process id "
                           "and start time, and a process of that id with another start time is never "
                           "signalled")
                .arg(QString::fromLocal8Bit(strerror(error))));
}

// A key the client's window takes wherever its keyboard is, and what takes
// it: the menu bar (its title's letter) or the action (its shortcut).
struct WindowKey {
    QKeySequence key;
    QMenuBar* menuBar;
    QAction* action;
};

// The shortcuts of an enabled and shown action that Qt takes wherever the
// window's focus is (not only in its own widget).
void AddActionKeys(QAction* action, QList<WindowKey>& keys) {
    if (!action->isVisible() || !action->isEnabled() || action->shortcutContext() == Qt::WidgetShortcut)
        return;
    for (const QKeySequence& key : action->shortcuts()) keys.append({key, nullptr, action});
}

// Those of the menu's entries, its submenus' too.
void AddMenuKeys(const QMenu* menu, QList<WindowKey>& keys) {
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr && action->isVisible() && action->isEnabled())
            AddMenuKeys(action->menu(), keys);
        AddActionKeys(action, keys);
    }
}

// The letters of the window's menu titles (Alt+F for "&File"), and the
// shortcuts of their menus' entries and of the window's own actions.
QList<WindowKey> WindowKeys(QWidget* window) {
    QList<WindowKey> keys;
    for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
        if (bar->window() != window || bar->isHidden()) continue;
        for (QAction* title : bar->actions()) {
            if (!title->isVisible() || !title->isEnabled()) continue;
            const QKeySequence letter = QKeySequence::mnemonic(title->text());
            if (!letter.isEmpty()) keys.append({letter, bar, nullptr});
            if (title->menu() != nullptr) AddMenuKeys(title->menu(), keys);
        }
    }
    for (QAction* action : window->actions()) AddActionKeys(action, keys);
    return keys;
}

// Acts on the key as the window does: the bar opens the title's menu with
// its first entry chosen, as it does when it is given the letter; the
// action is triggered. false when nothing in the window takes the key.
bool DeliverWindowKey(QWidget* window, const QKeySequence& key) {
    for (const WindowKey& taker : WindowKeys(window)) {
        if (taker.key != key) continue;
        if (taker.action != nullptr) {
            taker.action->trigger();
            return true;
        }
        const int code = key[0] & ~int(Qt::KeyboardModifierMask);
        QKeyEvent letter(QEvent::KeyPress, code,
                         Qt::KeyboardModifiers(key[0] & int(Qt::KeyboardModifierMask)),
                         QString(QChar(code)).toLower());
        QCoreApplication::sendEvent(taker.menuBar, &letter);
        return letter.isAccepted();
    }
    return false;
}

}  // namespace

DeviceLinkWeb::DeviceLinkWeb(QWidget* parent)
    : QWidget(parent),
      ui(new Ui::DeviceLinkWeb),
      m_pReadTimer(new QTimer()),
      m_pLoadTimer(new QTimer()),
      m_nLoadCount(0),
      m_nMissCount(0),
      m_nWinId(0),
      m_pWriteMem(nullptr),
      m_pReadMem(nullptr),
      m_pContainer(nullptr),
      m_bUrlOwed(false),
      m_bStarting(false),
      m_nStartPolls(0),
      m_bReplacing(false),
      m_nEndPolls(0),
      m_bAsking(false) {
    ui->setupUi(this);
    ui->labPageLine->hide();
    connect(ui->btnOwnWindow, &QPushButton::clicked, this, &DeviceLinkWeb::OnOwnWindow);
    // The pane's size changes with the skin and the layout around it too.
    ui->wgtWeb->installEventFilter(this);
    m_pReadTimer->setInterval(kPollMs);
    m_pLoadTimer->setInterval(kLoadTickMs);
    connect(m_pReadTimer, &QTimer::timeout, this, &DeviceLinkWeb::OnReadTimeout);
    connect(m_pLoadTimer, &QTimer::timeout, this, &DeviceLinkWeb::OnLoadTimeout);
    connect(this, &DeviceLinkWeb::SignalFinishLoadWeb, this, &DeviceLinkWeb::OnFinishLoadWeb);
    connect(this, &DeviceLinkWeb::SignalCloseDeviceLinkWeb, this, &DeviceLinkWeb::OnCloseDeviceLinkWeb);
    m_pWriteMem =
        new QSharedMemory(PageletLink::SegmentKey(PageletLink::kProgramToPageKey, ApplicationFolder()));
    m_pReadMem =
        new QSharedMemory(PageletLink::SegmentKey(PageletLink::kPageToProgramKey, ApplicationFolder()));
}

DeviceLinkWeb::~DeviceLinkWeb() {
    delete m_pContainer;
    WriteToShareMem(PacketJson("Exit", std::string()));
    m_pReadTimer->stop();
    delete m_pReadTimer;
    m_pLoadTimer->stop();
    delete m_pLoadTimer;
    for (QSharedMemory* segment : {m_pWriteMem, m_pReadMem}) {
        if (segment->isAttached()) segment->detach();
        delete segment;
    }
    delete ui;
}

bool DeviceLinkWeb::OpenPagelet(int64_t iDevID) {
    if (!OcxInstalled()) {
        LogLine(6, "OpenPagelet", QStringLiteral("Ocx register failed!"));
        return false;
    }
    KWDXLogic::tagOrgDevice device;
    if (theApp.pDeviceManager != nullptr) {
        theApp.pDeviceManager->GetOrgDevice(iDevID, device);
    }
    m_strURL = DeviceUrl(device);
    m_strUser = device.strUser;
    m_strPassword = device.strPassword;
    if (RefusedForLock()) {
        return true;
    }
    ShowNotServed(Hearth::SimWebPageRefusal(iDevID));
    SetUrl();
    StartLoadWatch();
    return true;
}

QString DeviceLinkWeb::DeviceUrl(const KWDXLogic::tagOrgDevice& device) {
    // The address alone: the record's port is the device's login port, where
    // the SDK speaks its own protocol; the web page is served on HTTP's port.
    return QStringLiteral("http://%1").arg(QString::fromUtf8(device.strIp.c_str()));
}

std::string DeviceLinkWeb::OpenUrlMessage() const {
    return PageletLink::OpenUrlJson(m_strURL.toStdString(), m_strUser, m_strPassword);
}

// The whole text fits in the pipe's buffer, so it is written before the
// program starts, and the write end closed: the program reads it to its end.
int DeviceLinkWeb::LoginPipe() const {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        LogLine(6, "LoginPipe", QStringLiteral("no pipe for the login: %1").arg(strerror(errno)));
        return -1;
    }
    const std::string text = PageletLink::LoginJson(m_strUser, m_strPassword);
    const bool written = write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(ends[1]);
    if (!written) {
        LogLine(6, "LoginPipe", QStringLiteral("the login does not fit in the pipe"));
        ::close(ends[0]);
        return -1;
    }
    return ends[0];
}

bool DeviceLinkWeb::OcxInstalled() {
    QString path = ApplicationFolder() + QStringLiteral("/Quillpane.dll");
    path.replace(QStringLiteral(".dll"), QStringLiteral("_d.dll"), Qt::CaseSensitive);
    return QCommon::RegistOcx(path);
}

bool DeviceLinkWeb::OcxUnInstalled() {
    if (!QCommon::IsRegistOcx(QStringLiteral("QUILLPANE.QuillpaneCtrl.1"))) {
        return false;
    }
    QString path = ApplicationFolder() + QStringLiteral("/Quillpane.dll");
    path.replace(QStringLiteral(".dll"), QStringLiteral("_d.dll"), Qt::CaseSensitive);
    return QCommon::UnRegistOcx(path);
}

bool DeviceLinkWeb::IsAttachWriteShare() { return Reattach(m_pReadMem); }

bool DeviceLinkWeb::IsAttachReadShare() { return Reattach(m_pWriteMem); }

std::string DeviceLinkWeb::PacketJson(const std::string& method, const std::string& value) {
    return PageletLink::PacketJson(method, value.empty() ? kbl::Json::Value() : kbl::Json::Value(value));
}

std::string DeviceLinkWeb::ParserString(const kbl::Json::Value& root, const char* key) {
    return PageletLink::ParserString(root, key);
}

int DeviceLinkWeb::ParserInt(const kbl::Json::Value& root, const char* key) {
    const int64_t value = PageletLink::ParserInt(root, key);
    return value >= INT32_MIN && value <= INT32_MAX ? static_cast<int>(value) : -1;
}

// The message (an "OpenUrl" carries the device's login) is never logged:
// its method is. The segment holds one message: one the program has not
// taken yet (it polls every 25 ms) is never written over, as an "OpenUrl"
// answered by the "WebShow" of the load before would be lost; the next
// waits for the next poll. "Exit" goes at once, as the page goes.
void DeviceLinkWeb::WriteToShareMem(const std::string& message) {
    kbl::Json::Value root;
    PageletLink::Parse(message, root);
    const std::string method = ParserString(root, "method");
    LogLine(4, "WriteToShareMem", QStringLiteral("in [%1]").arg(QString::fromStdString(method)));
    if (m_pReadMem == nullptr || !Reattach(m_pReadMem)) {
        m_outbox.clear();
        return;
    }
    if (method == "Exit") {
        m_outbox.clear();
        if (PageletLink::WriteMessage(*m_pReadMem, message)) {
            LogLine(4, "WriteToShareMem", QStringLiteral("out success"));
        }
        return;
    }
    m_outbox.push_back(message);
    SendOutbox();
}

void DeviceLinkWeb::SendOutbox() {
    while (!m_outbox.empty() && m_pReadMem != nullptr && m_pReadMem->isAttached() &&
           PageletLink::IsEmpty(*m_pReadMem) && PageletLink::WriteMessage(*m_pReadMem, m_outbox.front())) {
        m_outbox.pop_front();
        LogLine(4, "WriteToShareMem", QStringLiteral("out success"));
    }
}

bool DeviceLinkWeb::ReadFromShareMem(std::string& text) {
    return m_pWriteMem != nullptr && PageletLink::ReadMessage(*m_pWriteMem, text);
}

void DeviceLinkWeb::DealwithRecvDate(const std::string& text) {
    if (text.empty()) {
        return;
    }
    LogLine(4, "DealwithRecvDate", QString::fromStdString(text));
    kbl::Json::Value root;
    if (!PageletLink::Parse(text, root)) {
        LogLine(6, "DealwithRecvDate", QStringLiteral("parse! failed!"));
        return;
    }
    const std::string method = ParserString(root, "method");
    if (method == "WebWindowID") {
        // The program is up: its start is over.
        m_bStarting = false;
        const int iWinId = ParserInt(root, "value");
        if (iWinId == m_nWinId) {
            LogLine(4, "DealwithRecvDate", QStringLiteral("repeat winid not need add!"));
            return;
        }
        if (iWinId != -1) {
            EmbedWindow(iWinId);
        }
    } else if (method == "LoadComplete") {
        WriteToShareMem(PacketJson("WebShow", std::string()));
        // Something at the device's address answered after all.
        ShowNotServed(QString());
        OnFinishLoadWeb(false);
    } else if (method == "OwnWindowClosed") {
        TakeKeyboardBack(true);
    } else if (method == "ClientKey") {
        TakeKeyFromPage(QKeySequence::fromString(QString::fromStdString(ParserString(root, "value")),
                                                 QKeySequence::PortableText));
    } else if (method == "RefusedPage") {
        // The program shows the device's pages only: the load ended empty.
        m_pLoadTimer->stop();
        Notifier()->ShowModalProgressBar(false);
        const QString host = QString::fromStdString(ParserString(root, "value"));
        LogLine(5, "DealwithRecvDate",
                QStringLiteral("the device's web page sent it on to %1, which is not shown").arg(host));
        ShowWhyNotThere(tr("This device's web page sent it on to another address (%1), which is not shown: "
                           "only the device's own pages are.")
                            .arg(host));
    } else if (method == "InaccessiblePage") {
        m_pLoadTimer->stop();
        Notifier()->ShowModalProgressBar(false);
        // The page's line says why already.
        if (m_bNotServed) {
            return;
        }
        KBGUI::KBMessageBox::ShowInformation(
            this, tr("Prompt"),
            tr("The device does not support Internet Explorer, please use other browsers!"), kButtonYes);
        emit SignalCloseDeviceLinkWeb();
    }
}

void DeviceLinkWeb::EmbedWindow(int iWinId) {
    delete m_pContainer;
    m_pContainer = nullptr;
    m_nWinId = iWinId;
    QWindow* window = QWindow::fromWinId(static_cast<WId>(static_cast<unsigned int>(iWinId)));
    if (window == nullptr) {
        LogLine(5, "EmbedWindow",
                QStringLiteral("the platform %1 embeds no windows").arg(QGuiApplication::platformName()));
        return;
    }
    m_pContainer = QWidget::createWindowContainer(window, ui->wgtWeb, Qt::FramelessWindowHint);
    // What a reader finds in the page's place: the program's own window,
    // read as that program's.
    m_pContainer->setAccessibleName(tr("Device web page"));
    m_pContainer->setAccessibleDescription(ui->btnOwnWindow->toolTip());
    // Not over a line that says why the page is not there.
    m_pContainer->setVisible(ui->labPageLine->isHidden());
    FitContainer();
}

// Wider and taller than the pane, which cuts off the borders of the
// program's page. The container stays out of the pane's layout: there, a
// size larger than the pane would make the pane and then the container grow
// on every resize, up to the size of the screen.
void DeviceLinkWeb::FitContainer() {
    if (m_pContainer != nullptr) {
        m_pContainer->setGeometry(0, 0, ui->wgtWeb->width() + 16, ui->wgtWeb->height() + 38);
    }
}

void DeviceLinkWeb::SetUrl() {
    if (m_bReplacing) {
        // The program that follows the hung one is started with this URL.
        LogLine(4, "SetUrl", QStringLiteral("the program (%1) is being ended").arg(m_program.Pid()));
        return;
    }
    if (ProgramUp()) {
        WriteToShareMem(OpenUrlMessage());
        m_bUrlOwed = false;
    } else if (m_program.IsRunning()) {
        // Started and not up yet: a second program would fight it over the
        // segments. It shows the URL it was started with, or is sent this one.
        m_bUrlOwed = m_strURL != m_strStartedUrl || m_strUser + '\n' + m_strPassword != m_strStartedLogin;
        LogLine(4, "SetUrl", QStringLiteral("the program (%1) is still starting").arg(m_program.Pid()));
    } else {
        StartWebProgram();
    }
}

// Segments that a killed program left stay until nobody is attached to them
// any more: only a program that holds the folder's lock is up.
bool DeviceLinkWeb::ProgramUp() {
    return Reattach(m_pWriteMem) && Reattach(m_pReadMem) &&
           PageletLink::IsProgramLockHeld(ApplicationFolder());
}

void DeviceLinkWeb::SendOwedUrl() {
    if (m_bUrlOwed && ProgramUp()) {
        WriteToShareMem(OpenUrlMessage());
        m_bUrlOwed = false;
    }
}

bool DeviceLinkWeb::ProgramRunning() { return m_program.IsRunning(); }

// The URL goes in the program's environment, the login through a pipe of
// its own: neither on its command line nor in its environment, which other
// programs can read.
void DeviceLinkWeb::StartWebProgram() {
    if (m_program.IsRunning()) {
        LogLine(4, "StartWebProgram", QStringLiteral("the program (%1) runs already").arg(m_program.Pid()));
        return;
    }
    if (RefusedForLock()) {
        return;
    }
    for (QSharedMemory* segment : {m_pWriteMem, m_pReadMem}) {
        if (segment->isAttached()) segment->detach();
    }
    // The new program is started with the URL: nothing owed to the old one.
    m_outbox.clear();
    // A window id counts as a repeat only from the program that announced it:
    // the X server hands a new program the ids of one that has ended, and the
    // new program's window would otherwise stay outside the page.
    m_nWinId = 0;
    m_nMissCount = 0;
    const QString folder = ApplicationFolder();
    const QString program = QDir(folder).absoluteFilePath(QString::fromLatin1(PageletLink::kProgramName));
    SpawnOptions options;
    options.program = QFile::encodeName(program).toStdString();
    options.workingFolder = QFile::encodeName(folder).toStdString();
    options.environment = {
        std::string(PageletLink::kUrlVariable) + "=" + m_strURL.toLocal8Bit().toStdString(),
        std::string(PageletLink::kClientKeysVariable) + "=" + ClientKeys().toStdString()};
    options.input = SpawnStream::Inherit;
    const int login = LoginPipe();
    if (login >= 0) {
        options.descriptors.push_back({login, PageletLink::kLoginDescriptor});
        options.environment.push_back(std::string(PageletLink::kLoginVariable) + "=" +
                                      std::to_string(PageletLink::kLoginDescriptor));
    }
    if (m_lifeline.IsValid()) {
        options.input = SpawnStream::Descriptor;
        options.inputDescriptor = m_lifeline.ProgramEnd();
        options.environment.push_back(std::string(PageletLink::kLifelineVariable) + "=stdin");
    }
    // Detached, and followed by its process id: it is the system's child, so
    // that no zombie of it waits for the client, whose lifeline still ends it.
    pid_t pid = 0;
    std::string why;
    const bool started = SpawnDetached(options, &pid, &why);
    if (login >= 0) ::close(login);
    if (!started) {
        // "cannot start <program>: <why>".
        LogLine(6, "StartWebProgram", QString::fromLocal8Bit(why.c_str()));
        return;
    }
    m_program.Follow(pid);
    if (m_program.DescriptorError() != 0) {
        NoteNoDescriptors(m_program.DescriptorError());
    }
    m_strStartedUrl = m_strURL;
    m_strStartedLogin = m_strUser + '\n' + m_strPassword;
    m_bUrlOwed = false;
    m_bStarting = true;
    m_nStartPolls = 0;
    LogLine(4, "StartWebProgram", QStringLiteral("started %1 (%2)").arg(program).arg(pid));
}

void DeviceLinkWeb::OnReadTimeout() {
    // One program at a time: the next one only once the hung one has gone.
    if (m_bReplacing) {
        WatchEnd();
        return;
    }
    if (Reattach(m_pWriteMem)) {
        std::string text;
        if (ReadFromShareMem(text)) {
            DealwithRecvDate(text);
        }
        if (!m_outbox.empty() && Reattach(m_pReadMem)) {
            SendOutbox();
        }
        m_nMissCount = 0;
        SendOwedUrl();
        WatchStart();
        return;
    }
    // No program runs: the id of the window embedded last is free again.
    m_nWinId = 0;
    // The page's own window went with its program: the keyboard comes back
    // here, as when that window closes. Without a window manager, nobody
    // gives it then: X leaves it to the root window, and refuses Qt's
    // request of the time of this program's last event.
    if (m_bOwnWindow && !m_program.IsRunning()) {
        LogLine(5, "OnReadTimeout", QStringLiteral("the program ended while the page was in its own window"));
        TakeKeyboardBack(true);
        QString why;
        if (!Pagelet::XKeyboard(window()).TakeFromNobodyOr(m_nOwnWindowProgram, &why))
            LogLine(4, "OnReadTimeout", QStringLiteral("the keyboard is left where it is: %1").arg(why));
    }
    // The program started last is still coming up: its segment is not
    // missing yet.
    if (m_program.IsRunning()) {
        m_nMissCount = 0;
        WatchStart();
        return;
    }
    // The page on show went dark: the program is started again.
    WaitForProgram();
    // Not while the page is hidden: nobody would see the page loaded, and
    // the device would be logged in to every five seconds while its page
    // cannot load. Shown again, it is started at once (showEvent).
    if (m_nMissCount >= kMissedPolls && isVisible()) {
        StartWebProgram();
        m_nMissCount = 0;
    }
    if (m_nMissCount < kMissedPolls) {
        ++m_nMissCount;
    }
}

void DeviceLinkWeb::WatchStart() {
    if (!m_bStarting) {
        return;
    }
    if (!m_program.IsRunning()) {
        // It ended by itself; the missing polls start the next one.
        m_bStarting = false;
        return;
    }
    if (++m_nStartPolls >= kStartDeadlinePolls) {
        EndHungProgram(QStringLiteral("showed no window within %1 polls (about %2 s)")
                           .arg(kStartDeadlinePolls)
                           .arg(kStartDeadlinePolls * kPollMs / 1000));
    }
}

// Through the descriptor the page holds: never another process that was
// given the program's id since.
void DeviceLinkWeb::EndHungProgram(const QString& why) {
    LogLine(5, "EndHungProgram",
            QStringLiteral("the program (%1) %2: it is ended, and the next one starts once it has gone")
                .arg(m_program.Pid())
                .arg(why));
    m_bStarting = false;
    m_bReplacing = true;
    m_nEndPolls = 0;
    m_program.End();
    WaitForProgram();
}

// A kill takes effect once the process leaves the kernel: one stuck there
// (on a network folder that no longer answers, say) cannot be ended, and
// the page would wait for it in silence.
void DeviceLinkWeb::WatchEnd() {
    if (m_program.IsRunning()) {
        if (++m_nEndPolls == kEndOverduePolls) {
            LogLine(
                6, "WatchEnd",
                QStringLiteral("the program (%1) was killed and has not ended after %2 polls (about %3 s)")
                    .arg(m_program.Pid())
                    .arg(kEndOverduePolls)
                    .arg(kEndOverduePolls * kPollMs / 1000));
            StopLoadWatch();
            ShowPageLine(tr("The device configuration page's program (process %1) does not end, so the page "
                            "cannot be shown. It is shown as soon as the program has ended; if it does not "
                            "end, restart the computer.")
                             .arg(m_program.Pid()));
        }
        return;
    }
    m_bReplacing = false;
    m_nWinId = 0;
    ShowPageLine(QString());
    // Hidden, it is started once the page is shown again (showEvent).
    if (isVisible()) {
        StartWebProgram();
        WaitForProgram();
    }
}

// Not over another pane: the page hidden is waited for by nobody. A load
// watch under way goes on counting, so that a program that keeps ending is
// asked about once the watch is up. Called while the page polls.
void DeviceLinkWeb::WaitForProgram() {
    // Nor while the time-out question is open: its answer decides.
    if (m_bAsking) {
        return;
    }
    if (isVisible() && !m_pLoadTimer->isActive()) {
        WatchLoad();
    }
}

void DeviceLinkWeb::ShowPageLine(const QString& text) {
    ui->labPageLine->setText(text);
    ui->labPageLine->setVisible(!text.isEmpty());
    if (m_pContainer != nullptr) {
        m_pContainer->setVisible(text.isEmpty());
    }
}

void DeviceLinkWeb::ShowNotServed(const QString& why) {
    if (why.isEmpty()) {
        if (m_bNotServed) {
            ShowPageLine(QString());
        }
        m_bNotServed = false;
        return;
    }
    LogLine(5, "ShowNotServed", QStringLiteral("the device's web page is not served: %1").arg(why));
    ShowWhyNotThere(tr("This device's web page is not served: %1. The page is shown here if its address "
                       "answers after all.")
                        .arg(why));
}

void DeviceLinkWeb::ShowWhyNotThere(const QString& line) {
    m_bNotServed = true;
    ShowPageLine(line);
}

void DeviceLinkWeb::OnOwnWindow() {
    WriteToShareMem(PacketJson("OwnWindow", std::string()));
    m_bOwnWindow = true;
    m_nOwnWindowProgram = m_program.Pid();
    ShowPageLine(
        tr("The device's web page is open in its own window. Press Escape there or close it to "
           "come back."));
}

// The program's window had the keyboard: the client's window takes it back,
// with the focus on the button that opens the page's own window.
bool DeviceLinkWeb::TakeKeyboardBack(bool ownWindowClosed) {
    // A key of the embedded window told late never takes the keyboard from
    // the page's own window.
    if (!ownWindowClosed && m_bOwnWindow) {
        return false;
    }
    if (ownWindowClosed && m_bOwnWindow) {
        m_bOwnWindow = false;
        ShowPageLine(QString());
    }
    ui->btnOwnWindow->setFocus(Qt::OtherFocusReason);
    // A key that left the embedded window has given this window the X
    // keyboard already (the program did, at the key's time): asked for again,
    // it would move once more, under the menu the key opens.
    if (ownWindowClosed) {
        window()->activateWindow();
    }
    return true;
}

// The button comes before the page: Escape and Shift+Tab leave it there,
// Tab goes on from it to what follows the page, and a key of the window
// goes to what takes it there.
void DeviceLinkWeb::TakeKeyFromPage(const QKeySequence& key) {
    LogLine(4, "TakeKeyFromPage", QStringLiteral("%1 left the page").arg(key.toString()));
    m_windowKey = QKeySequence();
    if (!TakeKeyboardBack(false)) {
        return;
    }
    if (key == QKeySequence(Qt::Key_Tab)) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(ui->btnOwnWindow, &tab);
    } else if (key != QKeySequence(Qt::Key_Escape) && key != QKeySequence(Qt::SHIFT | Qt::Key_Tab)) {
        // Once the window has the keyboard: a menu opened before would close
        // as the window becomes active.
        m_windowKey = key;
        if (window()->isActiveWindow()) {
            DeliverKeyFromPage();
        } else {
            window()->installEventFilter(this);
        }
    }
}

void DeviceLinkWeb::DeliverKeyFromPage() {
    const QKeySequence key = m_windowKey;
    m_windowKey = QKeySequence();
    if (!key.isEmpty() && !DeliverWindowKey(window(), key)) {
        LogLine(5, "TakeKeyFromPage", QStringLiteral("nothing in the window takes %1").arg(key.toString()));
    }
}

QString DeviceLinkWeb::ClientKeys() const {
    QList<QKeySequence> keys;
    for (const WindowKey& taker : WindowKeys(window())) {
        if (taker.key.count() == 1 && !keys.contains(taker.key)) keys.append(taker.key);
    }
    return QKeySequence::listToString(keys, QKeySequence::PortableText);
}

void DeviceLinkWeb::OnLoadTimeout() {
    if (++m_nLoadCount >= kLoadTicks) {
        m_nLoadCount = 0;
        emit SignalFinishLoadWeb(true);
    }
}

void DeviceLinkWeb::StartLoadWatch() {
    if (!m_pReadTimer->isActive()) {
        m_pReadTimer->start();
    }
    WatchLoad();
}

void DeviceLinkWeb::WatchLoad() {
    // The line in the page's place says why nothing loads.
    if (!ui->labPageLine->isHidden()) {
        return;
    }
    m_nLoadCount = 0;
    m_pLoadTimer->start();
    Notifier()->ShowModalProgressBar(true);
}

void DeviceLinkWeb::OnStartLoadWeb() { StartLoadWatch(); }

void DeviceLinkWeb::StopLoadWatch() {
    if (m_pLoadTimer->isActive()) {
        m_pLoadTimer->stop();
        Notifier()->ShowModalProgressBar(false);
    }
}

void DeviceLinkWeb::OnFinishLoadWeb(bool bTimeOut) {
    m_pLoadTimer->stop();
    Notifier()->ShowModalProgressBar(false);
    if (!bTimeOut) {
        return;
    }
    m_bAsking = true;
    const int answer = KBGUI::KBMessageBox::ShowInformation(
        this, tr("Prompt"), tr("The device configuration page loading timed out, reload?"),
        kButtonYes | kButtonNo);
    m_bAsking = false;
    if (answer == kButtonYes) {
        // A program still starting after the whole load watch is hung: the
        // reload is a new one.
        if (m_bStarting && m_program.IsRunning()) {
            EndHungProgram(QStringLiteral("was still starting when the page was reloaded"));
        } else {
            SetUrl();
        }
        StartLoadWatch();
    } else {
        emit SignalCloseDeviceLinkWeb();
    }
}

void DeviceLinkWeb::OnCloseDeviceLinkWeb() {
    WriteToShareMem(PacketJson("Exit", std::string()));
    if (m_pReadTimer->isActive()) {
        m_pReadTimer->stop();
    }
    QCommon::QtSendMessage(theApp.pContainManager, kMsgWebPageClosed, 0, 1, 0);
}

void DeviceLinkWeb::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitContainer();
}

bool DeviceLinkWeb::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->wgtWeb && event->type() == QEvent::Resize) {
        FitContainer();
    }
    // The window has the keyboard the page's key gave it: the key acts, after
    // the activation has been told to the window's widgets.
    if (watched == window() && event->type() == QEvent::WindowActivate) {
        watched->removeEventFilter(this);
        QMetaObject::invokeMethod(this, &DeviceLinkWeb::DeliverKeyFromPage, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// A program that ended while the page was hidden (however shortly) is
// started again on the next poll, unless opening a device (which follows the
// showing) does first; a program that runs meanwhile (its segment found)
// cancels that.
void DeviceLinkWeb::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_pReadTimer->isActive() && !m_bReplacing && !m_program.IsRunning()) {
        m_nMissCount = kMissedPolls;
    }
}

// A program that cannot take the lock leaves at once: started again every
// five seconds, it would leave each time, with its reason in its own log only
// and the user left with the reload question. Only the user can put it
// right; the next open checks again.
bool DeviceLinkWeb::RefusedForLock() {
    const QString why = PageletLink::ProgramLockRefusal(ApplicationFolder());
    if (why.isEmpty()) {
        if (m_bLockRefused) {
            m_bLockRefused = false;
            ShowPageLine(QString());
        }
        return false;
    }
    LogLine(6, "RefusedForLock", QStringLiteral("no program can take the lock: %1").arg(why));
    m_bLockRefused = true;
    ShowPageLine(tr("The device's web page cannot be shown: its helper program cannot take its lock, "
                    "because %1. Once this is put right, choose the device again.")
                     .arg(why));
    m_pReadTimer->stop();
    StopLoadWatch();
    emit SignalNoProgramLock();
    return true;
}

}  // namespace Rigwright
