// State handlers, timers, ACK building and NAT handling of the transactions.
#pragma once

#include "Transaction/Transaction.h"

int _sip_TrOnStateNull(SipTransaction* tr, SipTransactionEvent* evt);
int _sip_TrOnStateDestroyed(SipTransaction* tr, SipTransactionEvent* evt);
// Sets Terminated and judges the (event type, reason) pair; may free tr.
int sip_trTerminate(SipTransaction* tr, int evtType, int reason);
int _sip_trSaveMsg(SipTransaction* tr, SipMsg* msg);
int sip_trArmTimer(SipTransaction* tr, uint32_t kind, uint64_t intervalMs);
