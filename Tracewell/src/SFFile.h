// File wrapper in the style of the Windows file calls, plus directory helpers.
#pragma once

#include <sys/stat.h>

#include <cstdio>

namespace Tracewell {

class CSFFile {
public:
    static constexpr unsigned kGenericRead = 0x80000000u;
    static constexpr unsigned kGenericWrite = 0x40000000u;
    static constexpr unsigned kCreateAlways = 2;

    CSFFile();
    virtual ~CSFFile();
    CSFFile(const CSFFile&) = delete;
    CSFFile& operator=(const CSFFile&) = delete;

    bool SFCreateFile(char* path, unsigned access, unsigned share, unsigned creation, unsigned flags);
    void CloseFile();
    void FlushFile();
    unsigned WriteFile(unsigned char* data, unsigned length);
    unsigned ReadFile(unsigned char* data, unsigned length);
    bool SeekFile(unsigned long long offset, int origin);
    bool SFGetFileSize(unsigned long long* unused, unsigned long long* size);
    bool GetFileStatus() const;

    static bool SFGetFileStateInfo(char* path, struct stat* info);
    static bool SFAccess(char* path, int mode);
    static bool SFAccess(wchar_t* path, int mode);
    // Directory calls go to the file system directly: a path is never handed
    // to a shell, so quotes or length cannot change what is made or removed.
    static bool SFCreateDirectory(char* path);
    static bool SFCreateDirectory(wchar_t* path);
    static bool DestroyDirectory(char* path);
    static bool SFDeleteFile(char* path);
    static int SFGetCurrentDirectory(int size, char* buffer);
    static bool SFGetDiskFreeSpace(char* path, unsigned long long& freeBytes);

private:
    struct State {
        FILE* stream = nullptr;
    };
    State* m_pState;
};

class CDirectoryHelper {
public:
    // Makes every directory named before a separator of the path.
    static bool CreateAllDirectory(const char* path);
};

}  // namespace Tracewell
