/*
 * Turns a time range, a keyword and a map of log codes into a ClientLogCtrl search, and hands the
 * found rows back as DCM::ClientLogInfo records. The count and the page query both build their
 * filter in MakeSearch, so equal arguments select by equal conditions. A keyword is also looked up
 * in the description texts, so SetDescriptionTexts has to run before a query for its codes to be
 * found that way.
 */
#include "Groundwork/ClientLogSearchComponent.h"

#include "Groundwork/ClientLogCtrl.h"
#include "kbl/DStr.h"

namespace Groundwork {

namespace {

constexpr int kUpgradeEntryCode = DCM::CLIENTLOG_ACS_NORMAL_ALARM;  // 39
constexpr int kUpgradeRowCode = DCM::CLIENTLOG_SYSTEM_UPGRADE;      // 44

// Only the map's values count as codes; its keys are ignored and repeated values are dropped.
ClientLogCtrl::Search CodeSearch(unsigned int start, unsigned int end, const std::map<int, int>& codes) {
    ClientLogCtrl::Search search;
    search.from = start;
    search.to = end;
    for (const auto& entry : codes) {
        const int code = entry.second;
        if (!search.codes.contains(code)) search.codes << code;
    }
    // Either of the two codes brings in the other: a map holding just 39 searches for 39 and 44.
    // Without either, the list stays as it is.
    if (search.codes.contains(kUpgradeEntryCode) || search.codes.contains(kUpgradeRowCode)) {
        if (!search.codes.contains(kUpgradeEntryCode)) search.codes << kUpgradeEntryCode;
        if (!search.codes.contains(kUpgradeRowCode)) search.codes << kUpgradeRowCode;
    }
    return search;
}

// The UTF-8 bytes are a temporary that ends with this statement. The size is in bytes, not
// characters.
void CopyText(const QString& text, char* out, std::size_t size) {
    kbl::DStr::strcpy_x(out, text.toUtf8().constData(), size);
}

// The record is made with new and not deleted here: whoever receives it owns it. The sizeof
// arguments need the text fields to remain arrays; for a pointer they would give the pointer's
// size.
DCM::ClientLogInfo* MakeInfo(const ClientLogCtrl::Row& row) {
    auto* info = new DCM::ClientLogInfo;
    CopyText(row.userName, info->userName, sizeof info->userName);
    info->operTime = row.operTime;
    info->logType = row.logType;
    info->decrInfo = row.decrInfo;
    CopyText(row.devName, info->devName, sizeof info->devName);
    CopyText(row.chnlName, info->chnlName, sizeof info->chnlName);
    CopyText(row.note, info->note, sizeof info->note);
    return info;
}

}  // namespace

ClientLogCtrl::Search CClientLogSearchComponent::MakeSearch(unsigned int start, unsigned int end,
                                                            const char* keyword,
                                                            const std::map<int, int>& codes) const {
    ClientLogCtrl::Search search = CodeSearch(start, end, codes);
    // A null keyword leaves the search with its time range and codes alone.
    if (keyword == nullptr) return search;
    search.keyword = QString::fromUtf8(keyword);
    // Collects the codes whose description holds the keyword in either case: "log" finds both
    // "Login" and "Logout".
    for (auto it = m_descriptions.cbegin(); it != m_descriptions.cend(); ++it)
        if (!it.value().isEmpty() && it.value().contains(search.keyword, Qt::CaseInsensitive))
            search.keywordCodes << it.key();
    return search;
}

void CClientLogSearchComponent::SetDescriptionTexts(const std::map<int, std::string>& texts) {
    // The new texts replace the old set as a whole.
    m_descriptions.clear();
    for (const auto& entry : texts) m_descriptions.insert(entry.first, QString::fromStdString(entry.second));
}

CClientLogSearchComponent* CClientLogSearchComponent::GetInstance() {
    static CClientLogSearchComponent* instance = new CClientLogSearchComponent;
    return instance;
}

int CClientLogSearchComponent::QueryClientLogCount(unsigned int start, unsigned int end, const char* keyword,
                                                   std::map<int, int> codes, int& count) {
    return ClientLogCtrl::GetInstance()->CountRows(MakeSearch(start, end, keyword, codes), count);
}

int CClientLogSearchComponent::QueryClientLog(unsigned int start, unsigned int end, const char* keyword,
                                              std::map<int, int> codes, int offset, int count,
                                              std::map<int, DCM::ClientLogInfo*>& rows) {
    ClientLogCtrl::Search search = MakeSearch(start, end, keyword, codes);
    search.offset = offset;
    search.limit = count;
    QList<ClientLogCtrl::Row> found;
    // On failure the caller's map is left untouched.
    if (ClientLogCtrl::GetInstance()->SearchRows(search, found) != 0) return -1;
    int key = 0;
    // Keys count from 0 within the page, not from the offset: 20 rows found at offset 100 get keys
    // 0 to 19. Pass an empty map, since an assignment replaces a pointer already under that key
    // without deleting it.
    for (const ClientLogCtrl::Row& row : found) rows[key++] = MakeInfo(row);
    return 0;
}

}  // namespace Groundwork
