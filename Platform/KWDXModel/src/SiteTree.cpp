#include "KWDXModel/SiteTree.h"

#include "KWDXModel/Testing.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace KWDXModel {

namespace {

// The door code of a door unit by its device's type.
int DoorCodeOf(int deviceType) {
    if (deviceType == 13 || deviceType == 29) return deviceType;
    if (deviceType == 10) return 20;
    return 0;
}

// The places of the rows by ascending id, or none when their ids ascend
// already.
template <class Rows, class IdOf>
std::vector<int32_t> OrderById(const Rows& rows, IdOf idOf) {
    std::vector<int32_t> order;
    bool ascending = true;
    for (size_t i = 1; i < rows.size() && ascending; ++i) ascending = idOf(rows[i - 1]) < idOf(rows[i]);
    if (ascending) return order;
    order.resize(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return idOf(rows[size_t(a)]) < idOf(rows[size_t(b)]); });
    return order;
}

// The place of the row with the id, -1 for none: by the order, or by the
// rows themselves when there is no order.
template <class Rows, class IdOf>
long FindById(const Rows& rows, const std::vector<int32_t>& order, IdOf idOf, int64_t id) {
    if (order.empty()) {
        const auto it = std::lower_bound(rows.begin(), rows.end(), id,
                                         [&](const auto& row, int64_t key) { return idOf(row) < key; });
        return it != rows.end() && idOf(*it) == id ? static_cast<long>(it - rows.begin()) : -1;
    }
    const auto it = std::lower_bound(order.begin(), order.end(), id, [&](int32_t place, int64_t key) {
        return idOf(rows[size_t(place)]) < key;
    });
    return it != order.end() && idOf(rows[size_t(*it)]) == id ? *it : -1;
}

int64_t DeviceIdOf(const KWDXLogic::DeviceUnits& d) { return d.deviceId; }
int64_t UnitIdOf(const KWDXLogic::UnitRow& u) { return u.id; }

// The text's bytes to lower case, where they are ASCII.
void LowerAscii(char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        text[i] = static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 'a' - 'A' : 0));
    }
}

bool IsAscii(const char* text, size_t size) {
    unsigned char any = 0;
    for (size_t i = 0; i < size; ++i) any |= static_cast<unsigned char>(text[i]);
    return any < 0x80;
}

// A name's text. QString::fromUtf8 takes a leading U+FEFF for a byte-order
// mark and drops it; in a name it is a character like any other, shown and
// found as it stands.
QString FromUtf8(const char* utf8) {
    if (static_cast<unsigned char>(utf8[0]) != 0xEF) return QString::fromUtf8(utf8);
    static const char kMark[] = "\xEF\xBB\xBF";
    QString text;
    while (std::strncmp(utf8, kMark, 3) == 0) {
        text += QChar(0xFEFF);
        utf8 += 3;
    }
    return text + QString::fromUtf8(utf8);
}

// Appends the text folded as QString's case-insensitive comparison folds it
// (each code point to its simple case fold), in UTF-8. Most names are
// ASCII: their bytes are folded in place, a name's rest through Qt.
void AppendFolded(const char* utf8, std::string& out) {
    size_t ascii = 0;
    while (utf8[ascii] != '\0' && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
    const size_t at = out.size();
    out.append(utf8, ascii);
    LowerAscii(&out[at], ascii);
    if (utf8[ascii] == '\0') return;
    // Folded in place, by code point (a fold stays in its plane); not through
    // QString::fromUcs4, which drops a leading U+FEFF too.
    QString text = FromUtf8(utf8 + ascii);
    for (int i = 0; i < text.size(); ++i) {
        const bool pair = QChar::isHighSurrogate(text[i].unicode()) && i + 1 < text.size() &&
                          QChar::isLowSurrogate(text[i + 1].unicode());
        if (!pair) {
            text[i] = QChar(QChar::toCaseFolded(text[i].unicode()));
            continue;
        }
        const uint folded = QChar::toCaseFolded(QChar::surrogateToUcs4(text[i], text[i + 1]));
        text[i] = QChar(QChar::highSurrogate(folded));
        text[++i] = QChar(QChar::lowSurrogate(folded));
    }
    const QByteArray folded = text.toUtf8();
    out.append(folded.constData(), static_cast<size_t>(folded.size()));
}

std::atomic<int> g_sitesBuilt{0};

// The place in the needle of its least usual byte, by how often bytes stand
// in names (a blank, the letters of English words by their use, digits;
// any other byte is rare): a search looks for that byte with memchr, whose
// finds then mostly begin a match. A needle of common bytes alone still
// costs a scan of the names at memchr's speed, where a general substring
// search of two or three bytes crawls.
size_t LeastUsual(const std::string& needle) {
    static const char kByUse[] = " eaoinrtslcdmhu0123456789gpbfywkvxzjq";
    const auto use = [](char c) {
        const char* at = c != '\0' ? std::strchr(kByUse, c) : nullptr;
        return at != nullptr ? sizeof(kByUse) - static_cast<size_t>(at - kByUse) : 0;
    };
    size_t least = 0;
    for (size_t i = 1; i < needle.size(); ++i)
        if (use(needle[i]) < use(needle[least])) least = i;
    return least;
}

// One site per device manager, while some tree holds it.
// (Never destroyed: a tree may let its site go while the program ends.)
QHash<KWDXLogic::IDeviceManager*, std::weak_ptr<SiteTree>>& Sites() {
    static auto* sites = new QHash<KWDXLogic::IDeviceManager*, std::weak_ptr<SiteTree>>;
    return *sites;
}

}  // namespace

std::string FoldedText(const QString& text) {
    std::string folded;
    AppendFolded(text.toUtf8().constData(), folded);
    return folded;
}

namespace Testing {

int SitesBuilt() { return g_sitesBuilt; }

}  // namespace Testing

// The version is asked before the site is read: a change between the two
// makes the next page build the site again, never share a stale one.
std::shared_ptr<SiteTree> SiteTree::Of(KWDXLogic::IDeviceManager* deviceManager) {
    if (deviceManager == nullptr) return nullptr;
    const uint64_t version = deviceManager->GetSiteVersion();
    std::weak_ptr<SiteTree>& slot = Sites()[deviceManager];
    std::shared_ptr<SiteTree> held = slot.lock();
    if (held && held->m_version == version && held->FollowRemovals()) return held;
    std::shared_ptr<SiteTree> site(new SiteTree(deviceManager, version));
    slot = site;
    return site;
}

SiteTree::SiteTree(KWDXLogic::IDeviceManager* deviceManager, uint64_t version)
    : m_pDeviceManager(deviceManager),
      m_version(version),
      m_events([this](const DeviceEvent* first, const DeviceEvent* last) { OnEvents(first, last); }) {
    // Listening first: a change while the site is read comes after it.
    m_pDeviceManager->AddObserver(this);
    Build();
}

SiteTree::~SiteTree() {
    WaitForNames();
    // Waits for a running event; the queued ones die with the object.
    m_pDeviceManager->RemoveObserver(this);
    auto it = Sites().find(m_pDeviceManager);
    if (it != Sites().end() && it->expired()) Sites().erase(it);
}

void SiteTree::Build() {
    ++g_sitesBuilt;
    m_table = m_pDeviceManager->GetUnitTable();
    const auto& devices = m_table->devices;
    const auto& units = m_table->units;
    m_deviceCount = static_cast<int>(devices.size());
    m_deviceType.resize(devices.size());
    m_deviceState.resize(devices.size());
    m_unitDevice.resize(units.size());
    for (size_t d = 0; d < devices.size(); ++d) {
        const int node = static_cast<int>(d) + 1;
        m_deviceType[d] = devices[d].type;
        m_deviceState[d] = m_pDeviceManager->IsDeviceOnline(devices[d].deviceId) ? kOnline : 0;
        for (size_t u = devices[d].first; u < devices[d].first + devices[d].count; ++u)
            m_unitDevice[u] = node;
    }
    m_devicesById = OrderById(devices, DeviceIdOf);
    m_unitRangesAscend =
        m_devicesById.empty() &&
        Quelt::Sim::UnitRangesAscend(devices, [this](const KWDXLogic::DeviceUnits& d) { return UnitsOf(d); });
    if (!m_unitRangesAscend) m_unitsById = OrderById(units, UnitIdOf);
    m_folding = std::thread([this] { FoldNames(); });
}

void SiteTree::WaitForNames() const {
    if (m_folding.joinable()) m_folding.join();
}

// Two passes over the names: their folded sizes, which place each name in
// the buffer, then the buffer made at its size and filled. An ASCII name
// folds byte by byte to its own size; the few beyond it fold through Qt
// (twice, which keeps no text of theirs between the passes).
void SiteTree::FoldNames() {
    const size_t nodes = static_cast<size_t>(NodeCount());
    m_nameAt.assign(nodes + 1, 0);
    std::string scratch;
    size_t size = 0;
    for (size_t node = 1; node < nodes; ++node) {
        m_nameAt[node] = static_cast<uint32_t>(size);
        const char* utf8 = TableName(static_cast<int>(node));
        const size_t length = std::strlen(utf8);
        if (IsAscii(utf8, length)) {
            size += length + 1;
            continue;
        }
        scratch.clear();
        AppendFolded(utf8, scratch);
        size += scratch.size() + 1;
    }
    m_nameAt[nodes] = static_cast<uint32_t>(size);
    m_folded.reserve(size);
    for (size_t node = 1; node < nodes; ++node) {
        const char* utf8 = TableName(static_cast<int>(node));
        const size_t length = std::strlen(utf8);
        if (IsAscii(utf8, length)) {
            const size_t at = m_folded.size();
            m_folded.append(utf8, length);
            LowerAscii(&m_folded[at], length);
        } else {
            AppendFolded(utf8, m_folded);
        }
        m_folded.push_back('\0');
    }
    m_foldedEnd = m_folded.size();
}

int SiteTree::FindDevice(int64_t id) const {
    const long place = FindById(m_table->devices, m_devicesById, DeviceIdOf, id);
    return place < 0 ? -1 : static_cast<int>(place) + 1;
}

long SiteTree::FindUnit(int64_t id) const {
    if (!m_unitRangesAscend) return FindById(m_table->units, m_unitsById, UnitIdOf, id);
    const KWDXLogic::UnitRow* found = Quelt::Sim::FindUnitByRanges(
        m_table->devices, [this](const KWDXLogic::DeviceUnits& d) { return UnitsOf(d); }, id);
    return found ? static_cast<long>(found - m_table->units.data()) : -1;
}

template <class Visit>
void SiteTree::ForEachDeviceById(Visit visit) const {
    if (m_devicesById.empty()) {
        for (int device = 1; device <= m_deviceCount; ++device) visit(device);
        return;
    }
    for (int32_t place : m_devicesById) visit(place + 1);
}

int SiteTree::Type(int node) const {
    if (node == kGroup) return NODE_GROUP;
    return IsDevice(node) ? NODE_DEVICE : NODE_CHANNEL;
}

int64_t SiteTree::Id(int node) const {
    if (node == kGroup) return 0;
    if (IsDevice(node)) return m_table->devices[Slot(node)].deviceId;
    return Unit(node).id;
}

int SiteTree::Kind(int node) const {
    if (node == kGroup) return 0;
    if (IsDevice(node)) return m_deviceType[Slot(node)];
    return Unit(node).unitType;
}

int SiteTree::DoorCode(int node) const {
    if (!IsUnit(node) || Unit(node).unitType != 6) return 0;
    return DoorCodeOf(m_deviceType[Slot(Parent(node))]);
}

int SiteTree::Parent(int node) const {
    if (node == kGroup) return -1;
    if (IsDevice(node)) return kGroup;
    return m_unitDevice[static_cast<size_t>(node - m_deviceCount - 1)];
}

int SiteTree::FirstChild(int node) const {
    if (node == kGroup) return 1;
    if (IsDevice(node)) return m_deviceCount + 1 + static_cast<int>(m_table->devices[Slot(node)].first);
    return NodeCount();
}

int SiteTree::ChildCount(int node) const {
    if (node == kGroup) return m_deviceCount;
    if (IsDevice(node)) return static_cast<int>(m_table->devices[Slot(node)].count);
    return 0;
}

QString SiteTree::Name(int node) const {
    if (node == kGroup) return QCoreApplication::translate("KWDXModel::GroupTreeModel", "Default Group");
    return FromUtf8(NameUtf8(node));
}

const char* SiteTree::NameUtf8(int node) const {
    if (IsDevice(node)) {
        const auto renamed = m_renamed.find(node);
        if (renamed != m_renamed.end()) return renamed->second.c_str();
    }
    return TableName(node);
}

const char* SiteTree::TableName(int node) const {
    const char* name = IsDevice(node) ? m_table->devices[Slot(node)].name : Unit(node).name;
    return name != nullptr ? name : "";
}

int SiteTree::Find(int nodeType, int64_t id) const {
    if (nodeType == NODE_GROUP) return id == 0 ? kGroup : -1;
    if (nodeType == NODE_DEVICE) {
        const int node = FindDevice(id);
        return node >= 0 && !IsRemoved(node) ? node : -1;
    }
    if (nodeType != NODE_CHANNEL) return -1;
    const long place = FindUnit(id);
    if (place < 0) return -1;
    const int node = m_deviceCount + 1 + static_cast<int>(place);
    return !IsRemoved(Parent(node)) ? node : -1;
}

int NodeHits::CountAmong(int begin, int end) const {
    if (begin >= end) return 0;
    const size_t first = Word(begin);
    const size_t last = Word(end - 1);
    // The bits below begin in the first word and from end on in the last.
    const uint64_t head = ~(Bit(begin) - 1);
    const uint64_t tail = Bit(end - 1) | (Bit(end - 1) - 1);
    if (first == last) return __builtin_popcountll(m_words[first] & head & tail);
    int found = __builtin_popcountll(m_words[first] & head) + __builtin_popcountll(m_words[last] & tail);
    for (size_t word = first + 1; word < last; ++word) found += __builtin_popcountll(m_words[word]);
    return found;
}

// One pass of memmem over the folded names: a hit is looked up by its
// offset (the nodes' offsets ascend, so the lookup only moves forward), and
// the search goes on after the name it fell in.
void SiteTree::Match(const QString& text, NodeHits& hits) const { MatchNodes(text, 1, NodeCount(), hits); }

void SiteTree::MatchDevices(const QString& text, NodeHits& hits) const {
    MatchNodes(text, 1, 1 + m_deviceCount, hits);
}

// A name starts where the buffer gives its node's place, or a name given
// later its own; the places of names given again hold NULs, which start no
// text.
bool SiteTree::AnyNameStartsWith(const QString& text) const {
    WaitForNames();
    const std::string needle = FoldedText(text);
    if (needle.empty()) return true;
    const char* base = m_folded.data();
    const size_t size = m_folded.size();
    const auto startsAt = [&](size_t at) {
        return base[at] == needle[0] && at + needle.size() <= size &&
               std::memcmp(base + at, needle.data(), needle.size()) == 0;
    };
    for (size_t node = 1; node < static_cast<size_t>(NodeCount()); ++node)
        if (startsAt(m_nameAt[node])) return true;
    for (const auto& moved : m_moved)
        if (startsAt(moved.first)) return true;
    return false;
}

const char* SiteTree::FoldedName(int node) const {
    WaitForNames();
    if (IsDevice(node) && m_renamed.count(node) > 0) return nullptr;
    return m_folded.data() + m_nameAt[static_cast<size_t>(node)];
}

// The names of the nodes [first, end) lie side by side in the buffer, those
// given later after m_foldedEnd.
void SiteTree::MatchNodes(const QString& text, int first, int end, NodeHits& hits) const {
    WaitForNames();
    hits.Clear(NodeCount());
    const std::string needle = FoldedText(text);
    if (needle.empty() || needle.find('\0') != std::string::npos) return;
    const char* base = m_folded.data();
    const size_t lead = LeastUsual(needle);
    // Finds the needle in [from, to): the place it starts at, or to.
    const auto find = [&](size_t from, size_t to) {
        while (from + lead < to) {
            const void* seen = std::memchr(base + from + lead, needle[lead], to - from - lead);
            if (seen == nullptr) break;
            const size_t at = static_cast<size_t>(static_cast<const char*>(seen) - base) - lead;
            if (needle.size() == 1 ||
                (at + needle.size() <= to && std::memcmp(base + at, needle.data(), needle.size()) == 0))
                return at;
            from = at + 1;
        }
        return to;
    };
    const size_t stop = m_nameAt[static_cast<size_t>(end)];
    size_t node = static_cast<size_t>(first);
    for (size_t at = find(m_nameAt[node], stop); at < stop; at = find(m_nameAt[node + 1], stop)) {
        while (m_nameAt[node + 1] <= at) ++node;
        hits.Set(static_cast<int>(node));
    }
    for (size_t from = m_foldedEnd, at = find(from, m_folded.size()); at < m_folded.size();
         at = find(from, m_folded.size())) {
        const auto moved =
            std::upper_bound(m_moved.begin(), m_moved.end(), std::make_pair(uint32_t(at), INT32_MAX));
        const auto& name = *(moved - 1);
        if (name.second >= first && name.second < end) hits.Set(name.second);
        from = static_cast<size_t>(name.first) + std::strlen(base + name.first) + 1;
    }
}

// The devices the device manager no longer lists are removed now, before
// their events arrive: a page made after a removal lists the same devices
// as the pages before it. false when it lists a device the site does not
// hold (again, or anew).
bool SiteTree::FollowRemovals() {
    std::vector<int64_t> listed;
    m_pDeviceManager->GetAllDeviceId(listed);
    std::sort(listed.begin(), listed.end());
    std::vector<int> gone;
    auto next = listed.begin();
    bool relisted = false;
    ForEachDeviceById([&](int device) {
        const bool isListed = next != listed.end() && *next == Id(device);
        if (isListed) ++next;
        if (isListed && IsRemoved(device)) relisted = true;
        if (!isListed && !IsRemoved(device)) gone.push_back(device);
    });
    if (relisted || next != listed.end()) return false;
    for (int device : gone) Remove(device);
    return true;
}

void SiteTree::Remove(int device) {
    m_deviceState[Slot(device)] |= kRemoved;
    emit SignalDeviceRemoved(device);
}

int SiteTree::ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    if (event && event->eventId == KWDXLogic::EVENT_DEVICE_REMOVED) m_events.Add(*event);
    return 0;
}

int SiteTree::NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    if (event && (event->eventId == KWDXLogic::EVENT_DEVICE_STATUS ||
                  event->eventId == KWDXLogic::EVENT_DEVICE_INFO_UPDATED))
        m_events.Add(*event);
    return 0;
}

// In the order they came; the devices whose presence changed are told in
// one announcement at the end of the run.
void SiteTree::OnEvents(const DeviceEvent* first, const DeviceEvent* last) {
    std::vector<int> present;
    for (const DeviceEvent* it = first; it != last; ++it) {
        const DeviceEvent& event = *it;
        const int device = FindDevice(event.deviceId);
        if (device < 0 || IsRemoved(device)) continue;
        switch (event.eventId) {
            case KWDXLogic::EVENT_DEVICE_REMOVED:
                Remove(device);
                break;
            case KWDXLogic::EVENT_DEVICE_STATUS: {
                if (IsOnline(device) == event.online) break;
                uint8_t& state = m_deviceState[Slot(device)];
                state = static_cast<uint8_t>(event.online ? state | kOnline : state & ~kOnline);
                present.push_back(device);
                break;
            }
            case KWDXLogic::EVENT_DEVICE_INFO_UPDATED:
                OnDeviceInfo(device);
                break;
            default:
                break;
        }
    }
    if (present.empty()) return;
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    emit SignalNodesChanged(present, {ROLE_ONLINE, Qt::ForegroundRole});
}

// A device's name, type and presence read again; the trees hear of what
// changed only.
void SiteTree::OnDeviceInfo(int device) {
    KWDXLogic::IDevice* info = m_pDeviceManager->GetDevice(Id(device));
    if (info == nullptr) return;
    const std::string utf8 = info->GetName();
    const int type = info->GetType();
    const bool online = info->IsOnline();
    info->Release();
    QVector<int> roles;
    if (utf8 != NameUtf8(device)) {
        WaitForNames();
        m_renamed[device] = utf8;
        std::fill(m_folded.begin() + m_nameAt[static_cast<size_t>(device)],
                  m_folded.begin() + m_nameAt[static_cast<size_t>(device) + 1], '\0');
        for (auto& moved : m_moved)
            if (moved.second == device)
                std::fill_n(m_folded.begin() + moved.first, std::strlen(&m_folded[moved.first]), '\0');
        m_moved.emplace_back(static_cast<uint32_t>(m_folded.size()), device);
        AppendFolded(utf8.c_str(), m_folded);
        m_folded.push_back('\0');
        roles << Qt::DisplayRole << Qt::EditRole;
    }
    if (type != m_deviceType[Slot(device)]) {
        m_deviceType[Slot(device)] = type;
        roles << ROLE_DEVICE_TYPE;
    }
    if (online != IsOnline(device)) {
        uint8_t& state = m_deviceState[Slot(device)];
        state = static_cast<uint8_t>(online ? state | kOnline : state & ~kOnline);
        roles << ROLE_ONLINE << Qt::ForegroundRole;
    }
    if (!roles.isEmpty()) emit SignalNodeChanged(device, roles);
}

}  // namespace KWDXModel
