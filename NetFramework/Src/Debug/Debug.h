#pragma once
// Operator console commands of the framework and the text helpers of its dumps.

namespace Tarsk {
namespace NetFramework {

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
