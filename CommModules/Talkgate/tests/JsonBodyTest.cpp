/*
 * Holds the JSON command bodies to their exact text, so a renamed key or a changed letter case
 * shows up as a string difference. Request structs go through the builders and WriteJsonBody; the
 * two transmit commands are also parsed back to check keys and value types. CompleteJsonBody, the
 * step that may add a sender, is tested on its own with a check that its input stays as it was.
 * The last test follows a body into the message object that carries it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CallMsg/VtCallJsonBody.h"

namespace {

using namespace Quelt;

// A failed parse is reported with the text but does not stop the test, so the caller then goes on
// with whatever value the reader left.
kbl::Json::Value Parse(const std::string& text) {
    kbl::Json::Value value;
    kbl::Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, value)) << text;
    return value;
}

std::vector<std::string> Keys(const kbl::Json::Value& object) { return object.getMemberNames(); }

// Both commands are built from the same request type yet spell the ids differently: cease has
// audioSessionId, demand has audioSessionID. Unifying the spelling would break one of the two
// texts. Keys stand in byte order, so CalledUserID with its capital comes before audioSessionId.
TEST(JsonBodyTest, TransmitCommandsKeepTheirDifferentKeys) {
    CeaseVtCallReq req;
    req.strCalledUserID = "1#2#301";
    req.nAudioSessionId = 1001;
    req.nVideoSessionId = 1002;

    std::string cease = WriteJsonBody(BuildCeaseVtCallBody(req));
    EXPECT_EQ(cease,
              "{\"method\":\"CallManager.uTxCeased\",\"params\":{\"CalledUserID\":\"1#2#301\","
              "\"audioSessionId\":1001,\"videoSessionId\":1002}}\n");
    std::string demand = WriteJsonBody(BuildDemandVtCallBody(req));
    EXPECT_EQ(demand,
              "{\"method\":\"CallManager.uTxDemand\",\"params\":{\"CalledUserID\":\"1#2#301\","
              "\"audioSessionID\":1001,\"videoSessionID\":1002}}\n");

    kbl::Json::Value parsedCease = Parse(cease);
    EXPECT_EQ(Keys(parsedCease), (std::vector<std::string>{"method", "params"}));
    EXPECT_TRUE(parsedCease["params"]["audioSessionId"].isInt());
    EXPECT_FALSE(parsedCease["params"].isMember("audioSessionID"));
    kbl::Json::Value parsedDemand = Parse(demand);
    EXPECT_TRUE(parsedDemand["params"]["videoSessionID"].isInt());
    EXPECT_FALSE(parsedDemand["params"].isMember("videoSessionId"));
}

TEST(JsonBodyTest, PublishBodiesCarryIdTwiceAndNoTargets) {
    PublishInfoReq pub;
    pub.strMsgId = "m-17";
    // Targets are filled in on purpose: the expected text has no trace of them, while the message
    // id appears both as id and as params.msgID.
    pub.vecTargetNums = {"8001", "8002"};
    kbl::Json::Value start = BuildStartPublishBody(pub);
    EXPECT_EQ(
        WriteJsonBody(start),
        "{\"id\":\"m-17\",\"method\":\"InstantMessage.startPublish\",\"params\":{\"msgID\":\"m-17\"}}\n");

    StopPublishInfoReq stop;
    stop.strMsgId = "m-17";
    EXPECT_EQ(
        WriteJsonBody(BuildStopPublishBody(stop)),
        "{\"id\":\"m-17\",\"method\":\"InstantMessage.stopPublish\",\"params\":{\"msgID\":\"m-17\"}}\n");
}

TEST(JsonBodyTest, SubscribeLeavesOutAnEmptyUser) {
    EXPECT_EQ(WriteJsonBody(BuildSubscribeUserStatusBody("8001")),
              "{\"method\":\"User.subscribeUserStatus\",\"params\":{\"Flag\":1,\"UserID\":\"8001\"}}\n");
    // An empty user drops the UserID key altogether instead of sending an empty string; Flag stays
    // 1.
    EXPECT_EQ(WriteJsonBody(BuildSubscribeUserStatusBody("")),
              "{\"method\":\"User.subscribeUserStatus\",\"params\":{\"Flag\":1}}\n");
}

TEST(JsonBodyTest, SenderIsAddedOnlyToStartPublishWithACallNumber) {
    PublishInfoReq pub;
    pub.strMsgId = "m-1";
    CeaseVtCallReq cease;
    cease.strCalledUserID = "9";

    struct Case {
        const char* what;
        kbl::Json::Value body;
        std::string callNum;
        bool sender;
    } cases[] = {
        {"start publish", BuildStartPublishBody(pub), "8001", true},
        {"start publish, no call number", BuildStartPublishBody(pub), "", false},
        {"demand", BuildDemandVtCallBody(cease), "8001", false},
        {"subscribe", BuildSubscribeUserStatusBody("8001"), "8001", false},
    };
    for (auto& c : cases) {
        kbl::Json::Value sent = CompleteJsonBody(c.body, c.callNum);
        EXPECT_EQ(sent["params"].isMember("sender"), c.sender) << c.what;
        if (c.sender) {
            EXPECT_EQ(sent["params"]["sender"].asString(), c.callNum) << c.what;
        }
        EXPECT_FALSE(c.body["params"].isMember("sender")) << c.what << ": the queued body is not changed";
    }

    kbl::Json::Value noParams(kbl::Json::objectValue);
    noParams["method"] = kMethodStartPublish;
    kbl::Json::Value sent = CompleteJsonBody(noParams, "8001");
    EXPECT_EQ(sent["params"]["sender"].asString(), "8001") << "params is created when missing";

    // In JsonCpp, operator[] on a non-const value inserts a null member for an absent key. Looking
    // up the method that way on the result would leave one behind, and isMember would find it.
    kbl::Json::Value noMethod(kbl::Json::objectValue);
    EXPECT_FALSE(CompleteJsonBody(noMethod, "8001").isMember("method")) << "nothing is added to other bodies";
}

TEST(JsonBodyTest, JsonMessageHoldsTheBodyAsAnObject) {
    int client = 0;
    StopPublishInfoReq stop;
    stop.strMsgId = "x";
    // The int serves only as a distinct address; the message has to hand back the same pointer.
    kbl::DRef<CGeneralJsonMsg> msg(new CGeneralJsonMsg(BuildStopPublishBody(stop), &client));
    EXPECT_TRUE(msg->jsonRequest.isObject());
    EXPECT_TRUE(msg->jsonResponse.isNull());
    EXPECT_EQ(msg->pSipClient, &client);
    EXPECT_EQ(msg->GetKind(), VTCALL_MSG_GENERAL_JSON);
}

}  // namespace
