// Placeholder call entry points until call routing is built: INVITEs are
// refused by the stack's own timeout, nothing is relayed.
#include "SipServer/SipServer.h"

namespace Quelt {

void CSipServer::DealInvite(Tarsk::SipStack::CSipRequestPdu*) {}
void CSipServer::Deal101(Tarsk::SipStack::CSipResponsePdu*) {}
void CSipServer::DealCallRing(Tarsk::SipStack::CSipResponsePdu*) {}
void CSipServer::DealCallAnswered(Tarsk::SipStack::CSipResponsePdu*) {}
void CSipServer::DealCallRequestFailure(Tarsk::SipStack::CSipResponsePdu*) {}
void CSipServer::DealCallAck(Tarsk::SipStack::CSipRequestPdu*) {}
void CSipServer::DealBye(Tarsk::SipStack::CSipRequestPdu*) {}
void CSipServer::DealCancel(Tarsk::SipStack::CSipRequestPdu*) {}
bool CSipServer::GetDevCallEnable(const std::string&) { return false; }
void CSipServer::SweepCalls(const std::map<std::string, std::string>&, int32_t) {}

}  // namespace Quelt
