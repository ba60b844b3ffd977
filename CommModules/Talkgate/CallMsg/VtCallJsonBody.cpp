/*
 * Builds the JSON bodies of the client's MESSAGE requests on one shared skeleton, which two
 * private helpers extend for the media and the publish commands. A body stays a JSON value until
 * it is sent: CompleteJsonBody makes the final copy and WriteJsonBody then turns that into text.
 * The order matters, because the sender can only be added while the body is still a JSON value.
 */
#include "CallMsg/VtCallJsonBody.h"

namespace Quelt {

namespace {

kbl::Json::Value Body(const char* method) {
    kbl::Json::Value body(kbl::Json::objectValue);
    body["method"] = method;
    body["params"] = kbl::Json::Value(kbl::Json::objectValue);
    return body;
}

kbl::Json::Value TransmitBody(const char* method, const CeaseVtCallReq& req, const char* audioKey,
                              const char* videoKey) {
    kbl::Json::Value body = Body(method);
    // A reference into body, so the writes below land in the object that is returned.
    kbl::Json::Value& params = body["params"];
    params["CalledUserID"] = req.strCalledUserID;
    params[audioKey] = req.nAudioSessionId;
    params[videoKey] = req.nVideoSessionId;
    return body;
}

kbl::Json::Value PublishBody(const char* method, const std::string& msgId) {
    kbl::Json::Value body = Body(method);
    body["id"] = msgId;
    // The same id goes into both places, so message "7" yields "id":"7" and
    // "params":{"msgID":"7"}.
    body["params"]["msgID"] = msgId;
    return body;
}

}  // namespace

kbl::Json::Value BuildCeaseVtCallBody(const CeaseVtCallReq& req) {
    return TransmitBody(kMethodTxCeased, req, "audioSessionId", "videoSessionId");
}

kbl::Json::Value BuildDemandVtCallBody(const DemandVtCallReq& req) {
    return TransmitBody(kMethodTxDemand, req, "audioSessionID", "videoSessionID");
}

kbl::Json::Value BuildStartPublishBody(const PublishInfoReq& req) {
    return PublishBody(kMethodStartPublish, req.strMsgId);
}

kbl::Json::Value BuildStopPublishBody(const StopPublishInfoReq& req) {
    return PublishBody(kMethodStopPublish, req.strMsgId);
}

kbl::Json::Value BuildSubscribeUserStatusBody(const std::string& callNum) {
    kbl::Json::Value body = Body(kMethodSubscribeUserStatus);
    kbl::Json::Value& params = body["params"];
    if (!callNum.empty()) {
        params["UserID"] = callNum;
    }
    params["Flag"] = 1;
    return body;
}

kbl::Json::Value CompleteJsonBody(const kbl::Json::Value& body, const std::string& localCallNum) {
    // Work on a copy, as the caller's body is const and must keep its content.
    kbl::Json::Value sent = body;
    // isMember first: operator[] on a missing key would add it.
    if (localCallNum.empty() || !sent.isObject() || !sent.isMember("method") || !sent["method"].isString() ||
        sent["method"].asString() != kMethodStartPublish) {
        return sent;
    }
    if (!sent.isMember("params") || !sent["params"].isObject()) {
        // A "params" of another type is replaced, not merged: "params":5 with local number 1001
        // ends as "params":{"sender":"1001"}.
        sent["params"] = kbl::Json::Value(kbl::Json::objectValue);
    }
    sent["params"]["sender"] = localCallNum;
    return sent;
}

std::string WriteJsonBody(const kbl::Json::Value& body) {
    kbl::Json::FastWriter writer;
    return writer.write(body);
}

}  // namespace Quelt
