#pragma once
// The access-control user data the client keeps: the persons of the site,
// looked up by person number, card number or user ID (the look-ups read a
// copy taken at construction and may be called from any thread); the alarm
// centre's window bindings (camera id, window, stream type), persisted in
// Conf/User/AlarmCenterWnd.json of the application folder, and the links of
// doors to cameras (these on the GUI thread only).

#include <QMap>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "KWDXModel_export.h"

namespace KWDXModel {

// One person of the client's person data.
struct _PERSON {
    uint32_t nPersonId = 0;
    QString strUserId;
    QString strName;
    QString strCardNo;
};

// A door's card readers as the rights analyser reports them. The caller
// presets the flags to true and the names empty; the analyser fills the
// record only for a door it knows.
struct _AcsReaderInfo {
    bool bValid = true;     // the door is known and has readers
    bool bHasRight = true;  // the logged-in user holds rights to the door's readers
    std::string strEntryReader;
    std::string strExitReader;
    bool bHasExitReader = true;
};

struct tagAlarmCenterWndInfo {
    QString cameraId;
    int wndIndex = -1;
    int streamType = 2;
};

class KWDXMODEL_EXPORT ACSUserDataManager {
public:
    ACSUserDataManager();
    ~ACSUserDataManager();

    // The process's instance (the alarm centre's bindings live here).
    static ACSUserDataManager* GetInstance();

    // The person with the number into person; false (person untouched) when
    // nobody has it. fromCache is accepted for the callers' sake: the data
    // is always the copy.
    bool GetPersonByID(unsigned int personId, _PERSON& person, bool fromCache);
    // The number of the person holding the card into personId and the
    // person's name into text; false (0, empty) when no person holds it.
    bool GetPersonByID(const QString& cardNo, unsigned int& personId, QString& text);
    // The number of the person with the user ID; 0 when nobody has it.
    unsigned int GetPersonCode(const QString& userId);

    // Every binding, ordered by window.
    void GetAllAlarmCenterWndInfo(std::vector<tagAlarmCenterWndInfo>& infos);
    bool GetAlarmCenterWndInfoForWndIdx(int wndIndex, tagAlarmCenterWndInfo& info);
    bool GetAlarmCenterWndInfoForCameraId(const QString& cameraId, tagAlarmCenterWndInfo& info);
    bool ExcistAlarmCenterWndInfo(const QString& cameraId);
    // Stores the binding, replacing the window's earlier one; written at
    // once. false (logged) when the file cannot be written.
    bool AddAlarmCenterWndInfo(const tagAlarmCenterWndInfo& info);
    bool DeleteAlarmCenterWndInfo(int wndIndex);
    bool DeleteAlarmCenterWndInfo(const QString& cameraId);
    // The camera linked to an access-control door, or empty.
    QString GetUidByDoorid(const QString& doorId);

    // The path of the bindings file.
    static QString FilePath();

private:
    // Reads the bindings file when the application folder changed since the
    // last read.
    void Load();
    bool Save();

    std::vector<_PERSON> m_persons;
    QString m_loadedFrom;
    QMap<int, tagAlarmCenterWndInfo> m_byWnd;
};

}  // namespace KWDXModel
