/*
 * Turns a numeric colour code into its translated name, using a fixed table indexed by the code.
 */
#include "Groundwork/CDictionaryInfo.h"

namespace {

// The position is the code: 0 is White, 15 is Other. Inserting or reordering entries changes what
// existing codes mean.
const char* const kColours[] = {
    QT_TRANSLATE_NOOP("CDictionaryInfo", "White"),  QT_TRANSLATE_NOOP("CDictionaryInfo", "Black"),
    QT_TRANSLATE_NOOP("CDictionaryInfo", "Red"),    QT_TRANSLATE_NOOP("CDictionaryInfo", "Yellow"),
    QT_TRANSLATE_NOOP("CDictionaryInfo", "Gray"),   QT_TRANSLATE_NOOP("CDictionaryInfo", "Blue"),
    QT_TRANSLATE_NOOP("CDictionaryInfo", "Green"),  QT_TRANSLATE_NOOP("CDictionaryInfo", "Pink"),
    QT_TRANSLATE_NOOP("CDictionaryInfo", "Purple"), QT_TRANSLATE_NOOP("CDictionaryInfo", "Dark Purple"),
    QT_TRANSLATE_NOOP("CDictionaryInfo", "Cyan"),   QT_TRANSLATE_NOOP("CDictionaryInfo", "Orange"),
    QT_TRANSLATE_NOOP("CDictionaryInfo", "Brown"),  QT_TRANSLATE_NOOP("CDictionaryInfo", "Dark Blue"),
    QT_TRANSLATE_NOOP("CDictionaryInfo", "Silver"), QT_TRANSLATE_NOOP("CDictionaryInfo", "Other"),
};

}  // namespace

CDictionaryInfo::CDictionaryInfo(QObject* parent) : QObject(parent) {}

CDictionaryInfo::~CDictionaryInfo() = default;

bool CDictionaryInfo::GetColorDictionaryByCode(int code, DictionaryInfo& info) const {
    // A code outside the table, such as -1 or 16, leaves info untouched.
    if (code < 0 || code >= static_cast<int>(sizeof(kColours) / sizeof(kColours[0]))) return false;
    info.nCode = code;
    // Translated at each call, as the table holds only the marked source text.
    info.strName = tr(kColours[code]).toUtf8().toStdString();
    return true;
}
