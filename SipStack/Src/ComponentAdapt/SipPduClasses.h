// PDU objects of the class adapter: each a thin object over one flat SIP
// PDU, plus a read-only view of the values of one header. A PDU object owns
// its flat PDU; the ownership rules between the handlers and their users are
// those of the handler base classes (see SipHandlerClasses.h).
#pragma once

#include <string>

#define SIPSTACK_CLASS_API __attribute__((visibility("default")))

namespace Tarsk {
namespace SipStack {

struct CSipPduInternal;

class SIPSTACK_CLASS_API CSipPdu {
public:
    virtual bool release() = 0;
    virtual bool updateHeaderValue(const char* name, const char* value, int position);
    virtual bool addHeader(const char* name, const char* value);
    virtual bool removeHeader(const char* name, int position);
    virtual bool hasHeader(const char* name);
    virtual bool setContent(const char* contentType, const char* body, int length);
    virtual bool getContent(char* buffer, int& length);
    virtual bool getContentType(char* buffer, int size);
    virtual int getMessageType();
    virtual int getTid();
    virtual void setTid(int id);
    virtual int getDid();
    virtual void setDid(int id);
    virtual int getCid();
    virtual void setCid(int id);
    virtual int getRid();
    virtual void setRid(int id);
    virtual char* getMid(char* buffer, int size);
    virtual void setMid(const char* callId);
    virtual ~CSipPdu();

    bool getOsipMsgStr(char* buffer, int size);
    bool getOsipMessageAddr(char* buffer, int size, int& port);
    bool copyDiffHeader(CSipPdu* other);
    bool getLocalIp(char* buffer, int size);

protected:
    explicit CSipPdu(void* flatPdu);
    CSipPdu(const CSipPdu&) = delete;
    CSipPdu& operator=(const CSipPdu&) = delete;
    void* flat() const;
    CSipPduInternal* m_sipPduInternal;

    friend class HeaderValues;
};

class SIPSTACK_CLASS_API CSipRequestPdu : public CSipPdu {
public:
    virtual char* getMethod(char* buffer, int size) = 0;
    virtual bool setMethod(const char* method) = 0;
    virtual char* getReqUri(char* buffer, int size) = 0;
    virtual int setRequestUri(const char* uri) = 0;
    virtual CSipRequestPdu* clonePdu() = 0;
    virtual bool setRequestTcp(const char* uri) = 0;

protected:
    explicit CSipRequestPdu(void* flatPdu) : CSipPdu(flatPdu) {}
};

class SIPSTACK_CLASS_API CSipResponsePdu : public CSipPdu {
public:
    virtual int getStatus() = 0;
    virtual int setStatus(int status) = 0;
    virtual CSipRequestPdu* getRequestPdu() = 0;
    virtual CSipResponsePdu* clonePdu() = 0;
    virtual char* getMethod(char* buffer, int size) = 0;

protected:
    explicit CSipResponsePdu(void* flatPdu) : CSipPdu(flatPdu) {}
};

class SIPSTACK_CLASS_API CSipRequestPduImpl : public CSipRequestPdu {
public:
    // Takes over the flat PDU.
    explicit CSipRequestPduImpl(void* flatPdu);
    bool release() override;
    char* getMethod(char* buffer, int size) override;
    bool setMethod(const char* method) override;
    char* getReqUri(char* buffer, int size) override;
    int setRequestUri(const char* uri) override;
    CSipRequestPdu* clonePdu() override;
    bool setRequestTcp(const char* uri) override;
    // Leaves the flat PDU to whoever holds it elsewhere.
    void clearPdu();
    void* getSipPdu();
};

class SIPSTACK_CLASS_API CSipResponsePduImpl : public CSipResponsePdu {
public:
    explicit CSipResponsePduImpl(void* flatPdu);
    bool release() override;
    int getStatus() override;
    int setStatus(int status) override;
    CSipRequestPdu* getRequestPdu() override;
    CSipResponsePdu* clonePdu() override;
    char* getMethod(char* buffer, int size) override;
    void clearPdu();
    void* getSipPdu();
};

struct HeaderValuesInternal;

// Valid while its PDU lives and its headers are not changed.
class SIPSTACK_CLASS_API HeaderValues {
public:
    HeaderValues(CSipPdu* pdu, const char* name);
    HeaderValues(const HeaderValues& other);
    HeaderValues& operator=(const HeaderValues& other);
    virtual ~HeaderValues();
    int getNumbers();
    const char* getValue(int index);

private:
    HeaderValuesInternal* m_internal;
};

}  // namespace SipStack
}  // namespace Tarsk
