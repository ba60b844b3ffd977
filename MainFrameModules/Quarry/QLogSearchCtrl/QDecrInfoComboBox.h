// The description filter of the client log: a 64-bit mask of the
// descriptions of one client log type (0 system, 1 operation, 2 alarm), whose
// popup offers that type's descriptions as check rows and whose edit shows
// the choice as a short text. Bit i stands for description code i + 1.
#pragma once

#include <QString>

#include "Groundwork/QSkinCombox.h"

class QComBoxLineEdit;
class QListWidget;

class QDecrInfoComboBox : public QSkinCombox {
    Q_OBJECT
public:
    static constexpr long long kSystemMask = 0x4000000003LL;    // bits 0, 1, 38
    static constexpr long long kOperateMask = 0x3fffffcLL;      // bits 2 to 25
    static constexpr long long kAlarmMask = 0x1fc000000LL;      // bits 26 to 32
    static constexpr long long kAllTypesMask = 0x41ffffffffLL;  // bits 0 to 32 and 38

    explicit QDecrInfoComboBox(QWidget* parent = nullptr);
    ~QDecrInfoComboBox() override;

    // Stores the mask; a type's full mask also makes that type current.
    void SetDecrTypeState(long long mask);
    void OnSetEditContent();
    void InitView(long long mask);
    // The description's text as this box names it; empty for codes it does
    // not name.
    QString ConvertDecrIdToText(int id);
    void AddView();

    void showPopup() override;
    void hidePopup() override;

    // The full mask of a log type; 0 for another value.
    static long long FullMask(int logType);

    long long m_llDecrType = kSystemMask;
    int m_nLogType = 0;

public slots:
    void OnChecked(bool bChecked);
    void OnBeginOper();
    void OnClickedEdit();

private:
    QListWidget* m_pListWidget = nullptr;
    bool m_bShowPopupNext = true;
    QComBoxLineEdit* m_pLineEdit = nullptr;
};
