// Keeps one text in both narrow (UTF-8) and wide form.
#pragma once

#include <string>

namespace Tracewell {

// Holds one text as two owned zero-terminated buffers, filled together by either conversion and
// freed together by Release; copying is disabled since a copied State pointer would be deleted
// twice.
class CSFStreamConvert {
public:
    CSFStreamConvert();
    CSFStreamConvert(const wchar_t* text, unsigned length);
    CSFStreamConvert(const char* text, unsigned length);
    virtual ~CSFStreamConvert();
    CSFStreamConvert(const CSFStreamConvert&) = delete;
    CSFStreamConvert& operator=(const CSFStreamConvert&) = delete;

    const char* WcharToChar(const wchar_t* text, unsigned length);
    const wchar_t* CharToWchar(const char* text, unsigned length);
    // Null until a conversion has succeeded, and again after Release; the object keeps ownership.
    const char* c_str() const;
    const wchar_t* c_wstr() const;
    operator std::string() const;
    operator std::wstring() const;
    void Release();

private:
    struct State {
        char* narrow = nullptr;
        wchar_t* wide = nullptr;
    };
    State* m_pState;
};

}  // namespace Tracewell
