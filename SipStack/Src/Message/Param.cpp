/*
 * Keeps name/value parameters as records in linked lists and converts those lists from and to
 * separated text. Each list node's data points to a SipParam that belongs to the list, so removing
 * a node or dropping the list also destroys the record. A record that cannot be inserted is
 * destroyed by the function that made it. Lookup, update, take and removal share one linear search
 * that stops at the first match, so a later duplicate stays hidden until the earlier one is gone.
 */
#include <string.h>

#include "Message/HdrImpl.h"
#include "Utils/Malloc.h"

static const char* const kSipLogFile = "Src/Message/Param";

SipParam* sip_paramCreate(void) { return sip_paramCreateSized(16, 40); }

// The record and both strings in one block.
SipParam* sip_paramCreateSized(int32_t nameCap, int32_t valueCap) {
    // Rounds the record size up to a multiple of 8 so that the name string starts aligned: 20
    // becomes 24, and 24 stays 24. The value offset is not rounded again, so it relies on
    // sip_strLayout giving a suitable size.
    size_t offName = (sizeof(SipParam) + 7) & ~static_cast<size_t>(7);
    size_t offValue = offName + sip_strLayout(nameCap);
    char* block = static_cast<char*>(SIP_MALLOC(offValue + sip_strLayout(valueCap)));
    if (!block) return nullptr;
    SipParam* p = reinterpret_cast<SipParam*>(block);
    p->name = sip_strPlace(block + offName, nameCap);
    p->value = sip_strPlace(block + offValue, valueCap);
    return p;
}

void sip_paramDestroy(SipParam* p) {
    if (!p) return;
    // The strings are released before the record because they were placed in the same block, which
    // SIP_FREE gives back as a whole.
    sip_strRelease(p->name);
    sip_strRelease(p->value);
    SIP_FREE(p);
}

// The name is copied first, so a failure on the value leaves dst with the new name. Callers that
// need all or nothing should copy into a fresh record, as sip_paramsCopy does.
int sip_paramCopy(SipParam* dst, const SipParam* src) {
    if (!dst || !src) return SIP_ERR_INVALID;
    int ret = strCopy(dst->name, src->name);
    if (ret != SIP_OK) {
        SIP_LOG(2, "Failed to copy pname! errNum = %d\n", ret);
        return ret;
    }
    ret = strCopy(dst->value, src->value);
    if (ret != SIP_OK) SIP_LOG(2, "Failed to copy pvalue! errNum = %d\n", ret);
    return ret;
}

int sip_paramSet(SipParam* p, const char* name, const char* value) {
    return sip_paramSet2(p, name, name ? static_cast<int32_t>(strlen(name)) : 0, value,
                         value ? static_cast<int32_t>(strlen(value)) : 0);
}

// A null name or value means "leave that field as it is", not "clear it": a null name with value
// "5060" changes the value alone. To empty a field, pass a non-null pointer with length 0.
int sip_paramSet2(SipParam* p, const char* name, int32_t nameLen, const char* value, int32_t valueLen) {
    if (!p) return SIP_ERR_INVALID;
    if (name) {
        int ret = strCopy3(p->name, name, nameLen);
        if (ret != SIP_OK) {
            SIP_LOG(2, "Failed to set pname! errNum = %d\n", ret);
            return ret;
        }
    }
    if (value) {
        int ret = strCopy3(p->value, value, valueLen);
        if (ret != SIP_OK) {
            SIP_LOG(2, "Failed to set pvalue! errNum = %d\n", ret);
            return ret;
        }
    }
    return SIP_OK;
}

int sip_paramDumpAppend(const SipParam* p, SipStr* str) {
    if (!p || !str) return SIP_ERR_INVALID;
    // A record without a name prints nothing, even if it has a value. One without a value prints
    // the bare name, so "lr" and "lr=" both come back out as "lr".
    if (p->name->data[0] == '\0') return SIP_OK;
    int ret = sip_strAppendStr(str, p->name);
    if (ret != SIP_OK) {
        SIP_LOG(2, "Failed to print pname! errNum = %d\n", ret);
        return ret;
    }
    if (p->value->data[0] == '\0') return SIP_OK;
    ret = sip_strAppendSpan(str, "=", 1);
    if (ret == SIP_OK) ret = sip_strAppendStr(str, p->value);
    if (ret != SIP_OK) SIP_LOG(2, "Failed to print pvalue! errNum = %d\n", ret);
    return ret;
}

// Adds deep copies to whatever dst already holds. On failure the copies inserted so far stay in
// dst, and the caller still has to release them.
int sip_paramsCopy(List* dst, List* src) {
    if (!dst || !src) return SIP_ERR_INVALID;
    for (ListNode* n = sip_listFirstNode(src); !sip_listIsEnd(src, n); n = n->next) {
        SipParam* copy = sip_paramCreate();
        if (!copy) return SIP_ERR_NOMEM;
        int ret = sip_paramCopy(copy, static_cast<SipParam*>(n->data));
        if (ret != SIP_OK) {
            sip_paramDestroy(copy);
            return ret;
        }
        if (sip_listPushBack(dst, copy) != SIP_OK) {
            SIP_LOG(2, "Failed to insert param into dst!\n");
            sip_paramDestroy(copy);
            return SIP_ERR_FAILED;
        }
    }
    return SIP_OK;
}

void sip_paramsRelease(List* params) {
    // A list without the magic mark is left untouched, so its nodes are not walked.
    // sip_paramsDestroy makes no such check and needs a valid list.
    if (!params || params->magic != SIP_MAGIC_LIST) return;
    for (ListNode* n = sip_listFirstNode(params); !sip_listIsEnd(params, n); n = n->next)
        sip_paramDestroy(static_cast<SipParam*>(n->data));
    sip_listRelease(params);
}

void sip_paramsDestroy(List* params) {
    if (!params) return;
    for (ListNode* n = sip_listFirstNode(params); !sip_listIsEnd(params, n); n = n->next)
        sip_paramDestroy(static_cast<SipParam*>(n->data));
    sip_listDestroy(params);
}

// Returns the first node whose name matches, or null. The callers check both arguments beforehand,
// since neither is tested here.
static ListNode* findParam(List* params, const char* name) {
    int32_t len = static_cast<int32_t>(strlen(name));
    for (ListNode* n = sip_listFirstNode(params); !sip_listIsEnd(params, n); n = n->next) {
        SipParam* p = static_cast<SipParam*>(n->data);
        if (sip_nameEq(name, len, p->name->data, static_cast<int32_t>(strlen(p->name->data)))) return n;
    }
    return nullptr;
}

int sip_paramsGetParam(List* params, const char* name, const char** value) {
    if (!name) {
        SIP_LOG(2, "The pname is NULL!\n");
        return SIP_ERR_INVALID;
    }
    if (!params) return SIP_ERR_INVALID;
    ListNode* n = findParam(params, name);
    if (!n) return SIP_ERR_NOT_FOUND;
    // The caller gets a pointer into the record, not a copy, so it must not be used after the
    // parameter is updated or removed or the list is dropped. Passing a null value simply tests
    // whether the name exists.
    if (value) *value = static_cast<SipParam*>(n->data)->value->data;
    return SIP_OK;
}

// Existing names are not checked, so adding the same name twice leaves two records. Use
// sip_paramsUpdateParam to change a value in place; it returns SIP_ERR_NOT_FOUND instead of
// inserting.
int sip_paramsAddParam(List* params, const char* name, const char* value) {
    if (!params || !name || !value) {
        SIP_LOG(2, "Invalid pname or pvalue!\n");
        return SIP_ERR_INVALID;
    }
    SipParam* p = sip_paramCreate();
    if (!p) return SIP_ERR_NOMEM;
    int ret = sip_paramSet(p, name, value);
    if (ret != SIP_OK) {
        sip_paramDestroy(p);
        return ret;
    }
    if (sip_listPushBack(params, p) != SIP_OK) {
        SIP_LOG(2, "Failed to insert param!\n");
        sip_paramDestroy(p);
        return SIP_ERR_FAILED;
    }
    return SIP_OK;
}

int sip_paramsUpdateParam(List* params, const char* name, const char* value) {
    if (!params || !name || !value) {
        SIP_LOG(2, "Invalid pname or pvalue!\n");
        return SIP_ERR_INVALID;
    }
    ListNode* n = findParam(params, name);
    if (!n) return SIP_ERR_NOT_FOUND;
    return strCopy2(static_cast<SipParam*>(n->data)->value, value);
}

// Unlinks and frees the node but not the record it carries, which the caller handles first. Both
// neighbours are written without a null test, so even the first and last nodes must have valid
// prev and next links.
static void eraseNode(List* list, ListNode* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    list->count--;
    SIP_FREE(node);
}

int sip_paramsRemoveParam(List* params, const char* name) {
    if (!name) {
        SIP_LOG(2, "The pname is NULL!\n");
        return SIP_ERR_INVALID;
    }
    if (!params) return SIP_ERR_INVALID;
    ListNode* n = findParam(params, name);
    if (!n) return SIP_ERR_NOT_FOUND;
    // The record goes first because its pointer is read from the node, which eraseNode frees.
    sip_paramDestroy(static_cast<SipParam*>(n->data));
    eraseNode(params, n);
    return SIP_OK;
}

int sip_paramsTakeParam(List* params, const char* name, SipStr* value) {
    if (!params || !name || !value) {
        SIP_LOG(2, "Invalid Parameter!\n");
        return SIP_ERR_INVALID;
    }
    ListNode* n = findParam(params, name);
    if (!n) return SIP_ERR_NOT_FOUND;
    SipParam* p = static_cast<SipParam*>(n->data);
    // The value is copied out before anything is removed, so if the copy fails the parameter is
    // still in the list.
    int ret = sip_strSetSpan(value, p->value->data, static_cast<int32_t>(strlen(p->value->data)));
    if (ret != SIP_OK) return ret;
    sip_paramDestroy(p);
    eraseNode(params, n);
    return SIP_OK;
}

// A parameter made from the name and value spans as they are.
static SipParam* newParam(const char* name, int32_t nlen, const char* value, int32_t vlen) {
    // One extra byte in each capacity holds the terminating NUL: "tag" has nlen 3, asks for 4 and
    // gets its NUL at index 3. The spans themselves need no terminator, and a zero vlen gives an
    // empty value.
    SipParam* p = sip_paramCreateSized(nlen + 1, vlen + 1);
    if (!p) return nullptr;
    sip_copyBytes(p->name->data, name, static_cast<size_t>(nlen));
    p->name->data[nlen] = '\0';
    p->name->length = nlen;
    sip_copyBytes(p->value->data, value, static_cast<size_t>(vlen));
    p->value->data[vlen] = '\0';
    p->value->length = vlen;
    return p;
}

// Splits text into parameters. With ';' as separator, "a=1; b ;;c=" gives a with value 1, then b
// and c with empty values; the empty piece between the two semicolons is skipped. If a later piece
// fails, the records already inserted stay in params for the caller to release.
int sip_keyValuesParse(const char* buf, int32_t len, char separator, List* params) {
    if (!buf || len < 0 || !params) {
        SIP_LOG(2, "Invalid buf or bufLen\n");
        return SIP_ERR_INVALID;
    }
    if (params->count != 0) {
        SIP_LOG(2, "The params is not empty!\n");
        return SIP_ERR_FAILED;
    }
    const char* pos = buf;
    const char* const end = buf + len;
    while (pos < end) {
        // name [= value], each trimmed; quotes protect separators.
        const char* delim = sip_findUnquoted(pos, end, '=', separator);
        const char* name = pos;
        const char* nameEnd = delim;
        sip_trim(name, nameEnd);
        if (name == nameEnd) {
            // An empty name has three outcomes: trailing blanks end the parse normally, "=x" is a
            // syntax error, and a stray separator is stepped over.
            if (delim == end) return SIP_OK;
            if (*delim == '=') {
                SIP_LOG(2, "Param Sytax Error!\n");
                return SIP_ERR_SYNTAX;
            }
            pos = delim + 1;
            continue;
        }
        // These defaults serve a name without '=': the value is a zero-length span, and scanning
        // resumes from the delimiter already found.
        const char* next = delim;
        const char* value = delim;
        const char* valueEnd = delim;
        if (delim < end && *delim == '=') {
            // Passing the separator for both characters keeps a further '=' inside the value, so
            // "uri=a=b" gives the name uri and the value a=b.
            next = sip_findUnquoted(delim + 1, end, separator, separator);
            value = delim + 1;
            valueEnd = next;
            sip_trim(value, valueEnd);
        }
        SipParam* p = newParam(name, static_cast<int32_t>(nameEnd - name), value,
                               static_cast<int32_t>(valueEnd - value));
        if (!p) return SIP_ERR_NOMEM;
        // The direct append is used just for a list that carries the magic mark and is not sorted;
        // any other list goes through sip_listPushBack, like the other inserts here.
        const int pushed = params->magic == SIP_MAGIC_LIST && !params->sorted ? sip_listAppend(params, p)
                                                                              : sip_listPushBack(params, p);
        if (pushed != SIP_OK) {
            SIP_LOG(2, "Failed to insert param into params!\n");
            sip_paramDestroy(p);
            return SIP_ERR_FAILED;
        }
        // Without this return, pos would be set beyond the one-past-the-end pointer when no
        // separator follows.
        if (next == end) return SIP_OK;
        pos = next + 1;
    }
    return SIP_OK;
}

// Writes the separator before each record except the first, so a=1 and lr joined with ';' give
// "a=1;lr" with none at either end. A nameless record adds no text but still gets its separator.
// An empty list writes nothing and returns SIP_OK; after a failure, str keeps what was already
// appended.
int sip_keyValuesDumpAppend(List* params, char separator, SipStr* str) {
    if (!str) {
        SIP_LOG(2, "Invalid value!\n");
        return SIP_ERR_INVALID;
    }
    if (!params) return SIP_ERR_INVALID;
    bool first = true;
    for (ListNode* n = sip_listFirstNode(params); !sip_listIsEnd(params, n); n = n->next) {
        if (!first) {
            int ret = sip_strAppendSpan(str, &separator, 1);
            if (ret != SIP_OK) return ret;
        }
        first = false;
        int ret = sip_paramDumpAppend(static_cast<SipParam*>(n->data), str);
        if (ret != SIP_OK) return ret;
    }
    return SIP_OK;
}
