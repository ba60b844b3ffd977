/*
 * Checks the wire format and the small string helpers in memory, without a socket. A frame is a
 * request line, a Content-Length, a Content-Type and a body; one group of tests builds such frames
 * and reads bodies back from received text. The table then drives TakeFrame, which cuts one frame
 * at a time off the front of a receive buffer and reports whether it is complete, still
 * incomplete, too large or malformed. An incomplete buffer has to stay as it was, since later
 * bytes are appended to it.
 */
#include <gtest/gtest.h>

#include "Common.h"
#include "HTTPHelper.h"

namespace {

TEST(HTTPHelper, FrameCarriesRequestLineLengthTypeAndBodyOnly) {
    HTTPHelper h(REQUEST_POST);
    h.InitHTTPData(REQUEST_POST);
    h.setRequestLine("192.168.1.5", 9500);
    // The body holds the same kind of {n} marks that a numbered template would use. They must
    // reach the frame untouched, and the length must count the 20 bytes of this text as they
    // stand.
    const std::string body = R"({"a":"{3}{0}{1}{4}"})";
    h.setBody(body);
    EXPECT_EQ(h.getHttpData(), "POST http://192.168.1.5:9500/Transfer HTTP/1.1\r\nContent-Length:" +
                                   std::to_string(body.size()) +
                                   "\r\nContent-Type:application/octet-stream\r\n\r\n" + body);
    EXPECT_EQ(h.getBody(), body);

    h.InitHTTPData(REQUEST_GET);
    EXPECT_EQ(h.getHttpData().substr(0, 11), "GET http://");
    // 7 lies outside the request types used here; the GET line set just before has to survive it.
    h.InitHTTPData(static_cast<enRequestType>(7));
    EXPECT_EQ(h.getHttpData().substr(0, 11), "GET http://") << "an unknown type keeps the request line";
}

TEST(HTTPHelper, ReceivedBodyFollowsTheExactContentTypeHeader) {
    HTTPHelper h;
    h.setHttpData("POST x HTTP/1.1\r\nContent-Length:2\r\nContent-Type:application/octet-stream\r\n\r\n{}");
    // The body is whatever follows the exact header text, so the blank line comes along with it. A
    // JSON reader skips such leading whitespace.
    EXPECT_EQ(h.getBody(), "\r\n\r\n{}");
    HTTPHelper spaced;
    spaced.setHttpData("POST x HTTP/1.1\r\nContent-Type: application/octet-stream\r\n\r\n{}");
    // Without a match the unfilled mark "{4}" is what getBody returns, which is not valid JSON.
    EXPECT_EQ(spaced.getBody(), "{4}") << "a header with a space after the colon leaves no body";
}

// One row of the table. frame counts only for Complete, rest for Complete and Incomplete; after a
// refusal the buffer's content is left open.
struct FrameCase {
    std::string buffer;
    HTTPHelper::FrameStatus status;
    std::string frame;
    std::string rest;
};

TEST(HTTPHelper, TakeFrameTable) {
    using S = HTTPHelper::FrameStatus;
    const std::string f1 = "POST / HTTP/1.1\r\nContent-Length:2\r\n\r\n{}";
    const std::string f2 = "POST / HTTP/1.1\r\ncontent-length: 3\r\n\r\n[1]";
    const FrameCase cases[] = {
        {"", S::Incomplete, "", ""},
        {"POST / HTTP/1.1\r\nContent-Len", S::Incomplete, "", "POST / HTTP/1.1\r\nContent-Len"},
        {f1.substr(0, f1.size() - 1), S::Incomplete, "", f1.substr(0, f1.size() - 1)},
        {f1, S::Complete, f1, ""},
        {f1 + f2, S::Complete, f1, f2},
        {f2 + "POST", S::Complete, f2, "POST"},
        {"POST / HTTP/1.1\r\nContent-Length:\t2 \r\n\r\n{}", S::Complete,
         "POST / HTTP/1.1\r\nContent-Length:\t2 \r\n\r\n{}", ""},
        {"POST / HTTP/1.1\r\nContent-Length:99999999999\r\n\r\n", S::TooLarge, "", ""},
        // A length that is missing or not a plain decimal number leaves the
        // frame's end unknown, whatever has arrived behind it.
        {"POST / HTTP/1.1\r\n\r\n{\"a\":1}", S::Malformed, "", ""},
        {"POST / HTTP/1.1\r\nContent-Length:-2\r\n\r\n{}", S::Malformed, "", ""},
        {"POST / HTTP/1.1\r\nContent-Length:12abc\r\n\r\n{}" + f1, S::Malformed, "", ""},
        {"POST / HTTP/1.1\r\nContent-Length:\r\n\r\n{}", S::Malformed, "", ""},
        {"POST / HTTP/1.1\r\nContent-Length:+2\r\n\r\n{}", S::Malformed, "", ""},
        {"POST / HTTP/1.1\r\nContent-Length:0x2\r\n\r\n{}", S::Malformed, "", ""},
        {"POST / HTTP/1.1\r\nContent-Length:1 2\r\n\r\n{}", S::Malformed, "", ""},
        {"POST / HTTP/1.1\r\nContent-Length:99999999999999999999999x\r\n\r\n", S::Malformed, "", ""},
        // More digits than 64 bits hold: 2^64 + 2 and 2^128 + 2, which a
        // length that wrapped around would read as 2.
        {"POST / HTTP/1.1\r\nContent-Length:18446744073709551618\r\n\r\n{}", S::TooLarge, "", ""},
        {"POST / HTTP/1.1\r\nContent-Length:340282366920938463463374607431768211458\r\n\r\n{}", S::TooLarge,
         "", ""},
        // A header without its end is held up to 8 KB, not a byte more.
        {std::string(HTTPHelper::kMaxHeader, 'x'), S::Incomplete, "",
         std::string(HTTPHelper::kMaxHeader, 'x')},
        {std::string(HTTPHelper::kMaxHeader + 1, 'x'), S::TooLarge, "", ""},
    };
    for (const FrameCase& c : cases) {
        // TakeFrame consumes from the buffer it is given, so each row works on a copy and the
        // original stays available for the failure message.
        std::string buffer = c.buffer;
        std::string frame;
        EXPECT_EQ(HTTPHelper::TakeFrame(buffer, frame), c.status) << c.buffer.substr(0, 60);
        if (c.status == S::Complete) {
            EXPECT_EQ(frame, c.frame);
            EXPECT_EQ(buffer, c.rest);
        }
        if (c.status == S::Incomplete) {
            EXPECT_EQ(buffer, c.rest);
        }
    }
}

TEST(Common, Helpers) {
    std::string text = "aXbXXc";
    // Each X that was there at the start is doubled once. Searching the inserted text again would
    // find a new X every time and never end.
    Common::string_replace(text, "X", "XX");
    EXPECT_EQ(text, "aXXbXXXXc") << "the search goes on behind each inserted text";
    Common::string_replace(text, "", "y");
    EXPECT_EQ(text, "aXXbXXXXc");
    // Blanks inside the text go as well, not just those at its ends.
    EXPECT_EQ(Common::trim(" a b  c "), "abc");
    EXPECT_EQ(Common::Int2String(-42), "-42");
    // 19 characters is the length of a time written like "2026-03-01 08:59:59".
    EXPECT_EQ(Common::GetCurrentTime().size(), 19u);
    std::string ip = Common::GetLocalIP();
    EXPECT_NE(ip.rfind("127.", 0), 0u) << "never a loopback address: " << ip;
}

}  // namespace
