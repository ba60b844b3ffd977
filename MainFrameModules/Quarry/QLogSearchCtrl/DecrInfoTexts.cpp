/*
 * Turns a description code into display text for two places, the result table and the filter box.
 * Both read one array in which the code is the index, so a row's position is its meaning. The
 * array holds untranslated source strings; a lookup checks the range, picks the translation
 * context from the code and translates at that moment. The map of table texts is built through the
 * same single-code lookup, so both give the same wording. Nothing is cached here, so a later call
 * follows whichever translators are installed by then.
 */
#include "QLogSearchCtrl/DecrInfoTexts.h"

#include <QCoreApplication>

namespace DecrInfoTexts {

namespace {

// One row per code, holding the source string for each place. The strings are literals, so the
// pointers stay valid for the whole run. QT_TRANSLATE_NOOP leaves just the text in the row and
// drops its context, which is why the lookups below have to work the context out again from the
// code.
struct Texts {
    const char* table;  // null: no text
    // Null here too means no text, as for codes 41 to 43, whose rows are there to keep "System
    // Upgrade" at index 44.
    const char* box;
};

// Codes 0 to 26 translate in the page's (table) and the box's context, the
// others in QObject's, except the box's code 44.
const Texts kCodes[] = {
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "All"), QT_TRANSLATE_NOOP("QDecrInfoComboBox", "All")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "User Login"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "User Login")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "User Logout"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "User Logout")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Start Play"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Start Play")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Stop Play"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Stop Play")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Start Record"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Start Record")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Stop Record"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Stop Record")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Start Playback"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Start Playback")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Stop Playback"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Stop Playback")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Download Record"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Download Record")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "PTZ Control"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "PTZ Control")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Add Group"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Add Group")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Delete Group"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Delete Group")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Add Device"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Add Device")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Delete Device"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Delete Device")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Modify Device"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Modify Device")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Query Form"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Query Form")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Add Role"), QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Add Role")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Delete Role"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Delete Role")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Add User"), QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Add User")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Delete User"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Delete User")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Back up Successful"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Back up Successful")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Back up Failed"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Back up Failed")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Back up PlatConfig Successful"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Back up PlatConfig Successful")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Back up PlatConfig Failed"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Back up PlatConfig Failed")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Restore Successful"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Restore Successful")},
    {QT_TRANSLATE_NOOP("QLogSearchMainDlg", "Restore Failed"),
     QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Restore Failed")},
    {QT_TRANSLATE_NOOP("QObject", "Video Lost"), QT_TRANSLATE_NOOP("QObject", "Video Lost")},
    {QT_TRANSLATE_NOOP("QObject", "External Alarm"), QT_TRANSLATE_NOOP("QObject", "External Alarm")},
    {QT_TRANSLATE_NOOP("QObject", "Motion Detect"), QT_TRANSLATE_NOOP("QObject", "Motion Detect")},
    {QT_TRANSLATE_NOOP("QObject", "Video Shelter"), QT_TRANSLATE_NOOP("QObject", "Video Shelter")},
    {QT_TRANSLATE_NOOP("QObject", "Audio Abnormal"), QT_TRANSLATE_NOOP("QObject", "Audio Abnormal")},
    {QT_TRANSLATE_NOOP("QObject", "Mutation Detection"), QT_TRANSLATE_NOOP("QObject", "Mutation Detection")},
    {QT_TRANSLATE_NOOP("QObject", "Defocus Detection"), QT_TRANSLATE_NOOP("QObject", "Defocus Detection")},
    {nullptr, QT_TRANSLATE_NOOP("QObject", "IPC External Alarm")},
    {nullptr, QT_TRANSLATE_NOOP("QObject", "IPC Offline")},
    {QT_TRANSLATE_NOOP("QObject", "Abnormality Alarm"), QT_TRANSLATE_NOOP("QObject", "Abnormality Alarm")},
    {QT_TRANSLATE_NOOP("QObject", "IVS Alarm"), QT_TRANSLATE_NOOP("QObject", "IVS Alarm")},
    {nullptr, QT_TRANSLATE_NOOP("QObject", "access control alarm")},
    {nullptr, QT_TRANSLATE_NOOP("QObject", "Normal access control alarm")},
    {nullptr, QT_TRANSLATE_NOOP("QObject", "Access control abnormal alarm")},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {QT_TRANSLATE_NOOP("QObject", "System Upgrade"), QT_TRANSLATE_NOOP("QDecrInfoComboBox", "Upgrade")},
};

// Taken from the array, so a row added at the end is in range at once: the 45 rows now give codes
// 0 to 44. A row inserted in the middle would shift the text of every later code.
constexpr int kCount = static_cast<int>(sizeof kCodes / sizeof kCodes[0]);

// Qt looks a translation up by context and source text together, so the context passed must be the
// one the string was marked with. On a mismatch the untranslated source text comes back, with no
// error.
QString Translated(const char* context, const char* text) {
    return text ? QCoreApplication::translate(context, text) : QString();
}

}  // namespace

QString TableText(int code) {
    if (code < 0 || code >= kCount) return QString();
    // Code 26 is the last marked for the page: 26 looks up "Restore Failed" in QLogSearchMainDlg,
    // 27 looks up "Video Lost" in QObject. A code marked otherwise needs this condition changed
    // along with its row.
    return Translated(code <= 26 ? "QLogSearchMainDlg" : "QObject", kCodes[code].table);
}

std::map<int, std::string> TableTexts() {
    std::map<int, std::string> texts;
    for (int code = 0; code < kCount; ++code) {
        const QString text = TableText(code);
        // Codes without a table text get no entry, so a reader of the map must expect gaps. Code
        // 34 is left out, for example, though the box has "IPC External Alarm" for it.
        if (!text.isEmpty()) texts[code] = text.toStdString();
    }
    return texts;
}

QString BoxText(int code) {
    if (code < 0 || code >= kCount) return QString();
    // Code 44 lies above 26 yet its box string is marked for QDecrInfoComboBox, hence the extra
    // test; its table string stays in QObject.
    return Translated(code <= 26 || code == 44 ? "QDecrInfoComboBox" : "QObject", kCodes[code].box);
}

}  // namespace DecrInfoTexts
