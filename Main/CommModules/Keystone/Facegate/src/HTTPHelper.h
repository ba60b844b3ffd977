// Frames of the attendance protocol: one HTTP-like POST to "/Transfer" with a
// JSON body per message, in either direction.
#pragma once

#include <cstddef>
#include <string>

enum enRequestType { REQUEST_POST = 0, REQUEST_GET = 1 };

class HTTPHelper {
public:
    explicit HTTPHelper(enRequestType type = REQUEST_POST);

    void InitHTTPData(enRequestType type);
    void setRequestLine(std::string ip, int port);
    void setBody(std::string body);
    void setHttpData(std::string text);
    std::string getHttpData() const { return m_strHttpData; }
    std::string getBody() const { return m_strBody; }

    enum class FrameStatus { Incomplete, Complete, TooLarge, Malformed };
    // Cuts the first whole frame (header and the Content-Length bytes of its
    // body) off the front of `buffer`. A header whose Content-Length is
    // missing or not a plain decimal number is Malformed.
    static FrameStatus TakeFrame(std::string& buffer, std::string& frame);
    static constexpr size_t kMaxHeader = 8 * 1024;
    static constexpr size_t kMaxBody = 4 * 1024 * 1024;

private:
    void Build();

    std::string m_strHttpData;
    std::string m_strBody;
    std::string m_strRequestLine;
};
