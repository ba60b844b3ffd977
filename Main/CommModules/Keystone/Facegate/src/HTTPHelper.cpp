#include "HTTPHelper.h"

#include <cctype>
#include <cstdlib>

#include "Common.h"

namespace {
const char kTarget[] = "http://{0}:{1}/Transfer HTTP/1.1\r\n";
const char kContentType[] = "Content-Type:application/octet-stream";

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
    size_t pos = text.find(from);
    if (pos != std::string::npos) text.replace(pos, from.size(), to);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The body length a frame header declares: the value of its Content-Length
// line, a plain decimal number with optional blanks around it (RFC 9110
// §8.6). -1 when the line is missing or its value is anything else; values
// beyond the largest body stop counting at kMaxBody + 1.
long long ContentLength(const std::string& header) {
    size_t lineStart = 0;
    while (lineStart < header.size()) {
        size_t lineEnd = header.find("\r\n", lineStart);
        if (lineEnd == std::string::npos) lineEnd = header.size();
        std::string line = header.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (name != "content-length") continue;
        size_t begin = colon + 1, end = line.size();
        while (begin < end && IsBlank(line[begin])) ++begin;
        while (end > begin && IsBlank(line[end - 1])) --end;
        if (begin == end) return -1;
        long long value = 0;
        for (size_t i = begin; i < end; ++i) {
            if (!isdigit(static_cast<unsigned char>(line[i]))) return -1;
            if (value <= static_cast<long long>(HTTPHelper::kMaxBody)) value = value * 10 + (line[i] - '0');
        }
        return value;
    }
    return -1;
}
}  // namespace

HTTPHelper::HTTPHelper(enRequestType) {
    m_strRequestLine = std::string("POST ") + kTarget;
    Build();
}

void HTTPHelper::Build() {
    m_strBody = "{4}";
    m_strHttpData = m_strRequestLine + "Content-Length:{3}\r\n" + kContentType + "\r\n" + "\r\n" + m_strBody;
}

void HTTPHelper::InitHTTPData(enRequestType type) {
    if (type == REQUEST_GET)
        m_strRequestLine = std::string("GET ") + kTarget;
    else if (type == REQUEST_POST)
        m_strRequestLine = std::string("POST ") + kTarget;
    Build();
}

void HTTPHelper::setRequestLine(std::string ip, int port) {
    std::string portText = Common::Int2String(port);
    ReplaceFirst(m_strRequestLine, "{0}", ip);
    ReplaceFirst(m_strRequestLine, "{1}", portText);
    ReplaceFirst(m_strHttpData, "{0}", ip);
    ReplaceFirst(m_strHttpData, "{1}", portText);
}

void HTTPHelper::setBody(std::string body) {
    m_strBody = std::move(body);
    // The body goes in before its length, so a "{3}" inside the body is never
    // taken for the header's placeholder.
    ReplaceFirst(m_strHttpData, "{4}", m_strBody);
    ReplaceFirst(m_strHttpData, "{3}", Common::Int2String(static_cast<int>(m_strBody.size())));
}

void HTTPHelper::setHttpData(std::string text) {
    m_strHttpData = std::move(text);
    size_t pos = m_strHttpData.find(kContentType);
    if (pos != std::string::npos) m_strBody = m_strHttpData.substr(pos + sizeof kContentType - 1);
}

HTTPHelper::FrameStatus HTTPHelper::TakeFrame(std::string& buffer, std::string& frame) {
    size_t headerEnd = buffer.find("\r\n\r\n");
    if (headerEnd == std::string::npos) {
        if (buffer.size() > kMaxHeader) return FrameStatus::TooLarge;
        return FrameStatus::Incomplete;
    }
    size_t bodyStart = headerEnd + 4;
    long long length = ContentLength(buffer.substr(0, headerEnd));
    // Without a length the frame's end is unknown, and nothing that follows
    // on the connection can be told apart from it.
    if (length < 0) return FrameStatus::Malformed;
    if (length > static_cast<long long>(kMaxBody)) return FrameStatus::TooLarge;
    size_t total = bodyStart + static_cast<size_t>(length);
    if (buffer.size() < total) return FrameStatus::Incomplete;
    frame.assign(buffer, 0, total);
    buffer.erase(0, total);
    return FrameStatus::Complete;
}
