#pragma once
// The client-log search component the host lends to the log search: counts
// and pages the client operation log of ClientLogCtrl.

#include <QMap>
#include <QString>

#include "DCM/ClientLog.h"
#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork_export.h"

namespace Groundwork {

class GROUNDWORK_EXPORT CClientLogSearchComponent final : public DCM::IClientLogSearchComponent {
public:
    static CClientLogSearchComponent* GetInstance();

    // The code map's values are the codes searched. The upgrade entry of the
    // log search's filter sends code 39 while upgrade rows carry code 44:
    // either code finds both. A keyword is matched literally, the shown
    // description's text without regard to case.
    int QueryClientLogCount(unsigned int start, unsigned int end, const char* keyword,
                            std::map<int, int> codes, int& count) override;
    int QueryClientLog(unsigned int start, unsigned int end, const char* keyword, std::map<int, int> codes,
                       int offset, int count, std::map<int, DCM::ClientLogInfo*>& rows) override;
    void SetDescriptionTexts(const std::map<int, std::string>& texts) override;

private:
    CClientLogSearchComponent() = default;
    ~CClientLogSearchComponent() override = default;

    ClientLogCtrl::Search MakeSearch(unsigned int start, unsigned int end, const char* keyword,
                                     const std::map<int, int>& codes) const;

    QMap<int, QString> m_descriptions;
};

}  // namespace Groundwork
