/*
 * Looks up the library's entry points by their plain names with dlsym, which finds them only if
 * they are exported unmangled, then runs the client facade once on the real SIP stack, from thread
 * pool to teardown.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "Core/NetThread.h"
#include "ComponentAdapt/ISipStack.h"
#include "SipTalkCore.h"

namespace {

TEST(TalkgateLibraryTest, ExportsTheFlatEntryPoints) {
    EXPECT_NE(dlsym(RTLD_DEFAULT, "CreateThreadPool"), nullptr);
    EXPECT_NE(dlsym(RTLD_DEFAULT, "DestroyThreadPool"), nullptr);
    EXPECT_NE(dlsym(RTLD_DEFAULT, "initSipStackComponentLibrary"), nullptr);
    // The SIP stack's subscription and forwarding-proxy handlers come with it.
    for (const char* name : {"sipSubscribeHandler_create", "sipSubscribeHandler_sendNotifyReq",
                             "sipProxyMsgHandler_create", "sipProxyMsgHandler_handle"}) {
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
    }
}

TEST(TalkgateLibraryTest, ClientFacadeStartsOnTheSipStackComponent) {
    ASSERT_EQ(CreateThreadPool(4, 0), 0);
    initSipStackComponentLibrary();
    {
        // The inner block destroys the core before the pool goes.
        Quelt::SipTalkCore core;
        core.SetUserName("8001");
        core.SetPassword("pw");
        core.SetLocalIp("127.0.0.1");
        EXPECT_EQ(core.Start(), 0);
        // The test starts no server, so a handle does not mean the registration was accepted.
        EXPECT_NE(core.Register("127.0.0.1", 5060), nullptr);
        core.Stop();
    }
    EXPECT_EQ(DestroyThreadPool(), 0);
}

}  // namespace
