// The intercom's configuration file "SipCfg.ini" (Qt INI format) in the
// "Talkgate" folder of the application folder, group "SIPCFG".
#pragma once

#include <string>

namespace Quelt {

class CSipServerConfig {
public:
    // "<application folder>/Talkgate/SipCfg.ini". The application folder is the
    // Qt application's when one exists, else the folder of the running program.
    static std::string DefaultPath();

    // Writes "OpenSipLog" 0 and "VideoEncodeFormat" "H264" when the file does
    // not exist; an existing file is left untouched. False when it cannot be written.
    static bool WriteDefaultsIfMissing(const std::string& path);
    // "SIPCFG/OpenSipLog"; 0 when missing or unreadable.
    static int ReadOpenSipLog(const std::string& path);
    // "SIPCFG/VideoEncodeFormat"; empty when missing or unreadable. The file is
    // parsed again only when its time, size or inode changed since the last
    // reading of the same path; callable from any thread.
    static std::string ReadVideoEncodeFormat(const std::string& path);
};

}  // namespace Quelt
