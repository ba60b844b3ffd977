/*
 * Turns alarm records into the texts shown to the user: type names, remarks, source names and zone
 * states. The alarm type decides how the detail text is read, since the same field holds a plain
 * word, a "$", "|" or "||" separated list, or a count, depending on the type. GetAlarmType builds
 * on GetAlarmTypeName, and the remark functions share the kind table and the temperature
 * formatting. Device names and types come from the host services, colour names from the dictionary
 * the object owns.
 */
#include "AlarmCenter/QAlarmEventDateMange/QAlarmCommon.h"

#include <QChar>

#include <cstring>

#include "AlarmCenter/AlarmHostServices.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/CDictionaryInfo.h"
#include "Groundwork/QCommon.h"
#include "Keystone/AlarmRecords.h"

namespace Alertdeck {

namespace {

const QChar kDegree(0x00B0);

bool OneOf(int value, std::initializer_list<int> values) {
    for (int v : values)
        if (v == value) return true;
    return false;
}

// "NumDetection$5" -> "5"; empty when the text is not of that form.
bool NumDetectionCount(const QString& detail, QString& count) {
    if (!detail.startsWith(QLatin1String("NumDetection"))) return false;
    const QStringList parts = detail.split(QLatin1Char('$'));
    // Exactly one "$" is accepted. The second part is passed on as text without a check that it is
    // a number, and count keeps its value on refusal.
    if (parts.size() != 2) return false;
    count = parts.at(1);
    return true;
}

}  // namespace

// The dictionary belongs to this object and is deleted in its destructor.
QAlarmCommon::QAlarmCommon(QObject* parent) : QObject(parent), m_pDictionary(new CDictionaryInfo(nullptr)) {}

QAlarmCommon::~QAlarmCommon() { delete m_pDictionary; }

QString QAlarmCommon::ObjectKindText(const QString& detail, bool* known) const {
    // The keys are compared whole and case-sensitively. QT_TR_NOOP only marks the texts for
    // translation; tr looks them up at the time of the call, so the table can be static and still
    // follow the language.
    static const char* const kKinds[][2] = {
        {"human", QT_TR_NOOP("Human")},
        {"vehicle", QT_TR_NOOP("Vehicle")},
        {"nonmotor", QT_TR_NOOP("Non-motor Vehicle")},
        {"motor", QT_TR_NOOP("Motor Vehicle")},
        {"crowd_exceed", QT_TR_NOOP("crowd_area")},
        {"crowd_density", QT_TR_NOOP("crowd_overall")},
        {"crowd_density_exceed", QT_TR_NOOP("area and overall")},
        {"number_enter", QT_TR_NOOP("Enter")},
        {"number_exit", QT_TR_NOOP("Exit")},
        {"number_inside", QT_TR_NOOP("number_inside")},
    };
    for (const auto& kind : kKinds) {
        if (detail != QLatin1String(kind[0])) continue;
        if (known != nullptr) *known = true;
        return tr(kind[1]);
    }
    // known tells an unlisted key apart from a translation; a caller that does not need this may
    // pass null.
    if (known != nullptr) *known = false;
    return QString();
}

QString QAlarmCommon::GetAlarmTypeName(const AlarmEventHandleInfo& info) const {
    const AlarmEvent& e = info.event;
    const int type = e.typeInfo.alarmType;
    QString text = AlarmSchemeCommon::GetAlarmNameByType(type, false, 0);
    // Types 50 and 54 show the bare name; GetAlarmType makes the same exception, so they get no
    // state suffix either.
    if (type == 50 || type == 54) return text;
    const QString detail = AlarmObjectText(e);
    bool known = false;
    const QString kind = ObjectKindText(detail, &known);
    QString count;
    // A detail of "human" adds "/Human" to the name, and "NumDetection$5" adds the count 5 with
    // the person word in brackets. Other details add nothing.
    if (known)
        text += QLatin1Char('/') + kind;
    else if (NumDetectionCount(detail, count))
        text += QLatin1Char('(') + count + tr("person") + QLatin1Char(')');
    return text;
}

QString QAlarmCommon::GetAlarmType(const AlarmEventHandleInfo& info) const {
    const AlarmEvent& e = info.event;
    const int type = e.typeInfo.alarmType;
    QString text = GetAlarmTypeName(info);
    if (type == 50 || type == 54) return text;
    if (e.eventState == 2) text += QLatin1Char('/') + tr("Disappear");
    // Types 49, 52 and 53 get no "Occur" suffix, but the "Disappear" one above still applies to
    // them. States other than 1 and 2 leave the name as it is.
    if (e.eventState == 1 && !OneOf(type, {49, 52, 53})) text += QLatin1Char('/') + tr("Occur");
    return text;
}

QString QAlarmCommon::GetAcessEventReamrk(const AlarmEventHandleInfo& info) const {
    const AlarmEvent& e = info.event;
    const QString detail = AlarmObjectText(e);
    const QString na = tr("N/A");
    // text is what is shown and compared below, with an empty detail already replaced by N/A;
    // detail stays raw for the cases that parse it themselves.
    const QString text = detail.isEmpty() ? na : detail;
    // Detail texts a type accepts, each shown as its translation.
    auto pick = [&](std::initializer_list<std::pair<const char*, const char*>> accepted) {
        for (const auto& a : accepted)
            if (text == QLatin1String(a.first)) return tr(a.second);
        return na;
    };
    // Object kinds of the kind table that a type accepts.
    auto kinds = [&](std::initializer_list<const char*> accepted) {
        for (const char* key : accepted)
            if (text == QLatin1String(key)) return ObjectKindText(text);
        return na;
    };
    switch (e.typeInfo.alarmType) {
        case 42:
            return pick({{"Main Power", QT_TR_NOOP("Main Power")}, {"Battery", QT_TR_NOOP("Battery")}});
        case 47:
            return pick({{"Unknown", QT_TR_NOOP("Unknown")},
                         {"Alarm Fire", QT_TR_NOOP("Fire Alarm")},
                         {"Alarm Duress", QT_TR_NOOP("Duress Alarm")},
                         {"Alarm Robber", QT_TR_NOOP("Alarm Robber")},
                         {"Alarm Medical", QT_TR_NOOP("Alarm Medical")},
                         {"Alarm Emergency", QT_TR_NOOP("Alarm Emergency")}});
        case 55:
            return pick({{"Unknown", QT_TR_NOOP("Unknown")},
                         {"Short circuit", QT_TR_NOOP("Short circuit")},
                         {"Borken circuit", QT_TR_NOOP("Borken circuit")},
                         {"Unpack", QT_TR_NOOP("Unpack")},
                         {"Mask", QT_TR_NOOP("Mask")}});
        case 178:
            return pick({{"host", QT_TR_NOOP("host")}, {"Sub", QT_TR_NOOP("Secondary machine")}});
        case 183:
            // The raw detail goes in here, so an empty one comes back empty and not as N/A.
            return GetRemarkInfo(183, detail);
        case 184: {
            // The card record is read only when the raw data holds a whole one.
            if (e.rawData.size() < static_cast<int>(sizeof(Quelt::QUELT_ACSCardEventInfo))) return text;
            Quelt::QUELT_ACSCardEventInfo card;
            // The bytes are copied into a local record because the raw data need not be aligned
            // for the struct.
            std::memcpy(&card, e.rawData.constData(), sizeof(card));
            const QString temperature = GetMaskAndTempEventDetail(184, &card);
            // A record without a usable temperature falls back to the detail text.
            return temperature.isEmpty() ? text : temperature;
        }
        case 302:
        case 303:
            return kinds({"human", "vehicle", "nonmotor", "motor"});
        case 316:
            return kinds({"number_enter", "number_exit", "number_inside"});
        case 826: {
            QString count;
            return NumDetectionCount(text, count) ? QLatin1Char('(') + count + tr("person") + QLatin1Char(')')
                                                  : text;
        }
        case 856:
            return kinds({"crowd_exceed", "crowd_density", "crowd_density_exceed"});
        case 969:
            // A text without four parts, N/A included, gives an empty remark here.
            return MaskHatClothes(text);
        case 1161:
            return tr("Appears %1 times").arg(text);
        case 2005: {
            static const char* const kRules[] = {
                QT_TRANSLATE_NOOP("QObject", "protective"), QT_TRANSLATE_NOOP("QObject", "Coverall"),
                QT_TRANSLATE_NOOP("QObject", "Helmet"), QT_TRANSLATE_NOOP("QObject", "Helmet and Coverall")};
            // subType counts from 1 while the table counts from 0: 3 gives "Helmet". The range
            // check guards the index, and QObject::tr is used because the names are marked under
            // that context.
            const int rule = e.typeInfo.subType;
            if (rule < 1 || rule > 4) return na;
            return QObject::tr("WorkClothesDetect (%1 Nonstandard)").arg(QObject::tr(kRules[rule - 1]));
        }
        default:
            return text;
    }
}

// The parts are mask, hat, clothes and colour code. For each of the first three, 1 reports the
// item as missing, 0 reports it as unknown, and other values add nothing. Untranslated,
// "1||2||0||5" gives "NoHasMask;CookClothes:Unknown;". A part that is not a number reads as 0 and
// so shows as unknown.
QString QAlarmCommon::MaskHatClothes(const QString& text) const {
    const QStringList parts = text.split(QStringLiteral("||"));
    if (parts.size() != 4) return QString();
    QString remark;
    const int mask = parts.at(0).toInt();
    const int hat = parts.at(1).toInt();
    const int clothes = parts.at(2).toInt();
    if (mask == 1) remark += tr("NoHasMask") + QLatin1Char(';');
    if (mask == 0) remark += tr("CookMask:") + tr("Unknown") + QLatin1Char(';');
    if (hat == 1) remark += tr("NoHasHat") + QLatin1Char(';');
    if (hat == 0) remark += tr("CookHat:") + tr("Unknown") + QLatin1Char(';');
    if (clothes == 1) {
        DictionaryInfo colour;
        // The colour code matters only when clothes is 1; otherwise the fourth part is ignored.
        m_pDictionary->GetColorDictionaryByCode(parts.at(3).toInt(), colour);
        remark += tr("NoHasClothes") + QLatin1Char(';') + tr("ClothesColor:") +
                  QString::fromStdString(colour.strName);
    }
    if (clothes == 0) remark += tr("CookClothes:") + tr("Unknown") + QLatin1Char(';');
    return remark;
}

AlarmEventHandleInfo QAlarmCommon::ShownRecord(const AlarmEventHandleInfo& info) const {
    // The work is done on a copy, so the caller's record keeps the raw detail that other functions
    // here still need to parse.
    AlarmEventHandleInfo shown = info;
    const int type = info.event.typeInfo.alarmType;
    if (type == 183 || type == 562 || type == 579)
        SetAlarmObjectText(shown.event, GetRemarkInfo(type, AlarmObjectText(info.event)));
    return shown;
}

// Splits the detail by the type's separator and labels its parts. Untranslated, type 183 turns
// "Door$36.5$0$x" into "Door;Temperature:36.5°C", type 562 turns "A12$60" into "A12;Car Speed:60",
// and type 579 turns "x|7|y" into "x;User ID:7;Person Name:y". Types without a form give an empty
// text.
QString QAlarmCommon::GetRemarkInfo(int type, const QString& data) const {
    struct Form {
        QString separator;
        int parts;
    };
    Form form;
    if (type == 15 || type == 579)
        form = {QStringLiteral("|"), 3};
    else if (type == 183)
        form = {QStringLiteral("$"), 4};
    else if (type == 562)
        form = {QStringLiteral("$"), 2};
    else
        return QString();
    const QStringList p = data.split(form.separator);
    // A detail with another number of parts is returned unchanged, so it is still shown.
    if (p.size() != form.parts) return data;
    // An empty first part also drops its semicolon.
    const QString head = p.at(0).isEmpty() ? QString() : p.at(0) + QLatin1Char(';');
    if (type == 183) return head + GetTempEventInfo(p.at(1).toFloat(), p.at(2).toInt());
    if (type == 562) return head + tr("Car Speed") + QLatin1Char(':') + p.at(1);
    return head + tr("User ID") + QLatin1Char(':') + p.at(1) + QLatin1Char(';') + tr("Person Name") +
           QLatin1Char(':') + p.at(2);
}

QString QAlarmCommon::GetTempEventInfo(float temperature, int unit, bool /*unused*/) const {
    // Exactly 0 stands for no reading. It is also what toFloat returns for a text that is not a
    // number, so such a part shows no temperature.
    if (temperature == 0.0f) return QString();
    const QString value = QString::number(temperature, 'f', 1);
    QString text = QObject::tr("Temperature:");
    if (unit == 0) text += value + kDegree + QLatin1Char('C');
    if (unit == 1) text += value + kDegree + QLatin1Char('F');
    if (unit == 2) text += value + QLatin1Char('K');
    return text;
}

QString QAlarmCommon::GetMaskAndTempEventDetail(int /*type*/,
                                                const Quelt::QUELT_ACSCardEventInfo* info) const {
    // The empty result for a null record, a zero temperature or an unknown unit is what lets the
    // caller fall back to another text.
    if (info == nullptr || info->temperature == 0.0f) return QString();
    const QString value = QString::number(info->temperature, 'f', 1);
    switch (info->temperatureUnit) {
        case 0:
            return value + kDegree + QLatin1Char('C');
        case 1:
            return value + kDegree + QLatin1Char('F');
        case 2:
            return value + QLatin1Char('K');
        default:
            return QString();
    }
}

QStringList QAlarmCommon::ParseStrId(const QString& id, int type) const {
    // An id with "$" is parsed by the scheme code; one without is taken as a bare device id. That
    // branch returns three entries even for an unknown device, with the name first.
    if (id.contains(QLatin1Char('$'))) return AlarmSchemeCommon::ParseStrId(id, type);
    QString name;
    if (!GetOrgDeviceName(id.toLongLong(), name)) return {QString(), QString(), QString()};
    return {name, QString(), QString()};
}

QString QAlarmCommon::GetCurType(const AlarmEventHandleInfo& info, int flags) const {
    const int type = info.event.typeInfo.alarmType;
    if (OneOf(type, {49, 52, 53})) {
        // The flags are tested in order and the first match wins: for type 49, 0x3 gives "Arming".
        // For type 50, 0x14 gives "Bypass".
        if (flags & 0x1) return QObject::tr("Arming");
        if (flags & 0x2) return QObject::tr("Disarm");
        return QString();
    }
    if (type == 50) {
        if (flags & 0x4) return QObject::tr("Bypass");
        if (flags & 0x10) return QObject::tr("Normal");
        if (flags & 0x20) return QObject::tr("Isolate");
    }
    return QString();
}

// Starts from the camera id and replaces it with the source id where the type and device call for
// it. The access-control rules run first, and the alarm-module rule then works on the id they
// leave.
QString QAlarmCommon::GetAlarmDevTranID(const AlarmEvent& event) const {
    QString id = event.cameraId;
    const int type = event.typeInfo.alarmType;
    const int deviceType = GetDeviceType(QCommon::GetDevInfo(event.cameraId));
    if (AlarmSchemeCommon::IsTypeBelongACSModule(type)) {
        if (type == 25 || type == 26)
            id = event.typeInfo.sourceId;
        else if (deviceType == 22)
            return event.typeInfo.sourceId;
        else if (QCommon::TransferACSiUniqueID(event, id))
            id = event.typeInfo.sourceId;
    }
    // The tests short-circuit, so TransferiUniqueID, which is handed id, runs only for
    // alarm-module types on devices other than 13, 22 and 29.
    if (!OneOf(deviceType, {13, 22, 29}) && AlarmSchemeCommon::IsTypeBelongAlarmModule(type) &&
        QCommon::TransferiUniqueID(event, id))
        id = event.typeInfo.sourceId;
    return id;
}

}  // namespace Alertdeck
