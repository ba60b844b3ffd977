// A password field: masked input, an input rule (length and characters),
// skin variants selected by the style sheets, a hover tip and a tip that pops
// up at its top-left corner to say what is wrong with the input.
#pragma once

#include <QLineEdit>
#include <QString>

#include "KBGui_export.h"

namespace KBGUI {

class KBGUI_EXPORT KBPasswordLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit KBPasswordLineEdit(QWidget* parent = nullptr);

    // Masks the input, offers no context menu (no copying out), and reports
    // every change of the text with SignalChanged.
    void Init();
    // Every character shows as a star.
    void SetLabelStar();
    // The skin variants: each sets a property of the same name that the
    // style sheets select on ([userPwdStyle="true"] and so on).
    void UpdateUserPwdStyle(bool bEnable);
    void UpdateLoginWgtStyle(bool bEnable);
    void UpdateOtherUserPwdStyle(bool bEnable);
    // At most nMaxLength characters; an edit after which the whole text no
    // longer matches strPattern is refused (so the pattern admits every
    // prefix of what it admits, as a rule of allowed characters does).
    void SetEditRule(int nMaxLength, const QString& strPattern);
    // The tip shown while the pointer rests on the field.
    void SetTipText(const QString& strTip);
    // Pops strText up at the field's top-left corner now.
    void ShowTipText(const QString& strText);
    void ClearCurText();

signals:
    void SignalChanged(const QString& strText);

private:
    void SetStyleProperty(const char* name, bool bEnable);
    void Repolish();
};

}  // namespace KBGUI
