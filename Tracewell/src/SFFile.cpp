/*
 * Wraps a stdio stream behind Windows-like file calls and adds static path and directory helpers
 * that need no open file. The stream sits in a heap State allocated without throwing, so instance
 * methods test that pointer before use. SFCreateFile opens the stream, reads, writes and seeks
 * share its one position, and CloseFile or the destructor ends it.
 */
#include "SFFile.h"

#include <ftw.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace Tracewell {

CSFFile::CSFFile() : m_pState(new (std::nothrow) State) {}

CSFFile::~CSFFile() {
    CloseFile();
    delete m_pState;
}

// Closes the held stream first, so one object owns at most one. Exact read access wins over the
// creation value; write access alone or kCreateAlways truncates; anything else, such as read and
// write combined, opens for reading and appending.
bool CSFFile::SFCreateFile(char* path, unsigned access, unsigned, unsigned creation, unsigned) {
    if (!m_pState || !path) return false;
    CloseFile();
    const char* mode = "a+b";
    if (access == kGenericRead)
        mode = "rb";
    else if (access == kGenericWrite || creation == kCreateAlways)
        mode = "wb";
    m_pState->stream = fopen(path, mode);
    return m_pState->stream != nullptr;
}

void CSFFile::CloseFile() {
    if (m_pState && m_pState->stream) {
        fclose(m_pState->stream);
        m_pState->stream = nullptr;
    }
}

void CSFFile::FlushFile() {
    if (m_pState && m_pState->stream) fflush(m_pState->stream);
}

unsigned CSFFile::WriteFile(unsigned char* data, unsigned length) {
    if (!m_pState || !m_pState->stream || !data) return 0;
    return static_cast<unsigned>(fwrite(data, 1, length, m_pState->stream));
}

unsigned CSFFile::ReadFile(unsigned char* data, unsigned length) {
    if (!m_pState || !m_pState->stream || !data) return 0;
    return static_cast<unsigned>(fread(data, 1, length, m_pState->stream));
}

// Origin 1 is relative to the current position; 2 counts back from the end, so offset 10 in a
// 100-byte file lands on 90; other values count from the start.
bool CSFFile::SeekFile(unsigned long long offset, int origin) {
    if (!m_pState) return false;
    if (!m_pState->stream) return true;
    off_t off = static_cast<off_t>(offset);
    int whence = SEEK_SET;
    if (origin == 1)
        whence = SEEK_CUR;
    else if (origin == 2) {
        whence = SEEK_END;
        off = -off;
    }
    return fseeko(m_pState->stream, off, whence) == 0;
}

// Measures by seeking to the end and leaves the position there, so seek before the next read.
bool CSFFile::SFGetFileSize(unsigned long long*, unsigned long long* size) {
    if (!m_pState || !m_pState->stream || !size) return false;
    if (fseeko(m_pState->stream, 0, SEEK_END) != 0) return false;
    off_t pos = ftello(m_pState->stream);
    if (pos < 0) return false;
    *size = static_cast<unsigned long long>(pos);
    return true;
}

bool CSFFile::GetFileStatus() const { return !m_pState || !m_pState->stream; }

bool CSFFile::SFGetFileStateInfo(char* path, struct stat* info) {
    return path && info && stat(path, info) == 0;
}

bool CSFFile::SFAccess(char* path, int mode) { return path && access(path, mode) == 0; }

bool CSFFile::SFAccess(wchar_t*, int) { return true; }

bool CSFFile::SFCreateDirectory(char* path) {
    if (!path || !*path) return false;
    return mkdir(path, 0775) == 0 || errno == EEXIST;
}

bool CSFFile::SFCreateDirectory(wchar_t*) { return true; }

namespace {
// remove() takes a directory only when it is empty, which is why the walk must deliver contents
// first; -1 stops the walk at the first failure.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path) == 0 ? 0 : -1; }
}  // namespace

bool CSFFile::DestroyDirectory(char* path) {
    if (!path || !*path) return false;
    // Depth first, without following links: a link inside the tree is
    // removed, never what it points to.
    return nftw(path, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

bool CSFFile::SFDeleteFile(char* path) { return path && *path && unlink(path) == 0; }

int CSFFile::SFGetCurrentDirectory(int, char*) { return 0; }

bool CSFFile::SFGetDiskFreeSpace(char* path, unsigned long long& freeBytes) {
    if (!path) return false;
    char dir[1024];
    strncpy(dir, path, sizeof dir - 1);
    dir[sizeof dir - 1] = '\0';
    // /data/logs/a.log is cut to /data/logs/, so the file itself need not exist; a path without a
    // slash is queried as given.
    char* slash = strrchr(dir, '/');
    if (slash) slash[1] = '\0';
    struct statvfs vfs;
    if (statvfs(dir, &vfs) != 0) return false;
    freeBytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_bsize;
    return true;
}

bool CDirectoryHelper::CreateAllDirectory(const char* path) {
    if (!path) return false;
    char buf[1024];
    strncpy(buf, path, sizeof buf - 1);
    buf[sizeof buf - 1] = '\0';
    // For /a/b/c.log this makes /a and /a/b but not c.log; the leading slash is skipped because
    // cutting there would leave an empty name.
    for (size_t i = 0; buf[i]; ++i) {
        if ((buf[i] != '/' && buf[i] != '\\') || (i == 0 && buf[i] == '/')) continue;
        char saved = buf[i];
        buf[i] = '\0';
        if (!CSFFile::SFAccess(buf, F_OK)) CSFFile::SFCreateDirectory(buf);
        buf[i] = saved;
    }
    return true;
}

}  // namespace Tracewell
