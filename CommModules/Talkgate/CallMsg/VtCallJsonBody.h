// JSON bodies of the out-of-dialog MESSAGE requests that the client side
// sends to its SIP server. Each body is one object with a string "method" and
// an object "params"; the publish commands add a top-level "id".
#pragma once

#include <string>

#include "CallMsg/VtCallMsg.h"
#include "kbl/Json.h"

namespace Quelt {

constexpr const char* kJsonContentType = "application/json";

constexpr const char* kMethodTxCeased = "CallManager.uTxCeased";
constexpr const char* kMethodTxDemand = "CallManager.uTxDemand";
constexpr const char* kMethodStartPublish = "InstantMessage.startPublish";
constexpr const char* kMethodStopPublish = "InstantMessage.stopPublish";
constexpr const char* kMethodSubscribeUserStatus = "User.subscribeUserStatus";

// Stop transmitting media to a called user. The peer expects the keys exactly
// as written here: "audioSessionId"/"videoSessionId" (lower-case d).
kbl::Json::Value BuildCeaseVtCallBody(const CeaseVtCallReq& req);
// Resume transmitting: "audioSessionID"/"videoSessionID" (upper-case D).
kbl::Json::Value BuildDemandVtCallBody(const DemandVtCallReq& req);
// The target numbers of the request are not carried.
kbl::Json::Value BuildStartPublishBody(const PublishInfoReq& req);
kbl::Json::Value BuildStopPublishBody(const StopPublishInfoReq& req);
// "UserID" is left out when the call number is empty.
kbl::Json::Value BuildSubscribeUserStatusBody(const std::string& callNum);

// The body as it is sent: a start-publish body gets "sender" in its "params"
// (created when missing) when the local call number is not empty.
kbl::Json::Value CompleteJsonBody(const kbl::Json::Value& body, const std::string& localCallNum);

// Compact text of a body (the base library's FastWriter).
std::string WriteJsonBody(const kbl::Json::Value& body);

}  // namespace Quelt
