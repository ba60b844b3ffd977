#include "SiteModel.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <unordered_set>

#include <sys/mman.h>
#include <unistd.h>

#include "Keystone/TimeZone.h"
#include "kbl/DPrintLog.h"

// The site file is read as a stream of JSON events: a big site's file
// (50 MB for 40,000 recorders) never stands in memory as a whole document,
// nor as a whole text. The events come from RapidJSON's strict reader. A
// file that it refuses is read again through a filter that writes the forms
// beyond strict JSON which the site reader has always taken ("1.", ".5",
// unknown escapes, control characters in strings, lone surrogate escapes)
// as strict JSON, into the same reader and the same events: whatever its
// form, a file reads one way (a key given twice counts with its last value
// on either path). A file refused both ways is refused in the words of Qt's
// reader, which used to read the lenient files and still decides what a
// malformed file is called.

namespace Quelt {
namespace Sim {

namespace {

void LogLine(int level, const QString& text) {
    kbl::DPrintLog::instance()->Log("Keystone/SiteModel", 0, "ReadSite", "", level, "%s",
                                    text.toUtf8().constData());
}

// Qt's reader refuses a document nested deeper than this.
constexpr size_t kMaxNesting = 1024;
// Some 8 times the file of a site of 80,000 recorders; a bigger file is
// refused before it is read.
constexpr qint64 kMaxFileBytes = qint64(1) << 30;
// A text of the site (a name, an address, a password) longer than this is
// taken for a fault of the file.
constexpr size_t kMaxTextBytes = 1024;
// The refused values a log names one by one; the rest are counted.
constexpr size_t kMaxProblemLines = 50;

// The size the next file read is taken to have (-1: its own), for tests.
std::atomic<qint64> nextFileSize{-1};

// The largest double below 2^63: ids are read as doubles.
constexpr double kMaxId = 9223372036854774784.0;
constexpr double kMinId = -9223372036854775808.0;

// A value that the reading does not descend into.
struct Scalar {
    enum Kind { Null, Bool, Number, String, Container };
    Kind kind = Null;
    bool boolean = false;
    double number = 0;
    std::string_view text;  // a string's text, or a number's as the file gives it
};

bool BoolOf(const Scalar& v, bool fallback) { return v.kind == Scalar::Bool ? v.boolean : fallback; }

// Where the reading is in the file: the byte offset from its start.
class Position {
public:
    virtual size_t Tell() const = 0;

protected:
    ~Position() = default;
};

// A value the reading refused, at the byte offset where it was found.
struct Problem {
    size_t offset;
    std::string text;
};

// The ids taken so far, to find one given twice. A file's ids ascend as a
// rule (a big site's do): then a comparison with the greatest so far tells,
// and only a file out of that order needs a hash set, filled with the ids
// taken before at the first id out of order.
class IdSet {
public:
    // false for an id taken before. eachBefore(add) calls add for every id
    // taken before.
    template <typename EachBefore>
    bool Insert(int64_t id, const EachBefore& eachBefore) {
        if (!m_hashed) {
            if (!m_any || id > m_greatest) {
                m_any = true;
                m_greatest = id;
                return true;
            }
            m_hashed = true;
            eachBefore([this](int64_t before) { m_ids.insert(before); });
        }
        return m_ids.insert(id).second;
    }
    // Takes ids at once when they all lie above every id taken and no two
    // are alike (a big site numbers each device's units so), and then gives
    // true; else takes none. Sorts ids.
    bool TakeAllAbove(std::vector<int64_t>& ids) {
        if (m_hashed) return false;
        std::sort(ids.begin(), ids.end());
        if (ids.empty()) return true;
        if ((m_any && ids.front() <= m_greatest) || std::adjacent_find(ids.begin(), ids.end()) != ids.end())
            return false;
        m_any = true;
        m_greatest = ids.back();
        return true;
    }

private:
    bool m_any = false;
    bool m_hashed = false;
    int64_t m_greatest = 0;
    std::unordered_set<int64_t> m_ids;
};

// The contexts of the file's values.
enum class Ctx : uint8_t {
    Skip,  // a value the site does not read, or of another type than its key's
    Root,
    Timing,
    Generator,
    Client,
    Login,
    Readers,
    UserList,
    User,
    PersonList,
    Person,
    DeviceList,
    Device,
    AccountList,
    Account,
    UnitList,
    Unit,
    SubControllerList,
    SubController,
    Solutions,
    ReaderUsers,
};

// What a record of the context is called in a log line.
const char* RecordName(Ctx ctx) {
    switch (ctx) {
        case Ctx::Timing:
            return "the timing";
        case Ctx::Generator:
            return "the generator";
        case Ctx::Client:
            return "the client";
        case Ctx::Login:
            return "a device's login";
        case Ctx::Readers:
            return "a door's readers";
        case Ctx::User:
            return "a user";
        case Ctx::Person:
            return "a person";
        case Ctx::Device:
            return "a device";
        case Ctx::Account:
            return "a device's account";
        case Ctx::Unit:
            return "a unit";
        case Ctx::SubController:
            return "a sub-controller";
        default:
            return "the site";
    }
}

struct SiteBuilder;

// What a key of an object means: assign reads the key's value (a single
// value; a list or an object given as Scalar::Container), and for a key of
// a list or an object starts it over; the list or object then read in
// section, when its type is the key's.
struct Rule {
    std::string_view key;
    void (*assign)(SiteBuilder&, const Scalar&);
    Ctx section = Ctx::Skip;
    bool sectionIsObject = false;
};

// Builds the site from the file's events in file order: a key given twice
// counts with its last value, a value of another type than the key's counts
// as missing (its default), and an element of a list of records that is no
// object is a record with every default. A number out of its field's range,
// or a text longer than a site's texts are, counts as missing too, and the
// log says so; so does a device or a unit with the id of one before it,
// which is left out. Keys may come in any order: what depends on two keys (a
// unit's device, a door's readers, the stored login) is settled when the
// record closes.
struct SiteBuilder {
    SiteBuilder(SiteModel& model, const Position& position)
        : site(model), where(position), nearestZone(NearestTimeZone()) {}

    // false for a document nested deeper than Qt's reader takes, or whose
    // root is no object.
    bool StartContainer(bool object);
    void Key(std::string_view key);
    void EndContainer();
    // false for a root that is no object.
    bool Value(const Scalar& v);
    // After the root object closed.
    void Finish();

    SiteStore& Store() { return *site.store; }
    DeviceInfo& Device() { return site.store->deviceRows.back(); }
    DeviceSeed& Seed() { return site.store->seeds.back(); }
    UnitRow& CurrentUnit() { return site.store->unitRows.back(); }
    void StartRecord(Ctx list);
    void EndRecord(Ctx record);
    void EndDevice();
    void ClearDevices();
    void ClearUnits();
    void LeaveOutRepeatedUnits();
    void Element(Ctx list, const Scalar& v);

    // The field's value, or fallback (and a line) for one out of the range.
    int Int(const Scalar& v, int fallback, int lo = INT_MIN, int hi = INT_MAX) {
        if (v.kind != Scalar::Number) return fallback;
        if (v.number >= lo && v.number <= hi && static_cast<int>(v.number) == v.number)
            return static_cast<int>(v.number);
        RefuseInt(v, fallback, lo, hi);
        return fallback;
    }
    double Real(const Scalar& v, double fallback, double lo, double hi);
    // Ids pass through a double, as the site reader has always read them:
    // one beyond 2^53 is the double nearest its text.
    int64_t Id(const Scalar& v) {
        if (v.kind != Scalar::Number) return 0;
        if (v.number >= kMinId && v.number <= kMaxId && static_cast<int64_t>(v.number) == v.number)
            return static_cast<int64_t>(v.number);
        RefuseId(v);
        return 0;
    }
    uint32_t Seed(const Scalar& v);
    uint64_t Rights(const Scalar& v);
    // The field's text, or fallback for a value that is no text or a text
    // too long.
    void SetText(std::string& field, const Scalar& v, const char* fallback = "") {
        if (v.kind == Scalar::String && v.text.size() <= kMaxTextBytes)
            field.assign(v.text.data(), v.text.size());
        else
            field = Fallback(v, fallback);
    }
    // The same in the site's arena; shared: a text that many devices give
    // alike, held once.
    void SetText(const char*& field, const Scalar& v, const char* fallback = "", bool shared = false) {
        if (v.kind == Scalar::String && v.text.size() <= kMaxTextBytes)
            field = shared ? Store().texts.Shared(v.text) : Store().texts.Add(v.text);
        else
            field = Fallback(v, fallback);
    }
    void SetSharedText(const char*& field, const Scalar& v, const char* fallback = "") {
        SetText(field, v, fallback, true);
    }
    const char* Fallback(const Scalar& v, const char* fallback);
    void Address(const Scalar& v);

    // The field being read: its key and the record it belongs to.
    std::string Field() const;
    void Refuse(const Scalar& v, const std::string& range, const std::string& taken);
    void RefuseInt(const Scalar& v, int fallback, int lo, int hi);
    void RefuseId(const Scalar& v);
    void Note(size_t offset, std::string text);

    struct Frame {
        Ctx ctx;
        const Rule* rule;  // of the key whose value comes next; null for a key not read
    };

    SiteModel& site;
    const Position& where;
    const int nearestZone;
    std::vector<Frame> stack;
    bool done = false;
    std::vector<Problem> problems;  // the first kMaxProblemLines
    size_t moreProblems = 0;
    // The file's sections, with their defaults.
    int replyDelayMs = 50;
    int offlineTimeoutMs = 3000;
    int rebootSeconds = 10;
    int upgradeStepMs = 200;
    bool generatorEnabled = false;
    double meanIntervalSec = 30.0;
    uint32_t seed = 1;
    int loggedInUser = -1;
    // The device being read: where it is (its "id", else its start), its
    // "login" (given: an object with any key), and of its list of units
    // (whose rows go straight into the site's table) where each unit is,
    // its doors' readers and the cameras its units name, with the units
    // (from the device's first) they belong to.
    size_t deviceOffset = 0;
    bool loginGiven = false;
    const char* loginUser = "";
    const char* loginPassword = "";
    std::vector<size_t> unitOffsets;
    std::vector<DoorReaders> doorReaders;
    std::vector<size_t> doorUnits;
    std::vector<std::pair<size_t, int64_t>> unitCameras;
    // The unit being read: its "readers" and "camera".
    bool readersGiven = false;
    DoorReaders readers;
    int64_t unitCamera = 0;
    IdSet deviceIds;
    IdSet unitIds;
    std::vector<int64_t> unitIdsOfDevice;
};

using B = SiteBuilder;
using V = const Scalar&;

const Rule kRootRules[] = {
    {"devices",
     [](B& b, V) {
         b.ClearDevices();
         b.deviceIds = IdSet();
         b.unitIds = IdSet();
     },
     Ctx::DeviceList},
    {"timing",
     [](B& b, V) {
         b.replyDelayMs = 50;
         b.offlineTimeoutMs = 3000;
         b.rebootSeconds = 10;
         b.upgradeStepMs = 200;
     },
     Ctx::Timing, true},
    {"generator",
     [](B& b, V) {
         b.generatorEnabled = false;
         b.meanIntervalSec = 30.0;
         b.seed = 1;
     },
     Ctx::Generator, true},
    {"client",
     [](B& b, V) {
         b.loggedInUser = -1;
         b.site.users.clear();
     },
     Ctx::Client, true},
    {"persons", [](B& b, V) { b.site.persons.clear(); }, Ctx::PersonList},
    {"solutions", [](B& b, V) { b.site.solutions.clear(); }, Ctx::Solutions},
};
// The delays are whole milliseconds of an int, the reboot's as well.
const Rule kTimingRules[] = {
    {"replyDelayMs", [](B& b, V v) { b.replyDelayMs = b.Int(v, 50, 0); }},
    {"offlineTimeoutMs", [](B& b, V v) { b.offlineTimeoutMs = b.Int(v, 3000, 0); }},
    {"rebootSeconds", [](B& b, V v) { b.rebootSeconds = b.Int(v, 10, 0, INT_MAX / 1000); }},
    {"upgradeStepMs", [](B& b, V v) { b.upgradeStepMs = b.Int(v, 200, 0); }},
};
// An alarm a day at the least; the seed is the generator's 32 bits.
const Rule kGeneratorRules[] = {
    {"enabled", [](B& b, V v) { b.generatorEnabled = BoolOf(v, false); }},
    {"meanIntervalSec", [](B& b, V v) { b.meanIntervalSec = b.Real(v, 30.0, 0.001, 86400.0); }},
    {"seed", [](B& b, V v) { b.seed = b.Seed(v); }},
};
const Rule kClientRules[] = {
    {"user", [](B& b, V v) { b.loggedInUser = b.Int(v, -1); }},
    {"users", [](B& b, V) { b.site.users.clear(); }, Ctx::UserList},
};
const Rule kUserRules[] = {
    {"id", [](B& b, V v) { b.site.users.back().id = b.Int(v, 0); }},
    {"name", [](B& b, V v) { b.SetText(b.site.users.back().name, v); }},
    {"roleId", [](B& b, V v) { b.site.users.back().roleId = b.Int(v, 0); }},
    {"menuRights", [](B& b, V v) { b.site.users.back().menuRights = b.Rights(v); }},
};
const Rule kPersonRules[] = {
    {"id", [](B& b, V v) { b.site.persons.back().id = b.Int(v, 0); }},
    {"card", [](B& b, V v) { b.SetText(b.site.persons.back().card, v); }},
    {"userId", [](B& b, V v) { b.SetText(b.site.persons.back().userId, v); }},
    {"name", [](B& b, V v) { b.SetText(b.site.persons.back().name, v); }},
};
// A device keeps a ring of 2000 log rows and a million card records; its
// cameras give a few streams each.
const Rule kDeviceRules[] = {
    {"id",
     [](B& b, V v) {
         b.deviceOffset = b.where.Tell();
         b.Device().id = b.Id(v);
     }},
    {"name", [](B& b, V v) { b.SetText(b.Device().name, v); }},
    {"type", [](B& b, V v) { b.Device().type = b.Int(v, 0); }},
    {"class", [](B& b, V v) { b.SetSharedText(b.Device().classText, v); }},
    {"model", [](B& b, V v) { b.SetSharedText(b.Device().model, v); }},
    {"address", [](B& b, V v) { b.Address(v); }},
    {"serial", [](B& b, V v) { b.SetText(b.Device().serial, v); }},
    {"version", [](B& b, V v) { b.SetSharedText(b.Device().version, v, "V1.0.0"); }},
    {"generation", [](B& b, V v) { b.Device().generation = b.Int(v, 0); }},
    {"online", [](B& b, V v) { b.Seed().online = BoolOf(v, true); }},
    {"streams", [](B& b, V v) { b.Device().streams = b.Int(v, 1, 1, 16); }},
    {"subKind", [](B& b, V v) { b.Device().subKind = b.Int(v, 0); }},
    {"doorStationView", [](B& b, V v) { b.Device().doorStationView = BoolOf(v, true); }},
    {"gate", [](B& b, V v) { b.Device().gate = BoolOf(v, false); }},
    {"sipNumber", [](B& b, V v) { b.SetSharedText(b.Device().sipNumber, v); }},
    {"accounts",
     [](B& b, V) {
         b.Store().accounts.Truncate(b.Seed().accountsFirst);
         b.Seed().accountsCount = 0;
     },
     Ctx::AccountList},
    {"login",
     [](B& b, V) {
         b.loginGiven = false;
         b.loginUser = "";
         b.loginPassword = "";
     },
     Ctx::Login, true},
    {"units", [](B& b, V) { b.ClearUnits(); }, Ctx::UnitList},
    {"timeZone",
     [](B& b, V v) { b.Seed().timeZone = static_cast<int8_t>(b.Int(v, -1, 0, TIME_ZONE_COUNT - 1)); }},
    {"logRows", [](B& b, V v) { b.Seed().logRows = static_cast<int16_t>(b.Int(v, 0, 0, 2000)); }},
    {"cardRecords", [](B& b, V v) { b.Seed().cardRecords = b.Int(v, 0, 0, 1000000); }},
    {"cardRecordSpacingSec", [](B& b, V v) { b.Seed().cardRecordSpacingSec = b.Int(v, 2700, 0, 86400); }},
    {"newestFirst", [](B& b, V v) { b.Device().newestFirst = BoolOf(v, false); }},
    {"subControllers",
     [](B& b, V) {
         b.Store().subControllerRows.Truncate(b.Seed().subFirst);
         b.Seed().subCount = 0;
     },
     Ctx::SubControllerList},
};
const Rule kAccountRules[] = {
    {"name", [](B& b, V v) { b.SetSharedText(b.Store().accounts.back().name, v); }},
    {"password", [](B& b, V v) { b.SetSharedText(b.Store().accounts.back().password, v); }},
};
const Rule kLoginRules[] = {
    {"user", [](B& b, V v) { b.SetSharedText(b.loginUser, v); }},
    {"password", [](B& b, V v) { b.SetSharedText(b.loginPassword, v); }},
};
const Rule kUnitRules[] = {
    {"id",
     [](B& b, V v) {
         b.unitOffsets.back() = b.where.Tell();
         b.CurrentUnit().id = b.Id(v);
     }},
    {"type", [](B& b, V v) { b.CurrentUnit().unitType = b.Int(v, 0); }},
    {"number", [](B& b, V v) { b.CurrentUnit().number = b.Int(v, 0); }},
    {"name", [](B& b, V v) { b.SetText(b.CurrentUnit().name, v); }},
    {"camera", [](B& b, V v) { b.unitCamera = b.Id(v); }},
    {"readers",
     [](B& b, V) {
         b.readersGiven = false;
         b.readers = DoorReaders();
     },
     Ctx::Readers, true},
};
const Rule kReadersRules[] = {
    {"entry", [](B& b, V v) { b.SetText(b.readers.entry, v); }},
    {"exit", [](B& b, V v) { b.SetText(b.readers.exit, v); }},
    {"users", [](B& b, V) { b.readers.users.clear(); }, Ctx::ReaderUsers},
};
const Rule kSubControllerRules[] = {
    {"id", [](B& b, V v) { b.Store().subControllerRows.back().id = b.Int(v, 0); }},
    {"name", [](B& b, V v) { b.SetText(b.Store().subControllerRows.back().name, v); }},
};

// The rules of a context's keys.
struct Rules {
    const Rule* begin = nullptr;
    const Rule* end = nullptr;
};

template <size_t N>
Rules All(const Rule (&rules)[N]) {
    return Rules{rules, rules + N};
}

Rules RulesOf(Ctx ctx) {
    switch (ctx) {
        case Ctx::Root:
            return All(kRootRules);
        case Ctx::Timing:
            return All(kTimingRules);
        case Ctx::Generator:
            return All(kGeneratorRules);
        case Ctx::Client:
            return All(kClientRules);
        case Ctx::User:
            return All(kUserRules);
        case Ctx::Person:
            return All(kPersonRules);
        case Ctx::Device:
            return All(kDeviceRules);
        case Ctx::Account:
            return All(kAccountRules);
        case Ctx::Login:
            return All(kLoginRules);
        case Ctx::Unit:
            return All(kUnitRules);
        case Ctx::Readers:
            return All(kReadersRules);
        case Ctx::SubController:
            return All(kSubControllerRules);
        default:
            return Rules();
    }
}

const Rule* FindRule(Ctx ctx, std::string_view key) {
    const Rules rules = RulesOf(ctx);
    for (const Rule* rule = rules.begin; rule != rules.end; ++rule)
        if (rule->key == key) return rule;
    return nullptr;
}

// The records of a list (Skip for a list of single values or one not read).
Ctx RecordOf(Ctx list) {
    switch (list) {
        case Ctx::UserList:
            return Ctx::User;
        case Ctx::PersonList:
            return Ctx::Person;
        case Ctx::DeviceList:
            return Ctx::Device;
        case Ctx::AccountList:
            return Ctx::Account;
        case Ctx::UnitList:
            return Ctx::Unit;
        case Ctx::SubControllerList:
            return Ctx::SubController;
        default:
            return Ctx::Skip;
    }
}

bool IsList(Ctx ctx) {
    return RecordOf(ctx) != Ctx::Skip || ctx == Ctx::Solutions || ctx == Ctx::ReaderUsers;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string SiteBuilder::Field() const {
    // A list's element is of the list's key, in the record that holds it.
    size_t frame = stack.size() - 1;
    if (IsList(stack[frame].ctx) && frame > 0) --frame;
    const Frame& f = stack[frame];
    const std::string key = f.rule ? Quoted(f.rule->key) : std::string("a value");
    return IsList(stack.back().ctx) ? "an element of " + key + " of " + RecordName(f.ctx)
                                    : key + " of " + RecordName(f.ctx);
}

void SiteBuilder::Note(size_t offset, std::string text) {
    if (problems.size() < kMaxProblemLines)
        problems.push_back(Problem{offset, std::move(text)});
    else
        ++moreProblems;
}

void SiteBuilder::Refuse(const Scalar& v, const std::string& range, const std::string& taken) {
    Note(where.Tell(),
         Field() + " is " + std::string(v.text) + ", not " + range + ": " + taken + " is taken");
}

void SiteBuilder::RefuseInt(const Scalar& v, int fallback, int lo, int hi) {
    Refuse(v, "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi),
           std::to_string(fallback));
}

std::string Shortest(double d) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, d).ptr;
    return std::string(text, end);
}

double SiteBuilder::Real(const Scalar& v, double fallback, double lo, double hi) {
    if (v.kind != Scalar::Number) return fallback;
    if (v.number >= lo && v.number <= hi) return v.number;
    Refuse(v, "a number from " + Shortest(lo) + " to " + Shortest(hi), Shortest(fallback));
    return fallback;
}

void SiteBuilder::RefuseId(const Scalar& v) {
    Refuse(v, "a whole number from -9223372036854775808 to 9223372036854774784", "0");
}

uint32_t SiteBuilder::Seed(const Scalar& v) {
    if (v.kind != Scalar::Number) return 1;
    const double d = v.number;
    if (d >= 0 && d <= UINT32_MAX && static_cast<uint32_t>(d) == d) return static_cast<uint32_t>(d);
    Refuse(v, "a whole number from 0 to 4294967295", "1");
    return 1;
}

// 64-bit rights travel as hexadecimal text ("0x...") because JSON numbers
// lose bits beyond 2^53.
uint64_t SiteBuilder::Rights(const Scalar& v) {
    const char* const range = "a whole number from 0 to 18446744073709551615";
    if (v.kind == Scalar::Number) {
        const double d = v.number;
        if (d >= 0 && d < 18446744073709551616.0 && static_cast<uint64_t>(d) == d)
            return static_cast<uint64_t>(d);
        Refuse(v, range, "0");
        return 0;
    }
    if (v.kind != Scalar::String) return 0;
    bool ok = false;
    const uint64_t rights =
        QString::fromUtf8(v.text.data(), static_cast<int>(std::min(v.text.size(), kMaxTextBytes + 1)))
            .toULongLong(&ok, 0);
    if (ok) return rights;
    Scalar shown = v;
    const std::string quoted = Quoted(v.text.substr(0, 64));
    shown.text = quoted;
    Refuse(shown, range, "0");
    return 0;
}

const char* SiteBuilder::Fallback(const Scalar& v, const char* fallback) {
    if (v.kind != Scalar::String) return fallback;
    Note(where.Tell(), Field() + " is " + std::to_string(v.text.size()) + " bytes long, more than " +
                           std::to_string(kMaxTextBytes) + ": " + Quoted(fallback) + " is taken");
    return fallback;
}

// "ip:port": the text before the first colon, and the number after it (up
// to a second colon) as QString::toInt reads it.
void SiteBuilder::Address(const Scalar& v) {
    DeviceInfo& dev = Device();
    std::string_view address;
    if (v.kind == Scalar::String && v.text.size() <= kMaxTextBytes)
        address = v.text;
    else
        Fallback(v, "");  // says so of a text too long
    const size_t colon = address.find(':');
    dev.ip = Store().texts.Add(address.substr(0, colon));
    std::string_view port;
    if (colon != std::string_view::npos) {
        port = address.substr(colon + 1);
        port = port.substr(0, port.find(':'));
    }
    int value = 0;
    bool ok = port.empty();
    const bool plain = !port.empty() && port.size() <= 9 &&
                       std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (plain)
        ok = std::from_chars(port.data(), port.data() + port.size(), value).ec == std::errc();
    else if (!port.empty())
        value = QString::fromUtf8(port.data(), static_cast<int>(port.size())).toInt(&ok);
    if (!ok || value < 0 || value > 65535) {
        Note(where.Tell(),
             Field() + " has the port " + Quoted(port) + ", not a whole number from 0 to 65535: 0 is taken");
        value = 0;
    }
    dev.port = value;
}

void SiteBuilder::StartRecord(Ctx list) {
    switch (list) {
        case Ctx::UserList:
            site.users.emplace_back();
            break;
        case Ctx::PersonList:
            site.persons.emplace_back();
            break;
        case Ctx::DeviceList: {
            SiteStore& store = Store();
            store.deviceRows.Add().version = "V1.0.0";
            DeviceSeed& seed = store.seeds.Add();
            seed.unitsFirst = static_cast<uint32_t>(store.unitRows.size());
            seed.subFirst = static_cast<uint32_t>(store.subControllerRows.size());
            seed.accountsFirst = static_cast<uint32_t>(store.accounts.size());
            deviceOffset = where.Tell();
            loginGiven = false;
            loginUser = "";
            loginPassword = "";
            ClearUnits();
            break;
        }
        case Ctx::AccountList:
            Store().accounts.Add();
            ++Seed().accountsCount;
            break;
        case Ctx::UnitList:
            Store().unitRows.Add();
            unitOffsets.push_back(where.Tell());
            readersGiven = false;
            readers = DoorReaders();
            unitCamera = 0;
            break;
        case Ctx::SubControllerList:
            Store().subControllerRows.Add();
            ++Seed().subCount;
            break;
        default:
            break;
    }
}

void SiteBuilder::ClearDevices() {
    SiteStore& store = Store();
    store.deviceRows.Truncate(0);
    store.seeds.Truncate(0);
    store.unitRows.Truncate(0);
    store.subControllerRows.Truncate(0);
    store.accounts.Truncate(0);
    store.cameras.clear();
    store.doorReaders.clear();
}

// The device's units so far go: its "units" start over.
void SiteBuilder::ClearUnits() {
    if (!Store().seeds.empty()) Store().unitRows.Truncate(Seed().unitsFirst);
    unitOffsets.clear();
    doorReaders.clear();
    doorUnits.clear();
    unitCameras.clear();
}

void SiteBuilder::EndRecord(Ctx record) {
    if (record == Ctx::Unit) {
        const size_t unit = Store().unitRows.size() - 1 - Seed().unitsFirst;
        if (CurrentUnit().unitType == 6 && readersGiven) {
            readers.doorId = CurrentUnit().id;
            doorReaders.push_back(std::move(readers));
            doorUnits.push_back(unit);
        }
        readers = DoorReaders();
        if (unitCamera != 0) unitCameras.emplace_back(unit, unitCamera);
        unitCamera = 0;
    } else if (record == Ctx::Device) {
        EndDevice();
    }
}

void SiteBuilder::EndDevice() {
    SiteStore& store = Store();
    DeviceInfo& dev = Device();
    DeviceSeed& seed = Seed();
    const bool fresh = deviceIds.Insert(dev.id, [&store](const auto& add) {
        for (size_t i = 0; i + 1 < store.deviceRows.size(); ++i) add(store.deviceRows[i].id);
    });
    if (!fresh) {
        Note(deviceOffset, "device id " + std::to_string(dev.id) + " is given a second time: this device (" +
                               Quoted(dev.name) + ") is left out");
        store.unitRows.Truncate(seed.unitsFirst);
        store.subControllerRows.Truncate(seed.subFirst);
        store.accounts.Truncate(seed.accountsFirst);
        store.deviceRows.Truncate(store.deviceRows.size() - 1);
        store.seeds.Truncate(store.seeds.size() - 1);
        return;
    }
    LeaveOutRepeatedUnits();
    seed.unitsCount = static_cast<uint32_t>(store.unitRows.size() - seed.unitsFirst);
    for (size_t u = seed.unitsFirst; u < store.unitRows.size(); ++u) store.unitRows[u].deviceId = dev.id;
    for (DoorReaders& r : doorReaders) store.doorReaders.push_back(std::move(r));
    if (loginGiven) {
        dev.loginUser = loginUser;
        dev.loginPassword = loginPassword;
    } else if (seed.accountsCount > 0) {
        dev.loginUser = store.accounts[seed.accountsFirst].name;
        dev.loginPassword = store.accounts[seed.accountsFirst].password;
    }
    // The computer's zone is asked once: a big site has thousands of
    // devices without a zone of their own.
    if (seed.timeZone < 0 || seed.timeZone >= TIME_ZONE_COUNT)
        seed.timeZone = static_cast<int8_t>(nearestZone);
}

// A unit with the id of one before it in the site is left out, with its
// door's readers and the camera it names.
void SiteBuilder::LeaveOutRepeatedUnits() {
    SiteStore& store = Store();
    const size_t first = Seed().unitsFirst;
    UnitRow* own = store.unitRows.data() + first;
    const size_t count = store.unitRows.size() - first;
    // The cameras named, by the ids of the units naming them.
    const size_t camerasBefore = store.cameras.size();
    for (const auto& c : unitCameras) store.cameras.push_back(UnitCamera{own[c.first].id, c.second});
    unitIdsOfDevice.clear();
    for (size_t u = 0; u < count; ++u) unitIdsOfDevice.push_back(own[u].id);
    if (unitIds.TakeAllAbove(unitIdsOfDevice)) return;
    std::vector<bool> left;  // made at the first unit left out
    size_t kept = 0;
    for (size_t u = 0; u < count; ++u) {
        const bool fresh = unitIds.Insert(own[u].id, [&store, own, first, kept](const auto& add) {
            for (size_t i = 0; i < first; ++i) add(store.unitRows[i].id);
            for (size_t k = 0; k < kept; ++k) add(own[k].id);
        });
        if (fresh) {
            if (kept != u) own[kept] = own[u];
            ++kept;
            continue;
        }
        Note(u < unitOffsets.size() ? unitOffsets[u] : deviceOffset,
             "unit id " + std::to_string(own[u].id) + " is given a second time: this unit (" +
                 Quoted(own[u].name) + " of device " + std::to_string(Device().id) + ") is left out");
        left.resize(count);
        left[u] = true;
    }
    if (left.empty()) return;
    store.unitRows.Truncate(first + kept);
    size_t camera = camerasBefore;
    for (const auto& c : unitCameras)
        if (!left[c.first])
            store.cameras[camera++] = store.cameras[camerasBefore + (&c - unitCameras.data())];
    store.cameras.resize(camera);
    std::vector<DoorReaders> doors;
    for (size_t r = 0; r < doorReaders.size(); ++r)
        if (r >= doorUnits.size() || !left[doorUnits[r]]) doors.push_back(std::move(doorReaders[r]));
    doorReaders = std::move(doors);
}

// A single value in a list; in a list of records, a record with every default.
void SiteBuilder::Element(Ctx list, const Scalar& v) {
    if (list == Ctx::Solutions) {
        if (v.kind == Scalar::Number) site.solutions.push_back(Int(v, 0));
    } else if (list == Ctx::ReaderUsers) {
        readers.users.push_back(Int(v, 0));
    } else {
        StartRecord(list);
        EndRecord(RecordOf(list));
    }
}

bool SiteBuilder::StartContainer(bool object) {
    if (stack.empty()) {
        if (!object || done) return false;
        stack.push_back(Frame{Ctx::Root, nullptr});
        return true;
    }
    if (stack.size() >= kMaxNesting) return false;
    const Frame top = stack.back();
    Ctx next = Ctx::Skip;
    Scalar container;
    container.kind = Scalar::Container;
    if (IsList(top.ctx)) {
        if (object && RecordOf(top.ctx) != Ctx::Skip) {
            StartRecord(top.ctx);
            next = RecordOf(top.ctx);
        } else {
            Element(top.ctx, container);
        }
    } else if (top.rule) {
        top.rule->assign(*this, container);
        if (top.rule->sectionIsObject == object) next = top.rule->section;
    }
    stack.push_back(Frame{next, nullptr});
    return true;
}

void SiteBuilder::Key(std::string_view key) {
    Frame& top = stack.back();
    if (top.ctx == Ctx::Skip) return;
    top.rule = FindRule(top.ctx, key);
    if (top.ctx == Ctx::Login) loginGiven = true;
    if (top.ctx == Ctx::Readers) readersGiven = true;
}

void SiteBuilder::EndContainer() {
    const Ctx closed = stack.back().ctx;
    stack.pop_back();
    if (stack.empty())
        done = true;
    else
        EndRecord(closed);
}

bool SiteBuilder::Value(const Scalar& v) {
    if (stack.empty()) return false;
    const Frame& top = stack.back();
    if (IsList(top.ctx))
        Element(top.ctx, v);
    else if (top.rule)
        top.rule->assign(*this, v);
    return true;
}

void SiteBuilder::Finish() {
    site.timing.replyDelayMs = replyDelayMs;
    site.timing.offlineTimeoutMs = offlineTimeoutMs;
    site.timing.rebootMs = rebootSeconds * 1000;
    site.timing.upgradeStepMs = upgradeStepMs;
    site.generatorEnabled = generatorEnabled;
    site.meanIntervalSec = meanIntervalSec;
    site.seed = seed;
    site.loggedInUser = loggedInUser;
}

// A RapidJSON input stream over a device, read 64 KiB at a time (as
// RapidJSON's own FileReadStream reads a FILE): a '\0' follows the last
// byte, where the stream stays.
class DeviceStream : public Position {
public:
    using Ch = char;
    static constexpr qint64 kChunk = 64 * 1024;

    explicit DeviceStream(QIODevice& device) : m_device(device), m_buffer(new char[kChunk + 1]) {
        m_current = m_last = m_buffer.get();
        Read();
    }

    Ch Peek() const { return *m_current; }
    Ch Take() {
        const Ch c = *m_current;
        Read();
        return c;
    }
    size_t Tell() const override { return m_count + static_cast<size_t>(m_current - m_buffer.get()); }
    // Every byte of the device was taken (the reader stops early at a zero byte).
    bool AtEnd() const { return m_eof && m_current == m_last; }
    // Why the stream ended the text early: never.
    const char* Refusal() const { return nullptr; }

    // Never written to.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    void Read() {
        if (m_current < m_last) {
            ++m_current;
            return;
        }
        if (m_eof) return;
        m_count += static_cast<size_t>(m_read);
        m_read = 0;
        while (m_read < kChunk) {
            const qint64 got = m_device.read(m_buffer.get() + m_read, kChunk - m_read);
            if (got <= 0) break;
            m_read += got;
        }
        m_current = m_buffer.get();
        m_eof = m_read < kChunk;
        if (m_eof) m_buffer[static_cast<size_t>(m_read)] = '\0';
        m_last = m_buffer.get() + (m_eof ? m_read : m_read - 1);
    }

    QIODevice& m_device;
    std::unique_ptr<char[]> m_buffer;
    char* m_current = nullptr;
    char* m_last = nullptr;
    qint64 m_read = 0;
    size_t m_count = 0;
    bool m_eof = false;
};

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The file's text with the forms beyond strict JSON that Qt's reader takes
// written as strict JSON of the same meaning, as a RapidJSON input stream:
// - a number without integer digits (".5", "-.5") or without fraction
//   digits ("1.", "1.e5") gets a zero there;
// - in a string, a control character becomes its \u escape, an unknown
//   escape ("\q") its character, and a lone surrogate escape "?" (as a text
//   of Qt's reader with a lone surrogate reads).
// A string that starts with a byte-order mark is left to the events: Qt's
// reader drops the mark from a value unless the string has an escape
// (StringHadEscape), and keeps it in a key. Everything else passes as it is,
// for the reader to take or refuse. The stream ends early (Refusal) at the
// one form Qt's reader takes into garbage: a backslash before a byte beyond
// ASCII.
class LenientStream : public Position {
public:
    using Ch = char;

    explicit LenientStream(DeviceStream& raw) : m_raw(raw) {}

    Ch Peek() { return m_head < m_tail || Fill() ? m_out[m_head] : '\0'; }
    Ch Take() { return m_head < m_tail || Fill() ? m_out[m_head++] : '\0'; }
    size_t Tell() const override {
        return m_raw.Tell() - static_cast<size_t>(std::count_if(m_ahead.begin(), m_ahead.end(),
                                                                [](int c) { return c >= 0; }));
    }
    bool AtEnd() { return m_head == m_tail && !m_refusal && RawAt(0) < 0; }
    const char* Refusal() const { return m_refusal; }
    // Whether the last string read had a backslash in the file.
    bool StringHadEscape() const { return m_escape; }

    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    // The file's byte k ahead of the next one; -1 past its end.
    int RawAt(size_t k) {
        while (m_ahead.size() <= k)
            m_ahead.push_back(m_raw.AtEnd() ? -1 : static_cast<unsigned char>(m_raw.Take()));
        return m_ahead[k];
    }
    int RawTake() {
        if (m_ahead.empty()) return m_raw.AtEnd() ? -1 : static_cast<unsigned char>(m_raw.Take());
        const int c = m_ahead.front();
        m_ahead.erase(m_ahead.begin());
        return c;
    }
    int HexAt(size_t k) {
        int value = 0;
        for (size_t i = k; i < k + 4; ++i) {
            const int digit = HexValue(RawAt(i));
            if (digit < 0) return -1;
            value = value * 16 + digit;
        }
        return value;
    }
    void Drop(size_t n) {
        for (size_t i = 0; i < n; ++i) RawTake();
    }
    void Out(char c) { m_out[m_tail++] = c; }
    void OutEscape(int unit) {
        static const char kHex[] = "0123456789abcdef";
        Out('\\');
        Out('u');
        for (int shift = 12; shift >= 0; shift -= 4) Out(kHex[(unit >> shift) & 15]);
    }
    void Refuse(const char* why) { m_refusal = why; }

    // The next byte of the file, written out; false at its end or when refused.
    bool Fill() {
        m_head = m_tail = 0;
        if (m_refusal) return false;
        const int c = RawTake();
        if (c < 0) return false;
        if (m_inString)
            InString(c);
        else
            Outside(c);
        return m_tail > 0;
    }

    void Outside(int c) {
        if (m_afterDot && !IsDigit(c)) Out('0');
        m_afterDot = false;
        if (c == '"') {
            m_inString = true;
            m_escape = false;
        } else if (c == '.') {
            if (m_afterDigit)
                m_afterDot = true;
            else if (IsDigit(RawAt(0)))
                Out('0');
        }
        Out(static_cast<char>(c));
        m_afterDigit = IsDigit(c);
    }

    void InString(int c) {
        if (c == '"') {
            m_inString = false;
            Out('"');
        } else if (c == '\\') {
            m_escape = true;
            Escape();
        } else if (c < 0x20) {
            OutEscape(c);
        } else {
            Out(static_cast<char>(c));
        }
    }

    void Escape() {
        const int e = RawTake();
        switch (e) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                Out('\\');
                Out(static_cast<char>(e));
                return;
            case 'u':
                UnicodeEscape();
                return;
            default:
                break;
        }
        if (e < 0)
            Refuse("a string cut after a backslash");
        else if (e >= 0x80)
            Refuse("a backslash before a byte beyond ASCII");
        else if (e < 0x20)
            OutEscape(e);
        else
            Out(static_cast<char>(e));
    }

    void UnicodeEscape() {
        const int unit = HexAt(0);
        if (unit < 0) return Refuse("a \\u escape without four hexadecimal digits");
        Drop(4);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        if (high && RawAt(0) == '\\' && RawAt(1) == 'u') {
            const int low = HexAt(2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                Drop(6);
                OutEscape(unit);
                OutEscape(low);
                return;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF)
            Out('?');
        else
            OutEscape(unit);
    }

    DeviceStream& m_raw;
    std::vector<int> m_ahead;  // bytes looked at, not taken yet
    char m_out[16] = {};
    size_t m_head = 0;
    size_t m_tail = 0;
    const char* m_refusal = nullptr;
    bool m_inString = false;
    bool m_escape = false;
    bool m_afterDigit = false;
    bool m_afterDot = false;  // a '.' after a digit, outside strings
};

// RapidJSON's events to the builder. Refuses, so that the text is read the
// lenient way or called malformed, what RapidJSON takes but Qt's reader would
// not take as it is: a number beyond a double's range (Qt refuses it), a lone
// surrogate escape (Qt makes it "?"), a string that starts with a byte-order
// mark (read strictly), nesting deeper than Qt takes, a root that is no
// object.
class StrictEvents {
public:
    // lenient: the stream the text comes through, when that is the lenient one.
    StrictEvents(SiteBuilder& builder, const LenientStream* lenient)
        : m_builder(builder), m_lenient(lenient) {}
    std::string refusal;  // why the events were refused

    bool Null() { return Put(Scalar()); }
    bool Bool(bool b) {
        Scalar v;
        v.kind = Scalar::Bool;
        v.boolean = b;
        return Put(v);
    }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        Scalar v;
        v.kind = Scalar::Number;
        v.text = std::string_view(text, length);
        const char* end = text + length;
        // Qt keeps a whole number that fits 64 bits as it is, any other as
        // the double nearest the text; either reads back as that double.
        int64_t whole = 0;
        const auto asWhole = std::from_chars(text, end, whole);
        if (asWhole.ec == std::errc() && asWhole.ptr == end) {
            v.number = static_cast<double>(whole);
        } else {
            const auto asDouble = std::from_chars(text, end, v.number);
            if (asDouble.ec != std::errc() || asDouble.ptr != end)
                return Refuse("a number beyond the range of a double");
        }
        return Put(v);
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        // Qt's reader drops a byte-order mark that starts a string, unless
        // the string has an escape: which it had, only the lenient stream
        // tells.
        if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
            if (!m_lenient) return Refuse("a string that starts with a byte-order mark");
            if (!m_lenient->StringHadEscape()) {
                text += 3;
                length -= 3;
            }
        }
        // A surrogate's own UTF-8 form comes only from a lone surrogate
        // escape: the reader checked the file's bytes.
        for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '\xED', text + length - p)));)
            if (++p < text + length && static_cast<unsigned char>(*p) >= 0xA0)
                return Refuse("a lone surrogate escape");
        Scalar v;
        v.kind = Scalar::String;
        v.text = std::string_view(text, length);
        return Put(v);
    }
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool StartObject() { return Start(true); }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        m_builder.Key(std::string_view(text, length));
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        m_builder.EndContainer();
        return true;
    }
    bool StartArray() { return Start(false); }
    bool EndArray(rapidjson::SizeType) {
        m_builder.EndContainer();
        return true;
    }

private:
    bool Refuse(const char* why) {
        refusal = why;
        return false;
    }
    bool Put(const Scalar& v) { return m_builder.Value(v) || Refuse("a root that is no object"); }
    bool Start(bool object) {
        return m_builder.StartContainer(object) ||
               Refuse(object ? "nesting deeper than 1024 lists and objects" : "a root that is no object");
    }

    SiteBuilder& m_builder;
    const LenientStream* m_lenient;
};

// The reading of the whole stream into site, with the values it refused;
// false, with why, when the text is refused.
template <typename Stream>
bool Parse(Stream& stream, const LenientStream* lenient, SiteBuilder& builder, QString& why) {
    StrictEvents events(builder, lenient);
    // A byte-order mark, which Qt's reader skips.
    if (stream.Peek() == '\xEF') {
        stream.Take();
        if (stream.Take() != '\xBB' || stream.Take() != '\xBF') {
            why = QStringLiteral("a broken byte-order mark");
            return false;
        }
    }
    rapidjson::Reader reader;
    constexpr unsigned kFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, events);
    if (result.IsError()) {
        if (stream.Refusal())
            why = QString::fromUtf8(stream.Refusal());
        else if (!events.refusal.empty())
            why = QString::fromStdString(events.refusal);
        else
            why = QString::fromUtf8(rapidjson::GetParseError_En(result.Code()));
        why += QStringLiteral(" at byte %1").arg(stream.Tell());
        return false;
    }
    // The stream ends at a zero byte.
    if (!stream.AtEnd()) {
        why = QStringLiteral("a zero byte at byte %1").arg(stream.Tell());
        return false;
    }
    builder.Finish();
    return true;
}

// The line (from 1) of each offset into the device, for offsets in
// ascending order.
std::vector<size_t> LinesAt(QIODevice& device, const std::vector<size_t>& offsets) {
    std::vector<size_t> lines;
    lines.reserve(offsets.size());
    device.seek(0);
    std::unique_ptr<char[]> chunk(new char[DeviceStream::kChunk]);
    size_t line = 1;
    size_t read = 0;   // bytes counted
    size_t have = 0;   // bytes of the device in chunk
    size_t start = 0;  // offset of chunk[0]
    for (const size_t offset : offsets) {
        while (read < offset) {
            if (read == start + have) {
                const qint64 got = device.read(chunk.get(), DeviceStream::kChunk);
                if (got <= 0) break;
                start = read;
                have = static_cast<size_t>(got);
            }
            const size_t upTo = std::min(offset, start + have);
            line += static_cast<size_t>(
                std::count(chunk.get() + (read - start), chunk.get() + (upTo - start), '\n'));
            read = upTo;
        }
        lines.push_back(line);
    }
    return lines;
}

void LogProblems(const QString& path, QIODevice& device, std::vector<Problem>& problems, size_t more) {
    if (problems.empty()) return;
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return a.offset < b.offset; });
    std::vector<size_t> offsets;
    for (const Problem& p : problems) offsets.push_back(p.offset);
    const std::vector<size_t> lines = LinesAt(device, offsets);
    for (size_t i = 0; i < problems.size(); ++i)
        LogLine(5, QStringLiteral("site file %1 line %2: %3")
                       .arg(path)
                       .arg(lines[i])
                       .arg(QString::fromStdString(problems[i].text)));
    if (more > 0)
        LogLine(5, QStringLiteral("site file %1: %2 more values refused as above").arg(path).arg(more));
}

// Reads the device (at its start) strictly, or else the lenient way.
// false, with why, for a text refused both ways; strictWhy tells why the
// strict reader refused a text read the lenient way.
bool ReadText(QIODevice& device, SiteModel& site, std::vector<Problem>& problems, size_t& more, QString& why,
              QString& strictWhy) {
    {
        DeviceStream stream(device);
        SiteBuilder builder(site, stream);
        if (Parse(stream, nullptr, builder, strictWhy)) {
            problems = std::move(builder.problems);
            more = builder.moreProblems;
            return true;
        }
    }
    site = SiteModel();
    device.seek(0);
    DeviceStream raw(device);
    LenientStream stream(raw);
    SiteBuilder builder(site, stream);
    if (!Parse(stream, &stream, builder, why)) {
        site = SiteModel();
        return false;
    }
    problems = std::move(builder.problems);
    more = builder.moreProblems;
    return true;
}

// The device whole, when it is no file that can be read again (a pipe); at
// most limit + 1 bytes of it.
QByteArray ReadUpTo(QIODevice& device, qint64 limit) {
    QByteArray whole;
    std::unique_ptr<char[]> chunk(new char[DeviceStream::kChunk]);
    while (whole.size() <= limit) {
        const qint64 got = device.read(chunk.get(), DeviceStream::kChunk);
        if (got <= 0) break;
        whole.append(chunk.get(), static_cast<int>(got));
    }
    return whole;
}

// The devices by id, each with its units, the rows' views set, and the
// side tables sorted for lookups by id. The file's order (which the alarm
// generator follows) is kept beside when it is not the ids' own.
void FinishStore(SiteStore& store) {
    const size_t count = store.deviceRows.size();
    std::vector<uint32_t> byId(count);
    for (size_t i = 0; i < count; ++i) byId[i] = static_cast<uint32_t>(i);
    const auto idOf = [&store](uint32_t place) { return store.deviceRows[place].id; };
    if (!std::is_sorted(byId.begin(), byId.end(),
                        [&](uint32_t a, uint32_t b) { return idOf(a) < idOf(b); })) {
        std::sort(byId.begin(), byId.end(), [&](uint32_t a, uint32_t b) { return idOf(a) < idOf(b); });
        FlatTable<DeviceInfo> devices;
        FlatTable<DeviceSeed> seeds;
        FlatTable<UnitRow> units;
        store.filePlaces.resize(count);
        for (size_t k = 0; k < count; ++k) {
            const uint32_t from = byId[k];
            store.filePlaces[k] = from;
            devices.Add() = store.deviceRows[from];
            DeviceSeed& seed = seeds.Add() = store.seeds[from];
            const uint32_t first = static_cast<uint32_t>(units.size());
            for (uint32_t u = 0; u < seed.unitsCount; ++u) units.Add() = store.unitRows[seed.unitsFirst + u];
            seed.unitsFirst = first;
        }
        store.fileOrder.resize(count);
        for (size_t k = 0; k < count; ++k) store.fileOrder[store.filePlaces[k]] = static_cast<uint32_t>(k);
        store.deviceRows = std::move(devices);
        store.seeds = std::move(seeds);
        store.unitRows = std::move(units);
    }
    store.deviceRows.Fit();
    store.seeds.Fit();
    store.unitRows.Fit();
    store.subControllerRows.Fit();
    store.accounts.Fit();
    for (size_t i = 0; i < count; ++i) {
        const DeviceSeed& seed = store.seeds[i];
        DeviceInfo& d = store.deviceRows[i];
        d.units = Span<const UnitRow>(store.unitRows.data() + seed.unitsFirst, seed.unitsCount);
        d.subControllers =
            Span<const SubController>(store.subControllerRows.data() + seed.subFirst, seed.subCount);
    }
    store.devices = store.deviceRows.View();
    store.units = store.unitRows.View();
    const auto unitId = [&store](uint32_t place) { return store.unitRows[place].id; };
    store.unitRangesAscend = UnitRangesAscend(store.deviceRows, [](const DeviceInfo& d) { return d.units; });
    if (!store.unitRangesAscend) {
        store.unitsById.resize(store.unitRows.size());
        for (size_t u = 0; u < store.unitsById.size(); ++u) store.unitsById[u] = static_cast<uint32_t>(u);
        std::sort(store.unitsById.begin(), store.unitsById.end(),
                  [&](uint32_t a, uint32_t b) { return unitId(a) < unitId(b); });
    }
    std::sort(store.cameras.begin(), store.cameras.end(),
              [](const UnitCamera& a, const UnitCamera& b) { return a.unitId < b.unitId; });
    store.cameras.shrink_to_fit();
    std::sort(store.doorReaders.begin(), store.doorReaders.end(),
              [](const DoorReaders& a, const DoorReaders& b) { return a.doorId < b.doorId; });
    store.doorReaders.shrink_to_fit();
}

}  // namespace

void MakePresent(void* at, size_t size) {
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(at) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(at) + size) & ~(page - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)at;
    (void)size;
#endif
}

const char* TextArena::Add(std::string_view text) {
    if (text.empty()) return "";
    const size_t need = text.size() + 1;
    if (need > m_left) {
        const size_t size = std::max(kChunk, need);
        m_chunks.emplace_back(new char[size]);
        m_next = m_chunks.back().get();
        // The first chunk is all a small site uses of the arena: only its
        // texts' pages are made present.
        if (m_chunks.size() > 1) MakePresent(m_next, size);
        m_left = size;
    }
    char* at = m_next;
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
    m_next += need;
    m_left -= need;
    if (std::memchr(at, '\0', text.size()) != nullptr) m_withNul.emplace(at, text.size());
    return at;
}

std::string TextArena::Whole(const char* text) const {
    const auto found = m_withNul.find(text);
    return found == m_withNul.end() ? std::string(text) : std::string(text, found->second);
}

const char* TextArena::Shared(std::string_view text) {
    if (text.empty()) return "";
    const auto found = m_shared.find(text);
    if (found != m_shared.end()) return found->second;
    const char* at = Add(text);
    m_shared.emplace(std::string_view(at, text.size()), at);
    return at;
}

long SiteStore::FindDevice(int64_t deviceId) const {
    const auto it = std::lower_bound(deviceRows.begin(), deviceRows.end(), deviceId,
                                     [](const DeviceInfo& d, int64_t id) { return d.id < id; });
    return it != deviceRows.end() && it->id == deviceId ? static_cast<long>(it - deviceRows.begin()) : -1;
}

long SiteStore::FindUnit(int64_t unitId) const {
    if (unitRangesAscend) {
        const UnitRow* found = FindUnitByRanges(
            deviceRows, [](const DeviceInfo& d) { return d.units; }, unitId);
        return found ? static_cast<long>(found - unitRows.data()) : -1;
    }
    const auto it = std::lower_bound(unitsById.begin(), unitsById.end(), unitId,
                                     [this](uint32_t place, int64_t id) { return unitRows[place].id < id; });
    return it != unitsById.end() && unitRows[*it].id == unitId ? static_cast<long>(*it) : -1;
}

int64_t SiteStore::CameraOf(int64_t unitId) const {
    const auto it = std::lower_bound(cameras.begin(), cameras.end(), unitId,
                                     [](const UnitCamera& c, int64_t id) { return c.unitId < id; });
    return it != cameras.end() && it->unitId == unitId ? it->camera : 0;
}

const DoorReaders* SiteStore::ReadersOf(int64_t doorId) const {
    const auto it = std::lower_bound(doorReaders.begin(), doorReaders.end(), doorId,
                                     [](const DoorReaders& r, int64_t id) { return r.doorId < id; });
    return it != doorReaders.end() && it->doorId == doorId ? &*it : nullptr;
}

QString DefaultSitePath() {
    const QByteArray env = qgetenv("WDX_SIM_SITE");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    return QDir::current().absoluteFilePath(QStringLiteral("Sim/Site.json"));
}

int NearestTimeZone() {
    const double hours = QDateTime::currentDateTime().offsetFromUtc() / 3600.0;
    int best = 0;
    for (int code = 1; code < TIME_ZONE_COUNT; ++code)
        if (std::fabs(TIME_ZONE_HOUR[code] - hours) < std::fabs(TIME_ZONE_HOUR[best] - hours)) best = code;
    return best;
}

SiteModel ReadSite(const QString& path) {
    SiteModel site;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        LogLine(5, QStringLiteral("no site file %1").arg(path));
        return site;
    }
    // A pipe is read whole first: a second reading needs the text again.
    QBuffer whole;
    QIODevice* device = &file;
    qint64 size = file.size();
    if (file.isSequential()) {
        whole.setData(ReadUpTo(file, kMaxFileBytes));
        whole.open(QIODevice::ReadOnly);
        device = &whole;
        size = whole.size();
    }
    if (const qint64 given = nextFileSize.exchange(-1); given >= 0) size = given;
    if (size > kMaxFileBytes) {
        LogLine(6, QStringLiteral("site file %1 is malformed: more than the %2 bytes a site file may have")
                       .arg(path)
                       .arg(kMaxFileBytes));
        return site;
    }
    std::vector<Problem> problems;
    size_t more = 0;
    QString why, strictWhy;
    if (!ReadText(*device, site, problems, more, why, strictWhy)) {
        // Qt's reader names the fault, as it always did; a text that only it
        // takes is named by the lenient reading.
        device->seek(0);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(device->readAll(), &error);
        LogLine(6, QStringLiteral("site file %1 is malformed: %2")
                       .arg(path, doc.isObject() ? why : error.errorString()));
        return site;
    }
    if (!strictWhy.isEmpty())
        LogLine(4, QStringLiteral("site file %1 is not strict JSON (%2): read by the lenient reader")
                       .arg(path, strictWhy));
    LogProblems(path, *device, problems, more);
    FinishStore(*site.store);
    site.loaded = true;
    LogLine(4, QStringLiteral("site %1: %2 devices").arg(path).arg(site.store->deviceRows.size()));
    return site;
}

}  // namespace Sim

namespace Testing {

void TakeNextSiteFileSizeAs(int64_t bytes) { Sim::nextFileSize = bytes; }

}  // namespace Testing
}  // namespace Quelt
