#pragma once
// The dictionary of colour codes that devices report (clothes colour of the
// mask and helmet detection, vehicle colours): codes 0 to 15.

#include <QObject>

#include <string>

#include "Groundwork_export.h"

struct GROUNDWORK_EXPORT DictionaryInfo {
    std::string strName;  // the colour's name, UTF-8 (translated)
    int nCode = -1;
};

class GROUNDWORK_EXPORT CDictionaryInfo : public QObject {
    Q_OBJECT
public:
    explicit CDictionaryInfo(QObject* parent = nullptr);
    ~CDictionaryInfo() override;

    // false for a code outside 0 to 15 (info unchanged).
    bool GetColorDictionaryByCode(int code, DictionaryInfo& info) const;
};
