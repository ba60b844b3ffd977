#pragma once
// The access-control person data: the persons of the site, looked up by
// person number, card number or user ID. The look-ups read a copy taken at
// construction and may be called from any thread.

#include <QString>

#include <cstdint>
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

class KWDXMODEL_EXPORT ACSUserDataManager {
public:
    ACSUserDataManager();
    ~ACSUserDataManager();

    // The person with the number into person; false (person untouched) when
    // nobody has it. fromCache is accepted for the callers' sake: the data
    // is always the copy.
    bool GetPersonByID(unsigned int personId, _PERSON& person, bool fromCache);
    // The number of the person holding the card into personId and the
    // person's name into text; false (0, empty) when no person holds it.
    bool GetPersonByID(const QString& cardNo, unsigned int& personId, QString& text);
    // The number of the person with the user ID; 0 when nobody has it.
    unsigned int GetPersonCode(const QString& userId);

private:
    std::vector<_PERSON> m_persons;
};

}  // namespace KWDXModel
