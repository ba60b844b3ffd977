#include "PageletLink.h"

#include <QSharedMemory>

#include <algorithm>
#include <cstring>

namespace PageletLink {

std::string PacketJson(const std::string& method, const kbl::Json::Value& value) {
    kbl::Json::Value root(kbl::Json::objectValue);
    root["method"] = method;
    if (!value.isNull()) root["value"] = value;
    kbl::Json::StyledWriter writer;
    return writer.write(root);
}

std::string ParserString(const kbl::Json::Value& root, const char* key) {
    if (!root.isObject()) return std::string();
    const kbl::Json::Value& member = root[key];
    return member.isString() ? member.asString() : std::string();
}

int64_t ParserInt(const kbl::Json::Value& root, const char* key) {
    if (!root.isObject()) return -1;
    const kbl::Json::Value& member = root[key];
    return member.isIntegral() && !member.isBool() ? member.asInt64() : -1;
}

bool Parse(const std::string& text, kbl::Json::Value& root) {
    kbl::Json::Reader reader;
    return reader.parse(text, root, false) && !root.isNull();
}

bool WriteMessage(QSharedMemory& segment, const std::string& message) {
    if (!segment.isAttached() || !segment.lock()) return false;
    char* data = static_cast<char*>(segment.data());
    const size_t size = static_cast<size_t>(segment.size());
    std::memset(data, 0, size);
    std::memcpy(data, message.data(), std::min(size, message.size()));
    segment.unlock();
    return true;
}

bool ReadMessage(QSharedMemory& segment, std::string& message) {
    message.clear();
    if (!segment.isAttached() || !segment.lock()) return false;
    char* data = static_cast<char*>(segment.data());
    const size_t size = static_cast<size_t>(segment.size());
    message.assign(data, std::find(data, data + size, '\0'));
    if (!message.empty()) std::memset(data, 0, size);
    segment.unlock();
    return !message.empty();
}

bool IsEmpty(QSharedMemory& segment) {
    if (!segment.isAttached() || !segment.lock()) return false;
    const bool empty = segment.size() > 0 && static_cast<const char*>(segment.constData())[0] == '\0';
    segment.unlock();
    return empty;
}

}  // namespace PageletLink
