#include "Groundwork/AlarmEventManager.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include "AlarmEventSource.h"
#include "AlarmSpace.h"
#include "UnstoredAlarms.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventStatusManager.h"
#include "Groundwork/AlarmSchemeManager.h"
#include "Groundwork/Testing.h"
#include "Keystone/Testing.h"
#include "kbl/DListenerSet.h"
#include "kbl/DTaskThread.h"

IAlarmEventListener::~IAlarmEventListener() = default;
IACSAlarmEventListener::~IACSAlarmEventListener() = default;

class AlarmEventManager::Private final : public Groundwork::IAlarmEventSink {
public:
    explicit Private(AlarmEventManager* owner) : q(owner), thread("AlarmEventMgr") {}

    // On any thread: the event is built, stored and delivered on "AlarmEventMgr".
    void PostAlarmEvent(Groundwork::AlarmEventBuilder build) override {
        Intake item;
        item.build = std::move(build);
        Enqueue(std::move(item));
    }

    void PostDeviceRemoved(int64_t deviceId) override {
        Intake item;
        item.removal = true;
        item.deviceId = deviceId;
        Enqueue(std::move(item));
    }

    void Attach() {
        QMutexLocker lock(&mutex);
        if (attached) return;
        attached = true;
        source = Groundwork::AttachDeviceAlarmSource(this);
    }

    void Detach() {
        std::unique_ptr<Groundwork::IDeviceAlarmSource> old;
        {
            QMutexLocker lock(&mutex);
            attached = false;
            old = std::move(source);
        }
        old.reset();
        // The events the store could not take yet get a last try.
        if (waitingToBeStored.load()) {
            thread.Post([this] { LastTry(); });
            WaitIdle(kLastTryMs);
        }
        thread.Stop();
        std::vector<Intake> dropped;
        std::lock_guard<std::mutex> lock(queueMutex);
        dropped.swap(waiting);
    }

    // true when every task posted before the call has run.
    bool WaitIdle(int timeoutMs) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        thread.Post([done] { done->set_value(); });
        return finished.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
    }

    // What an earlier run kept goes first.
    void OpenRoom() {
        unstored.OpenRoom();
        if (!unstored.empty()) Retry();
    }

private:
    // An event to build, or a device whose events leave the store.
    struct Intake {
        Groundwork::AlarmEventBuilder build;
        bool removal = false;
        int64_t deviceId = 0;
    };
    struct Built {
        AlarmEvent event;
        bool acs = false;
        bool occur = true;
    };
    // A group is one store transaction; a crash loses at most the events of
    // the group being written.
    static constexpr size_t kMaxGroup = 512;
    // How long the events the store could not take wait between tries, and
    // how long the end waits for their last one.
    static constexpr int64_t kRetryMs = 1000;
    static constexpr int kLastTryMs = 10000;

    // The first item of an empty queue posts the drain; later ones ride on it.
    void Enqueue(Intake item) {
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            first = waiting.empty();
            waiting.push_back(std::move(item));
        }
        if (first) thread.Post([this] { Drain(); });
    }

    // Takes every item waiting: the events in groups, each stored in one
    // transaction and then delivered in arrival order; a removal after the
    // events before it.
    void Drain() {
        std::vector<Intake> items;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            items.swap(waiting);
        }
        std::vector<Built> group;
        group.reserve(std::min(items.size(), kMaxGroup));
        for (Intake& item : items) {
            if (item.removal) {
                StoreAndDeliver(group);
                unstored.Forget(item.deviceId);
                q->dbManager->RemoveDeviceAlarms(item.deviceId);
                continue;
            }
            Built built;
            if (!item.build(built.event, built.acs, built.occur)) continue;
            group.push_back(std::move(built));
            if (group.size() == kMaxGroup) StoreAndDeliver(group);
        }
        StoreAndDeliver(group);
    }

    void StoreAndDeliver(std::vector<Built>& group) {
        if (group.empty()) return;
        // Stored first, so that the listeners see the row id as eventId. An
        // event the store cannot take (a full disk) still reaches the pages
        // at once, with eventId 0, and waits to be stored, after those
        // that wait already.
        for (Built& b : group) b.event.eventId = 0;
        if (unstored.empty()) {
            QVector<AlarmEvent*> events;
            events.reserve(static_cast<int>(group.size()));
            for (Built& b : group) events << &b.event;
            if (!q->dbManager->InsertAlarmEvents(events)) {
                const QString why = AlarmEventDBManager::LastWriteError();
                for (Built& b : group)
                    if (b.event.eventId == 0) unstored.Keep(b.event, why);
            }
        } else {
            // After those that wait already: the rows follow the times.
            for (Built& b : group) unstored.Keep(b.event, QString());
        }
        unstored.TellNews();
        for (Built& b : group) Deliver(b.event, b.acs, b.occur);
        group.clear();
        Groundwork::WatchAlarmStoreSpace(AlarmEventDBManager::DatabasePath());
        PostRetry();
    }

    // The waiting events in order, a group at a time, while the store takes
    // them.
    void Retry() {
        retryPosted = false;
        {
            const std::unique_lock<std::mutex> lock = Groundwork::UnstoredAlarms::Lock();
            while (!unstored.empty()) {
                std::vector<Groundwork::UnstoredAlarms::Kept>& kept = unstored.Front(lock, kMaxGroup);
                QVector<AlarmEvent*> group;
                QVector<const AlarmHandling*> handlings;
                for (Groundwork::UnstoredAlarms::Kept& k : kept) {
                    group << &k.event;
                    handlings << (k.handled ? &k.handling : nullptr);
                }
                q->dbManager->InsertAlarmEvents(group, handlings);
                if (!unstored.TakeStored(lock, AlarmEventDBManager::LastWriteError())) break;
            }
        }
        PostRetry();
    }

    void PostRetry() {
        waitingToBeStored.store(!unstored.empty());
        if (unstored.empty() || retryPosted) return;
        retryPosted = true;
        thread.Post([this] { Retry(); }, kRetryMs);
    }

    void LastTry() {
        Retry();
        unstored.GiveUp();
        waitingToBeStored.store(false);
    }

    void Deliver(const AlarmEvent& event, bool acs, bool occur) {
        if (acs) {
            acsListeners.ForEach([&event, occur](IACSAlarmEventListener* l) {
                occur ? l->OnACSEventOccur(event) : l->OnACSEventDisappear(event);
            });
            return;
        }
        listeners.ForEach([&event, occur](IAlarmEventListener* l) {
            occur ? l->OnEventOccur(event) : l->OnEventDisappear(event);
        });
    }

public:
    AlarmEventManager* q;
    kbl::DTaskThread thread;
    kbl::DListenerSet<IAlarmEventListener*> listeners;
    kbl::DListenerSet<IACSAlarmEventListener*> acsListeners;
    QMutex mutex;
    bool attached = false;
    std::unique_ptr<Groundwork::IDeviceAlarmSource> source;
    std::mutex queueMutex;
    std::vector<Intake> waiting;
    // On "AlarmEventMgr".
    Groundwork::UnstoredAlarms unstored;
    bool retryPosted = false;
    std::atomic<bool> waitingToBeStored{false};
};

struct AlarmEventManagerAccess {
    static AlarmEventManager::Private& Of(AlarmEventManager& manager) { return *manager.d; }
};

namespace {

QMutex g_instanceMutex;

QSharedPointer<AlarmEventManager>& InstanceSlot() {
    // The manager detaches from the SDK and the device manager and its thread
    // closes its store connection when it ends, also at exit: made first, they
    // and QtSql's list of connections are destroyed after it.
    static const bool servicesFirst =
        (QSqlDatabase::connectionNames(), Groundwork::TouchDeviceAlarmServices(), true);
    Q_UNUSED(servicesFirst);
    static QSharedPointer<AlarmEventManager> instance;
    return instance;
}

}  // namespace

AlarmEventManager::AlarmEventManager()
    : dbManager(new AlarmEventDBManager), statusManager(new AlarmEventStatusManager), d(new Private(this)) {
    // The switches' signal reaches the pages on the GUI thread; whoever asks
    // first, the objects live there.
    if (QCoreApplication::instance() != nullptr) {
        QThread* gui = QCoreApplication::instance()->thread();
        dbManager->moveToThread(gui);
        statusManager->moveToThread(gui);
    }
    d->thread.Post([this] { d->OpenRoom(); });
}

AlarmEventManager::~AlarmEventManager() {
    d->Detach();
    delete d;
    delete statusManager;
    delete dbManager;
}

QSharedPointer<AlarmEventManager> AlarmEventManager::Instance() {
    QMutexLocker lock(&g_instanceMutex);
    QSharedPointer<AlarmEventManager>& slot = InstanceSlot();
    if (slot.isNull()) {
        slot.reset(new AlarmEventManager);
        // The thread's store connection must close while QtSql still exists,
        // before the library's own statics go.
        if (QCoreApplication::instance() != nullptr) qAddPostRoutine(&AlarmEventManager::Shutdown);
    }
    slot->d->Attach();
    return slot;
}

void AlarmEventManager::Shutdown() {
    QSharedPointer<AlarmEventManager> manager;
    {
        QMutexLocker lock(&g_instanceMutex);
        manager = InstanceSlot();
    }
    if (manager) manager->d->Detach();
}

QSharedPointer<AlarmSchemeManager> AlarmEventManager::GetAlarmSchemeManagerPtr() {
    return AlarmSchemeManager::Instance();
}

void AlarmEventManager::AddAlarmEventListener(IAlarmEventListener* listener) {
    if (listener != nullptr) d->listeners.Add(listener);
}

void AlarmEventManager::RemoveAlarmEventListener(IAlarmEventListener* listener) {
    d->listeners.Remove(listener);
}

void AlarmEventManager::AddACSAlarmEventListener(IACSAlarmEventListener* listener) {
    if (listener != nullptr) d->acsListeners.Add(listener);
}

void AlarmEventManager::RemoveACSAlarmEventListener(IACSAlarmEventListener* listener) {
    d->acsListeners.Remove(listener);
}

namespace Groundwork {
namespace Testing {

void InjectAlarmEvent(const AlarmEvent& event, bool acs, bool occur) {
    AlarmEventManagerAccess::Of(*AlarmEventManager::Instance())
        .PostAlarmEvent([event, acs, occur](AlarmEvent& e, bool& toAcs, bool& toOccur) {
            e = event;
            e.eventState = occur ? 1 : 2;
            toAcs = acs;
            toOccur = occur;
            return true;
        });
}

void InjectDeviceRemoved(int64_t deviceId) {
    AlarmEventManagerAccess::Of(*AlarmEventManager::Instance()).PostDeviceRemoved(deviceId);
}

bool WaitForAlarmEvents(int timeoutMs) {
    // A device alarm reaches the manager's thread from the SDK's: the alarms
    // raised before the call are handed over first.
    if (!Quelt::Testing::IsSdkThread() && !Quelt::Testing::WaitForSdkThread(timeoutMs)) return false;
    return AlarmEventManagerAccess::Of(*AlarmEventManager::Instance()).WaitIdle(timeoutMs);
}

}  // namespace Testing
}  // namespace Groundwork
