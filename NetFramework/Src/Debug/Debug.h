#pragma once
// Operator console commands of the framework and the text helpers of its dumps.
#include <string>

#include "Infra/Console.h"
#include "Infra/Component.h"

namespace Tarsk {
namespace NetFramework {

// One row of the console's command table.
struct ConsoleCmdRow {
    const char* name;
    const char* help;
    int compareLen;
    int (*handler)(int, char**);
};
// The five commands offered to the console, in registration order.
extern const ConsoleCmdRow ntfwConsoleCmdLists[5];
// The row a word selects (its first compareLen characters equal the name), or null.
const ConsoleCmdRow* FindConsoleCmd(const char* word);

bool RegisterConsoleDebugCmd(Tarsk::Component::TComPtr<Tarsk::Manager::IConsole>& console);
int ParseRemoteConsoleCmd(const char* line);
void ConsoleCmdUsage();
// Formats into a buffer of the calling thread (valid until its next call).
const char* fmtmk(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints text inside the five-line tips frame.
void FramedTips(const std::string& text);

bool InitConsoleDebug();
int OnConsole(int argc, char** argv);
int OnConsoleCommand(const char* line);
int ParseCommandLine(const char* line, int maxWords, int wordSize, char** words);
void Version();
void Usage();

char* SockMaskType(unsigned int mask, int size, char* buf);
char* ReventsType(unsigned int revents, int size, char* buf);
const char* SocketFdType(int fd);

}  // namespace NetFramework
}  // namespace Tarsk
