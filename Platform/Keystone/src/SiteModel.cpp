#include "SiteModel.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include "Keystone/TimeZone.h"
#include "kbl/DPrintLog.h"

// The site file is read as a stream of JSON events: a big site's file
// (50 MB for 40,000 recorders) never stands in memory as a whole document,
// nor as a whole text. The events come from RapidJSON's strict reader; a
// file that it refuses goes to Qt's reader, which decides as it always did:
// it refuses what it always refused, in its own words, and takes what it
// always took (forms beyond strict JSON such as "1.", ".5", unknown escapes
// or control characters in strings), whose document then gives the events.

namespace Quelt {
namespace Sim {

namespace {

void LogLine(int level, const QString& text) {
    kbl::DPrintLog::instance()->Log("Keystone/SiteModel", 0, "ReadSite", "", level, "%s",
                                    text.toUtf8().constData());
}

// Qt's reader refuses a document nested deeper than this.
constexpr size_t kMaxNesting = 1024;

// A value that the reading does not descend into, with what QJsonValue's
// conversions make of it: each field reads it as the document's value would.
struct Scalar {
    enum Kind { Null, Bool, Number, String, Container };
    Kind kind = Null;
    bool boolean = false;
    double number = 0;
    std::string_view text;
};

int IntOf(const Scalar& v, int fallback) {
    return v.kind == Scalar::Number ? QJsonValue(v.number).toInt(fallback) : fallback;
}

double DoubleOf(const Scalar& v, double fallback) { return v.kind == Scalar::Number ? v.number : fallback; }

int64_t IdOf(const Scalar& v) { return static_cast<int64_t>(DoubleOf(v, 0)); }

bool BoolOf(const Scalar& v, bool fallback) { return v.kind == Scalar::Bool ? v.boolean : fallback; }

std::string TextOf(const Scalar& v, const char* fallback = "") {
    return v.kind == Scalar::String ? std::string(v.text) : std::string(fallback);
}

// 64-bit rights travel as hexadecimal text ("0x...") because JSON numbers
// lose bits beyond 2^53.
uint64_t RightsOf(const Scalar& v) {
    if (v.kind == Scalar::Number) return static_cast<uint64_t>(v.number);
    bool ok = false;
    const QString text = v.kind == Scalar::String
                             ? QString::fromUtf8(v.text.data(), static_cast<int>(v.text.size()))
                             : QString();
    const uint64_t rights = text.toULongLong(&ok, 0);
    return ok ? rights : 0;
}

// "ip:port": the text before the first colon, and the number after it (up
// to a second colon) as QString::toInt reads it.
void SetAddress(DeviceInfo& dev, std::string_view address) {
    const size_t colon = address.find(':');
    dev.ip = std::string(address.substr(0, colon));
    std::string_view port;
    if (colon != std::string_view::npos) {
        port = address.substr(colon + 1);
        port = port.substr(0, port.find(':'));
    }
    int value = 0;
    const bool plain = !port.empty() && port.size() <= 9 &&
                       std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (plain)
        std::from_chars(port.data(), port.data() + port.size(), value);
    else
        value = QString::fromUtf8(port.data(), static_cast<int>(port.size())).toInt();
    dev.port = value;
}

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

// Builds the site from the file's events in file order so that it comes
// out as the file's document reads: a key given twice counts with its last
// value, a value of another type than the key's counts as missing (its
// default), and an element of a list of records that is no object is a
// record with every default. Keys may come in any order: what depends on
// two keys (a unit's device, a door's readers, the stored login) is settled
// when the record closes.
struct SiteBuilder {
    explicit SiteBuilder(SiteModel& model) : site(model), nearestZone(NearestTimeZone()) {}

    // false for a document nested deeper than Qt's reader takes, or whose
    // root is no object.
    bool StartContainer(bool object);
    void Key(std::string_view key);
    void EndContainer();
    // false for a root that is no object.
    bool Value(const Scalar& v);
    // After the root object closed.
    void Finish();

    SiteDevice& Device() { return site.devices.back(); }
    void StartRecord(Ctx list);
    void EndRecord(Ctx record);
    void Element(Ctx list, const Scalar& v);

    struct Frame {
        Ctx ctx;
        const Rule* rule;  // of the key whose value comes next; null for a key not read
    };

    SiteModel& site;
    const int nearestZone;
    std::vector<Frame> stack;
    bool done = false;
    // The file's sections, with their defaults.
    int replyDelayMs = 50;
    int offlineTimeoutMs = 3000;
    int rebootSeconds = 10;
    int upgradeStepMs = 200;
    bool generatorEnabled = false;
    double meanIntervalSec = 30.0;
    double seed = 1;
    int loggedInUser = -1;
    // The device being read: its "login" (given: an object with any key),
    // and its units and doors' readers until its list of units closes (kept
    // between devices, so that each device's units are copied once, to their
    // exact size).
    bool loginGiven = false;
    std::string loginUser;
    std::string loginPassword;
    std::vector<Unit> units;
    std::vector<DoorReaders> doorReaders;
    // The unit being read: its "readers".
    bool readersGiven = false;
    DoorReaders readers;
};

using B = SiteBuilder;
using V = const Scalar&;

const Rule kRootRules[] = {
    {"devices", [](B& b, V) { b.site.devices.clear(); }, Ctx::DeviceList},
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
const Rule kTimingRules[] = {
    {"replyDelayMs", [](B& b, V v) { b.replyDelayMs = IntOf(v, 50); }},
    {"offlineTimeoutMs", [](B& b, V v) { b.offlineTimeoutMs = IntOf(v, 3000); }},
    {"rebootSeconds", [](B& b, V v) { b.rebootSeconds = IntOf(v, 10); }},
    {"upgradeStepMs", [](B& b, V v) { b.upgradeStepMs = IntOf(v, 200); }},
};
const Rule kGeneratorRules[] = {
    {"enabled", [](B& b, V v) { b.generatorEnabled = BoolOf(v, false); }},
    {"meanIntervalSec", [](B& b, V v) { b.meanIntervalSec = DoubleOf(v, 30.0); }},
    {"seed", [](B& b, V v) { b.seed = DoubleOf(v, 1); }},
};
const Rule kClientRules[] = {
    {"user", [](B& b, V v) { b.loggedInUser = IntOf(v, -1); }},
    {"users", [](B& b, V) { b.site.users.clear(); }, Ctx::UserList},
};
const Rule kUserRules[] = {
    {"id", [](B& b, V v) { b.site.users.back().id = IntOf(v, 0); }},
    {"name", [](B& b, V v) { b.site.users.back().name = TextOf(v); }},
    {"roleId", [](B& b, V v) { b.site.users.back().roleId = IntOf(v, 0); }},
    {"menuRights", [](B& b, V v) { b.site.users.back().menuRights = RightsOf(v); }},
};
const Rule kPersonRules[] = {
    {"id", [](B& b, V v) { b.site.persons.back().id = IntOf(v, 0); }},
    {"card", [](B& b, V v) { b.site.persons.back().card = TextOf(v); }},
    {"userId", [](B& b, V v) { b.site.persons.back().userId = TextOf(v); }},
    {"name", [](B& b, V v) { b.site.persons.back().name = TextOf(v); }},
};
const Rule kDeviceRules[] = {
    {"id", [](B& b, V v) { b.Device().device.id = IdOf(v); }},
    {"name", [](B& b, V v) { b.Device().device.name = TextOf(v); }},
    {"type", [](B& b, V v) { b.Device().device.type = IntOf(v, 0); }},
    {"class", [](B& b, V v) { b.Device().device.classText = TextOf(v); }},
    {"model", [](B& b, V v) { b.Device().device.model = TextOf(v); }},
    {"address",
     [](B& b, V v) {
         SetAddress(b.Device().device, v.kind == Scalar::String ? v.text : std::string_view());
     }},
    {"serial", [](B& b, V v) { b.Device().device.serial = TextOf(v); }},
    {"version", [](B& b, V v) { b.Device().device.version = TextOf(v, "V1.0.0"); }},
    {"generation", [](B& b, V v) { b.Device().device.generation = IntOf(v, 0); }},
    {"online", [](B& b, V v) { b.Device().online = BoolOf(v, true); }},
    {"streams", [](B& b, V v) { b.Device().device.streams = IntOf(v, 1); }},
    {"subKind", [](B& b, V v) { b.Device().device.subKind = IntOf(v, 0); }},
    {"doorStationView", [](B& b, V v) { b.Device().device.doorStationView = BoolOf(v, true); }},
    {"gate", [](B& b, V v) { b.Device().device.gate = BoolOf(v, false); }},
    {"sipNumber", [](B& b, V v) { b.Device().device.sipNumber = TextOf(v); }},
    {"accounts", [](B& b, V) { b.Device().accounts.clear(); }, Ctx::AccountList},
    {"login",
     [](B& b, V) {
         b.loginGiven = false;
         b.loginUser.clear();
         b.loginPassword.clear();
     },
     Ctx::Login, true},
    {"units",
     [](B& b, V) {
         b.Device().device.units = std::vector<Unit>();
         b.Device().doorReaders = std::vector<DoorReaders>();
         b.units.clear();
         b.doorReaders.clear();
     },
     Ctx::UnitList},
    {"timeZone", [](B& b, V v) { b.Device().timeZone = IntOf(v, -1); }},
    {"logRows", [](B& b, V v) { b.Device().logRows = IntOf(v, 0); }},
    {"cardRecords", [](B& b, V v) { b.Device().cardRecords = IntOf(v, 0); }},
    {"cardRecordSpacingSec", [](B& b, V v) { b.Device().cardRecordSpacingSec = IntOf(v, 2700); }},
    {"newestFirst", [](B& b, V v) { b.Device().device.newestFirst = BoolOf(v, false); }},
    {"subControllers", [](B& b, V) { b.Device().device.subControllers.clear(); }, Ctx::SubControllerList},
};
const Rule kAccountRules[] = {
    {"name", [](B& b, V v) { b.Device().accounts.back().first = TextOf(v); }},
    {"password", [](B& b, V v) { b.Device().accounts.back().second = TextOf(v); }},
};
const Rule kLoginRules[] = {
    {"user", [](B& b, V v) { b.loginUser = TextOf(v); }},
    {"password", [](B& b, V v) { b.loginPassword = TextOf(v); }},
};
const Rule kUnitRules[] = {
    {"id", [](B& b, V v) { b.units.back().id = IdOf(v); }},
    {"type", [](B& b, V v) { b.units.back().type = IntOf(v, 0); }},
    {"number", [](B& b, V v) { b.units.back().number = IntOf(v, 0); }},
    {"name", [](B& b, V v) { b.units.back().name = TextOf(v); }},
    {"camera", [](B& b, V v) { b.units.back().linkedCamera = IdOf(v); }},
    {"readers",
     [](B& b, V) {
         b.readersGiven = false;
         b.readers = DoorReaders();
     },
     Ctx::Readers, true},
};
const Rule kReadersRules[] = {
    {"entry", [](B& b, V v) { b.readers.entry = TextOf(v); }},
    {"exit", [](B& b, V v) { b.readers.exit = TextOf(v); }},
    {"users", [](B& b, V) { b.readers.users.clear(); }, Ctx::ReaderUsers},
};
const Rule kSubControllerRules[] = {
    {"id", [](B& b, V v) { b.Device().device.subControllers.back().first = IntOf(v, 0); }},
    {"name", [](B& b, V v) { b.Device().device.subControllers.back().second = TextOf(v); }},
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

void SiteBuilder::StartRecord(Ctx list) {
    switch (list) {
        case Ctx::UserList:
            site.users.emplace_back();
            break;
        case Ctx::PersonList:
            site.persons.emplace_back();
            break;
        case Ctx::DeviceList:
            site.devices.emplace_back();
            site.devices.back().device.version = "V1.0.0";
            site.devices.back().timeZone = -1;
            loginGiven = false;
            loginUser.clear();
            loginPassword.clear();
            break;
        case Ctx::AccountList:
            Device().accounts.emplace_back();
            break;
        case Ctx::UnitList:
            units.emplace_back();
            readersGiven = false;
            readers = DoorReaders();
            break;
        case Ctx::SubControllerList:
            Device().device.subControllers.emplace_back(0, std::string());
            break;
        default:
            break;
    }
}

void SiteBuilder::EndRecord(Ctx record) {
    if (record == Ctx::Unit) {
        if (units.back().type == 6 && readersGiven) {
            readers.doorId = units.back().id;
            doorReaders.push_back(std::move(readers));
        }
        readers = DoorReaders();
    } else if (record == Ctx::Device) {
        SiteDevice& d = Device();
        DeviceInfo& dev = d.device;
        for (Unit& u : dev.units) u.deviceId = dev.id;
        if (loginGiven) {
            dev.loginUser = loginUser;
            dev.loginPassword = loginPassword;
        } else if (!d.accounts.empty()) {
            dev.loginUser = d.accounts.front().first;
            dev.loginPassword = d.accounts.front().second;
        }
        // The computer's zone is asked once: a big site has thousands of
        // devices without a zone of their own.
        if (d.timeZone < 0 || d.timeZone >= TIME_ZONE_COUNT) d.timeZone = nearestZone;
    } else if (record == Ctx::UnitList) {
        SiteDevice& d = Device();
        d.device.units =
            std::vector<Unit>(std::make_move_iterator(units.begin()), std::make_move_iterator(units.end()));
        d.doorReaders = std::vector<DoorReaders>(std::make_move_iterator(doorReaders.begin()),
                                                 std::make_move_iterator(doorReaders.end()));
        units.clear();
        doorReaders.clear();
    }
}

// A single value in a list; in a list of records, a record with every default.
void SiteBuilder::Element(Ctx list, const Scalar& v) {
    if (list == Ctx::Solutions) {
        if (v.kind == Scalar::Number) site.solutions.push_back(IntOf(v, 0));
    } else if (list == Ctx::ReaderUsers) {
        readers.users.push_back(IntOf(v, 0));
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
    site.seed = static_cast<uint32_t>(seed);
    site.loggedInUser = loggedInUser;
}

// RapidJSON's events to the builder. Refuses (so that Qt's reader decides)
// what RapidJSON takes but Qt's reader would not take as it is: a number
// beyond a double's range (Qt refuses it), a lone surrogate escape (Qt makes
// it "?"), a string that starts with a byte-order mark, nesting deeper than
// Qt takes, a root that is no object.
class StrictEvents {
public:
    explicit StrictEvents(SiteBuilder& builder) : m_builder(builder) {}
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
        // the string has an escape; which it had, the text no longer tells.
        if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
            return Refuse("a string that starts with a byte-order mark");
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
};

// A RapidJSON input stream over a device, read 64 KiB at a time (as
// RapidJSON's own FileReadStream reads a FILE): a '\0' follows the last
// byte, where the stream stays.
class DeviceStream {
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
    size_t Tell() const { return m_count + static_cast<size_t>(m_current - m_buffer.get()); }
    // Every byte of the device was taken (the reader stops early at a zero byte).
    bool AtEnd() const { return m_eof && m_current == m_last; }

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

// The document's values as the events the strict reader gives, each
// object's keys looked up as the document's readers always looked them up
// (Qt's reader keeps a string's leading byte-order mark, and its lookups see
// it, while its iteration drops it).
void Walk(const QJsonValue& value, SiteBuilder& builder) {
    Scalar v;
    switch (value.type()) {
        case QJsonValue::Object: {
            builder.StartContainer(true);
            const QJsonObject o = value.toObject();
            // An object with any key is not empty (a stored login, a door's readers).
            if (!o.isEmpty()) builder.Key(std::string_view());
            const Rules rules = RulesOf(builder.stack.back().ctx);
            for (const Rule* rule = rules.begin; rule != rules.end; ++rule) {
                const QLatin1String key(rule->key.data(), static_cast<int>(rule->key.size()));
                if (!o.contains(key)) continue;
                builder.Key(rule->key);
                Walk(o.value(key), builder);
            }
            builder.EndContainer();
            return;
        }
        case QJsonValue::Array:
            builder.StartContainer(false);
            if (builder.stack.back().ctx != Ctx::Skip)
                for (const QJsonValue& element : value.toArray()) Walk(element, builder);
            builder.EndContainer();
            return;
        case QJsonValue::String: {
            const std::string text = value.toString().toStdString();
            v.kind = Scalar::String;
            v.text = text;
            builder.Value(v);
            return;
        }
        case QJsonValue::Double:
            v.kind = Scalar::Number;
            v.number = value.toDouble();
            break;
        case QJsonValue::Bool:
            v.kind = Scalar::Bool;
            v.boolean = value.toBool();
            break;
        default:
            break;
    }
    builder.Value(v);
}

// The strict reading of the whole device into site; false, with why, when
// the strict reader refuses the text.
bool ReadStrict(QIODevice& device, SiteModel& site, QString& why) {
    SiteBuilder builder(site);
    StrictEvents events(builder);
    DeviceStream stream(device);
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
        why = events.refusal.empty() ? QString::fromUtf8(rapidjson::GetParseError_En(result.Code()))
                                     : QString::fromStdString(events.refusal);
        why += QStringLiteral(" at byte %1").arg(result.Offset());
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

}  // namespace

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
    if (file.isSequential()) {
        whole.setData(file.readAll());
        whole.open(QIODevice::ReadOnly);
        device = &whole;
    }
    QString why;
    if (!ReadStrict(*device, site, why)) {
        site = SiteModel();
        device->seek(0);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(device->readAll(), &error);
        if (!doc.isObject()) {
            LogLine(6, QStringLiteral("site file %1 is malformed: %2").arg(path, error.errorString()));
            return site;
        }
        LogLine(4, QStringLiteral("site file %1 is not strict JSON (%2): read by the lenient reader")
                       .arg(path, why));
        SiteBuilder builder(site);
        Walk(doc.object(), builder);
        builder.Finish();
    }
    site.loaded = true;
    LogLine(4, QStringLiteral("site %1: %2 devices").arg(path).arg(site.devices.size()));
    return site;
}

}  // namespace Sim
}  // namespace Quelt
