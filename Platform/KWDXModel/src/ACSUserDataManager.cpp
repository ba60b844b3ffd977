#include "KWDXModel/ACSUserDataManager.h"

#include <algorithm>

#include "Keystone/Sim.h"

namespace KWDXModel {

ACSUserDataManager::ACSUserDataManager() {
    for (const Quelt::Sim::Person& p : Quelt::Sim::Persons()) {
        _PERSON person;
        person.nPersonId = static_cast<uint32_t>(p.id);
        person.strUserId = QString::fromStdString(p.userId);
        person.strName = QString::fromStdString(p.name);
        person.strCardNo = QString::fromStdString(p.card);
        m_persons.push_back(person);
    }
}

ACSUserDataManager::~ACSUserDataManager() = default;

bool ACSUserDataManager::GetPersonByID(unsigned int personId, _PERSON& person, bool) {
    auto it = std::find_if(m_persons.begin(), m_persons.end(),
                           [personId](const _PERSON& p) { return p.nPersonId == personId; });
    if (it == m_persons.end()) return false;
    person = *it;
    return true;
}

bool ACSUserDataManager::GetPersonByID(const QString& cardNo, unsigned int& personId, QString& text) {
    personId = 0;
    text.clear();
    if (cardNo.isEmpty()) return false;
    auto it = std::find_if(m_persons.begin(), m_persons.end(),
                           [&cardNo](const _PERSON& p) { return p.strCardNo == cardNo; });
    if (it == m_persons.end()) return false;
    personId = it->nPersonId;
    text = it->strName;
    return true;
}

unsigned int ACSUserDataManager::GetPersonCode(const QString& userId) {
    if (userId.isEmpty()) return 0;
    auto it = std::find_if(m_persons.begin(), m_persons.end(),
                           [&userId](const _PERSON& p) { return p.strUserId == userId; });
    return it == m_persons.end() ? 0 : it->nPersonId;
}

}  // namespace KWDXModel
