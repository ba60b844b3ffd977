/*
 * Keeps the alarm schemes in one JSON file and in a map in memory that mirrors it. The first
 * access for a path reads the file through LoadLocked; later reads are answered from the map, and
 * a save writes the file first and replaces the map only if that worked. The reader goes through
 * the array entry by entry, so one damaged entry costs only itself, and a damaged file is set
 * aside before it is written anew. One mutex guards the map and its path, and the public methods
 * that touch them take it before calling LoadLocked.
 */
#include "Groundwork/AlarmSchemeManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <iterator>

#include "Groundwork/DamagedFile.h"
#include "Groundwork/FolderPath.h"
#include "Common/SaveWhole.h"
#include "kbl/DPrintLog.h"

namespace {

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/AlarmSchemeManager", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

QJsonArray IntArray(const int32_t* values, int n) {
    QJsonArray a;
    for (int i = 0; i < n; ++i) a.append(values[i]);
    return a;
}

// Values with no usable number in the array keep what they had: reading [4, "x"] into three values
// sets the first to 4 and leaves the other two. Surplus elements are ignored.
void ReadInts(const QJsonArray& a, int32_t* values, int n) {
    for (int i = 0; i < n && i < a.size(); ++i) values[i] = a.at(i).toInt(values[i]);
}

// Each window becomes a pair, its valid flag and its five values, and its position in the array is
// its index. SplitFromJson depends on that order.
QJsonObject SplitToJson(const tagSplitInfo& split) {
    QJsonArray windows;
    for (const tagSplitWndInfo& w : split.wnd) windows.append(QJsonArray{w.bValid, IntArray(w.nValue, 5)});
    return {{"split", IntArray(split.nSplit, 3)}, {"windows", windows}};
}

void SplitFromJson(const QJsonObject& o, tagSplitInfo& split) {
    ReadInts(o.value("split").toArray(), split.nSplit, 3);
    const QJsonArray windows = o.value("windows").toArray();
    for (int i = 0; i < 64 && i < windows.size(); ++i) {
        const QJsonArray w = windows.at(i).toArray();
        // A window entry without a flag counts as valid; windows beyond the end of the array are
        // not touched.
        split.wnd[i].bValid = w.at(0).toBool(true);
        ReadInts(w.at(1).toArray(), split.wnd[i].nValue, 5);
    }
}

QJsonObject NotifyToJson(const AlarmNotify& n) {
    return {{"alarmSound", n.alarmSound},     {"emapTwinkle", n.emapTwinkle}, {"sendMail", n.sendMail},
            {"detailsPopup", n.detailsPopup}, {"saveRecord", n.saveRecord},   {"streamType", n.streamType},
            {"duration", n.duration}};
}

// Each member is its own fallback, so a key that is missing or of the wrong type leaves the
// default the caller constructed.
void NotifyFromJson(const QJsonObject& o, AlarmNotify& n) {
    n.alarmSound = o.value("alarmSound").toBool(n.alarmSound);
    n.emapTwinkle = o.value("emapTwinkle").toBool(n.emapTwinkle);
    n.sendMail = o.value("sendMail").toBool(n.sendMail);
    n.detailsPopup = o.value("detailsPopup").toBool(n.detailsPopup);
    n.saveRecord = o.value("saveRecord").toBool(n.saveRecord);
    n.streamType = o.value("streamType").toInt(n.streamType);
    n.duration = o.value("duration").toInt(n.duration);
}

// The map's key is written as "window" inside each element, since an array would otherwise lose
// which window a channel belongs to.
QJsonObject VideoToJson(const AlarmVideoLinkInfo& v) {
    QJsonArray channels;
    for (auto it = v.channels.begin(); it != v.channels.end(); ++it) {
        const AlarmLinkVideoChannelInfo& c = it.value();
        channels.append(QJsonObject{{"window", it.key()},
                                    {"channelId", c.channelId},
                                    {"preset", c.preset},
                                    {"streamType", c.streamType},
                                    {"autoOpenVideo", c.autoOpenVideo},
                                    {"record", c.record},
                                    {"duration", c.duration}});
    }
    return {{"splitInfo", SplitToJson(v.splitInfo)},
            {"linkTvWall", v.linkTvWall},
            {"tvWallLinkTime", v.tvWallLinkTime},
            {"channels", channels}};
}

void VideoFromJson(const QJsonObject& o, AlarmVideoLinkInfo& v) {
    SplitFromJson(o.value("splitInfo").toObject(), v.splitInfo);
    v.linkTvWall = o.value("linkTvWall").toBool(v.linkTvWall);
    v.tvWallLinkTime = o.value("tvWallLinkTime").toInt(v.tvWallLinkTime);
    for (const QJsonValue& value : o.value("channels").toArray()) {
        const QJsonObject c = value.toObject();
        AlarmLinkVideoChannelInfo info;
        info.channelId = c.value("channelId").toString();
        info.preset = c.value("preset").toInt(info.preset);
        info.streamType = c.value("streamType").toInt(info.streamType);
        info.autoOpenVideo = c.value("autoOpenVideo").toBool(info.autoOpenVideo);
        info.record = c.value("record").toBool(info.record);
        info.duration = c.value("duration").toInt(info.duration);
        // An element without a window number goes to window 0.
        v.channels.insert(c.value("window").toInt(), info);
    }
}

// SameScheme compares this output too. A member added to AlarmInfo must therefore be written here
// and read in SchemeFromJson; otherwise it is lost on saving and a change to it goes unnoticed.
QJsonObject SchemeToJson(const AlarmTypeInfo& key, const AlarmInfo& info) {
    QJsonArray outs, doors, days;
    for (const AlarmOutInfo& o : info.alarmOuts)
        outs.append(
            QJsonObject{{"outputId", o.outputId}, {"autoOpen", o.autoOpen}, {"duration", o.duration}});
    for (const AlarmDoorInfo& d : info.doors)
        doors.append(QJsonObject{{"doorId", d.doorId}, {"alwaysOpen", d.alwaysOpen}});
    for (const AlarmDefenceTime_t& day : info.defenceTime) {
        QJsonArray periods;
        for (const QPair<int, int>& p : day) periods.append(QJsonArray{p.first, p.second});
        days.append(periods);
    }
    // All five members are stored, but the map orders keys by sourceId and alarmType alone, so
    // deviceId, channel and subType do not make two schemes distinct.
    const QJsonObject keyJson{{"sourceId", key.sourceId},
                              {"alarmType", key.alarmType},
                              {"deviceId", key.deviceId},
                              {"channel", key.channel},
                              {"subType", key.subType}};
    return {{"key", keyJson},
            {"enable", info.enable},
            {"attachPicture", info.attachPicture},
            {"notify", NotifyToJson(info.notify)},
            {"videoLink", VideoToJson(info.videoLink)},
            {"alarmOuts", outs},
            {"doors", doors},
            {"defenceTime", days}};
}

// false when the entry is not a scheme.
bool SchemeFromJson(const QJsonObject& o, AlarmTypeInfo& key, AlarmInfo& info) {
    const QJsonObject k = o.value("key").toObject();
    // Only the two members that order the map are required. Everything else falls back to a
    // default, so an entry with gaps is still a scheme.
    if (!k.value("sourceId").isString() || !k.value("alarmType").isDouble()) return false;
    key.sourceId = k.value("sourceId").toString();
    key.alarmType = k.value("alarmType").toInt();
    key.deviceId = k.value("deviceId").toInt(-1);
    key.channel = k.value("channel").toInt(-1);
    key.subType = k.value("subType").toInt(0);
    info.enable = o.value("enable").toBool(info.enable);
    info.attachPicture = o.value("attachPicture").toBool(info.attachPicture);
    NotifyFromJson(o.value("notify").toObject(), info.notify);
    VideoFromJson(o.value("videoLink").toObject(), info.videoLink);
    for (const QJsonValue& v : o.value("alarmOuts").toArray()) {
        AlarmOutInfo out;
        out.outputId = v.toObject().value("outputId").toString();
        out.autoOpen = v.toObject().value("autoOpen").toBool(out.autoOpen);
        out.duration = v.toObject().value("duration").toInt(out.duration);
        info.alarmOuts.append(out);
    }
    for (const QJsonValue& v : o.value("doors").toArray())
        info.doors.push_back(
            {v.toObject().value("doorId").toString(), v.toObject().value("alwaysOpen").toBool()});
    const QJsonArray days = o.value("defenceTime").toArray();
    for (int d = 0; d < 7 && d < days.size(); ++d) {
        // The constructor has already put the whole day in, so without clearing, a stored
        // [[28800,64800]] would be added to 0-86399 instead of limiting the day to 8:00-18:00. A
        // day stored as an empty list ends up without periods; a day missing from the file keeps
        // the whole day.
        info.defenceTime[d].clear();
        for (const QJsonValue& p : days.at(d).toArray())
            info.defenceTime[d].append(qMakePair(p.toArray().at(0).toInt(), p.toArray().at(1).toInt()));
    }
    return true;
}

// The file is one JSON array with a scheme object per line. Qt's JSON
// document holds at most about 128 MB, far less than the schemes of a large
// installation, so the array is made and read one element at a time.
QByteArray SchemesText(const QMap<AlarmTypeInfo, AlarmInfo>& schemes) {
    QByteArray text("[\n");
    for (auto it = schemes.begin(); it != schemes.end(); ++it) {
        // Compact output has no line breaks, and one inside a string is escaped, so each scheme
        // stays on a single line. ResumeAfter relies on this to find the next entry after a
        // damaged one.
        text += QJsonDocument(SchemeToJson(it.key(), it.value())).toJson(QJsonDocument::Compact);
        text += std::next(it) != schemes.end() ? ",\n" : "\n";
    }
    return text + "]\n";
}

int SkipBlanks(const QByteArray& data, int at) {
    while (at < data.size() && (data[at] == ' ' || data[at] == '\n' || data[at] == '\r' || data[at] == '\t'))
        ++at;
    return at;
}

// The end of the JSON value that starts at at (one past its last byte): the
// first ',' or ']' outside strings and nesting; -1 when the data ends first.
int ValueEnd(const QByteArray& data, int at) {
    // In {"a":[1,2]}, followed by a comma, depth is 2 at the inner comma, so that one is passed
    // over and the result is 11, the index of the outer comma.
    int depth = 0;
    bool inString = false;
    for (; at < data.size(); ++at) {
        const char c = data[at];
        if (inString) {
            // The byte after a backslash is skipped, so an escaped quote does not end the string.
            if (c == '\\')
                ++at;
            else if (c == '"')
                inString = false;
            continue;
        }
        // The separator test has to come before the closing brackets: a ']' at depth 0 closes the
        // whole list and ends the value, while a deeper one only lowers the depth.
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if ((c == ',' || c == ']') && depth == 0)
            return at;
        else if (c == '}' || c == ']')
            --depth;
    }
    return -1;
}

// What reading the file found besides the schemes.
struct ReadDamage {
    bool noArray = false;   // not a list at all: nothing was read
    int skipped = 0;        // entries that are no scheme
    bool cut = false;       // the list ends before its closing bracket
    bool trailing = false;  // other data follows the list

    bool Any() const { return noArray || skipped > 0 || cut || trailing; }
    // Without a list nothing else was examined, so that cause stands alone. Otherwise the causes
    // are joined, as in "2 damaged entries; it ends early".
    QString Cause() const {
        if (noArray) return QStringLiteral("it is no list of schemes");
        QStringList causes;
        if (skipped > 0)
            causes << (skipped == 1 ? QStringLiteral("1 damaged entry")
                                    : QStringLiteral("%1 damaged entries").arg(skipped));
        if (cut) causes << QStringLiteral("it ends early");
        if (trailing) causes << QStringLiteral("other data follows the list");
        return causes.join(QStringLiteral("; "));
    }
};

// Where reading goes on after a damaged entry: the entry's own end when it
// kept to one line, else the next line, since the file holds one entry per
// line and an entry with an open quote or bracket would swallow the rest.
int ResumeAfter(const QByteArray& data, int at, int end) {
    // If the entry ends at byte 90 and its line at 91, reading goes on at 90. If the end found is
    // 300, beyond that line, it goes on at 92, the start of the next line.
    const int lineEnd = data.indexOf('\n', at);
    if (end >= 0 && (lineEnd < 0 || lineEnd >= end)) return end;
    return lineEnd < 0 ? data.size() : lineEnd + 1;
}

// Reads a JSON array of scheme objects, skipping the entries that are no
// scheme and keeping the rest.
void ReadSchemes(const QByteArray& data, QMap<AlarmTypeInfo, AlarmInfo>& schemes, ReadDamage& damage) {
    int at = SkipBlanks(data, 0);
    // Empty data lands here as well and counts as no list.
    if (at >= data.size() || data[at] != '[') {
        damage.noArray = true;
        return;
    }
    at = SkipBlanks(data, at + 1);
    while (at < data.size()) {
        if (data[at] == ']') {
            damage.trailing = SkipBlanks(data, at + 1) != data.size();
            return;
        }
        // Commas are skipped wherever an entry could start, so a doubled or trailing comma is not
        // counted as damage.
        if (data[at] == ',') {
            at = SkipBlanks(data, at + 1);
            continue;
        }
        const int end = ValueEnd(data, at);
        // With no end found, the rest of the data is tried as one entry. A complete last scheme is
        // thus still read when only the closing bracket is missing.
        const QJsonDocument element = QJsonDocument::fromJson(data.mid(at, end < 0 ? -1 : end - at));
        AlarmTypeInfo key;
        AlarmInfo info;
        if (element.isObject() && SchemeFromJson(element.object(), key, info)) {
            // A later entry with an equal key replaces the earlier one, so the map can hold fewer
            // schemes than the file has entries.
            schemes.insert(key, info);
            if (end < 0) break;
            at = SkipBlanks(data, end);
            continue;
        }
        ++damage.skipped;
        at = SkipBlanks(data, ResumeAfter(data, at, end));
    }
    // Reached when the data runs out before a ']', whether the last entry could be read or not.
    damage.cut = true;
}

// The schemes in memory, for the file they were read from (the application
// folder may change between calls in tests).
QMutex g_mutex;
// The path that g_schemes stands for, empty until the first load or save. While it matches the
// current path the file is not read again, so a change made to it from outside during the run is
// not seen.
QString g_loadedFrom;
// Read and replaced under g_mutex only, together with g_loadedFrom.
QMap<AlarmTypeInfo, AlarmInfo> g_schemes;

// Whole or not at all; the cause is logged.
bool WriteFile(const QString& path, const QMap<AlarmTypeInfo, AlarmInfo>& schemes) {
    QString why;
    if (Groundwork::SaveWhole(path, SchemesText(schemes), why)) return true;
    LogLine(6, "WriteFile", why);
    return false;
}

// The operator's word on a damaged file: how many schemes were skipped and
// how many are in use.
QString Consequence(const ReadDamage& damage, int read) {
    // With nothing read, the number of skipped entries is left out. With 2 skipped and 5 read the
    // text is "2 damaged alarm schemes were skipped; 5 alarm schemes are in use."
    if (read == 0) return QCoreApplication::translate("AlarmSchemeManager", "No alarm scheme could be read.");
    const QString inUse =
        read == 1
            ? QCoreApplication::translate("AlarmSchemeManager", "1 alarm scheme is in use.")
            : QCoreApplication::translate("AlarmSchemeManager", "%1 alarm schemes are in use.").arg(read);
    if (damage.skipped == 0) return inUse;
    const QString skipped =
        damage.skipped == 1
            ? QCoreApplication::translate("AlarmSchemeManager", "1 damaged alarm scheme was skipped;")
            : QCoreApplication::translate("AlarmSchemeManager", "%1 damaged alarm schemes were skipped;")
                  .arg(damage.skipped);
    return skipped + QLatin1Char(' ') + inUse;
}

// Reads the file into g_schemes once per path. A damaged file is kept as a
// numbered copy; the schemes that could be read stay in use and the file is
// written anew with them, so the damage is met once, not at every start.
void LoadLocked() {
    const QString path = AlarmSchemeManager::SchemeFilePath();
    if (path == g_loadedFrom) return;
    // Set before reading, so a missing or damaged file is not tried again, and the user not told
    // again, on each call.
    g_loadedFrom = path;
    g_schemes.clear();
    QFile file(path);
    if (!file.exists()) return;
    // A file that cannot be opened leaves this empty, and ReadSchemes then reports it as no list,
    // so it takes the same way as a damaged one.
    QByteArray data;
    if (file.open(QIODevice::ReadOnly)) data = file.readAll();
    file.close();
    ReadDamage damage;
    ReadSchemes(data, g_schemes, damage);
    if (!damage.Any()) return;
    const int read = g_schemes.size();
    // With no scheme read there is nothing to write back, so the file is moved away. Otherwise it
    // is copied and stays in place until the rewrite below.
    const QString copy = Groundwork::KeepDamagedFile(
        path, read == 0 ? Groundwork::KeepDamaged::Move : Groundwork::KeepDamaged::Copy, damage.Cause(),
        Consequence(damage, read));
    // Without a kept copy the file is not written over here, as it is then the only record of the
    // damaged entries. The schemes that were read stay in use in memory.
    if (read == 0 || copy.isEmpty()) return;
    if (!WriteFile(path, g_schemes))
        LogLine(6, "LoadAlarmInfo", QStringLiteral("%1 cannot be written with the schemes read").arg(path));
}

class SchemeManager final : public AlarmSchemeManager {};

}  // namespace

AlarmSchemeManager::AlarmSchemeManager() = default;

AlarmSchemeManager::~AlarmSchemeManager() = default;

QSharedPointer<AlarmSchemeManager> AlarmSchemeManager::Instance() {
    // Created at the first call. The object carries no schemes; those live in the statics above,
    // which is why all access goes through g_mutex.
    static QSharedPointer<AlarmSchemeManager> instance(new SchemeManager);
    return instance;
}

// Both sides get the same blank key, so only the settings count. Equality means that both would be
// stored as the same JSON.
bool AlarmSchemeManager::SameScheme(const AlarmInfo& a, const AlarmInfo& b) {
    return SchemeToJson(AlarmTypeInfo(), a) == SchemeToJson(AlarmTypeInfo(), b);
}

QString AlarmSchemeManager::SchemeFilePath() {
    return QGetUserConfDirPath() + QStringLiteral("/AlarmScheme.json");
}

// Adds to the caller's map without clearing it: entries with an equal key are replaced, others
// already there remain.
void AlarmSchemeManager::LoadAlarmInfo(QMap<AlarmTypeInfo, AlarmInfo>& schemes) {
    QMutexLocker lock(&g_mutex);
    LoadLocked();
    for (auto it = g_schemes.begin(); it != g_schemes.end(); ++it) schemes.insert(it.key(), it.value());
}

// The map given is the complete new set, not an addition: a scheme missing from it is gone from
// the file and from memory. When writing fails, memory keeps the previous schemes.
bool AlarmSchemeManager::SaveAlarmInfo(const QMap<AlarmTypeInfo, AlarmInfo>& schemes, bool /*flag*/) {
    QMutexLocker lock(&g_mutex);
    const QString path = SchemeFilePath();
    if (!WriteFile(path, schemes)) {
        LogLine(6, "SaveAlarmInfo", QStringLiteral("%1 cannot be written").arg(path));
        return false;
    }
    // Marks the path as loaded, so the next LoadLocked does not read the file back over the map
    // set here.
    g_loadedFrom = path;
    g_schemes = schemes;
    return true;
}

// Returns 0 with notify filled, or -1 with notify untouched when the key has no scheme. The lookup
// goes by sourceId and alarmType, so a key differing only in channel finds the same scheme.
int AlarmSchemeManager::GetAlarmNotify(const AlarmTypeInfo& key, AlarmNotify& notify) {
    QMutexLocker lock(&g_mutex);
    LoadLocked();
    auto it = g_schemes.constFind(key);
    if (it == g_schemes.constEnd()) return -1;
    notify = it.value().notify;
    return 0;
}
