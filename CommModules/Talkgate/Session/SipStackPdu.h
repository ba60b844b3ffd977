// Header helpers on SIP stack PDUs (the bounded text helpers of
// SipStackCommon.h applied to a message's header values).
#pragma once

#include <string>

#include "ComponentAdapt/SipPduClasses.h"

namespace Quelt {

// Rewrites the host of every value of the header to ip (port dropped).
void updateServerUrl(Tarsk::SipStack::CSipPdu* pdu, const std::string& headerName, const std::string& ip);
// User, host and port of one value of the header; outputs untouched when absent.
void getUserInfoFromSipDu(Tarsk::SipStack::CSipPdu* pdu, const std::string& headerName, int index,
                          std::string& user, std::string& host, int& port);
// The first value of the header; false when there is none.
bool ParseHeadValue(Tarsk::SipStack::CSipPdu* pdu, const char* headerName, std::string& value);
// Transport source address of a received message; false when unknown.
bool SourceAddressOf(Tarsk::SipStack::CSipPdu* pdu, std::string& ip, int& port);

}  // namespace Quelt
