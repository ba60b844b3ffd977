#pragma once
// An IPv4 address typed in four fields, each a whole number 0 to 255 written
// without leading zeros (at most three digits).
//
// text() joins the four fields with "." whatever they hold: an empty field
// gives an empty part, so a half-filled edit reads "192..1." and an empty one
// "...". Callers tell an empty edit from an incomplete one by exactly this.
//
// Typing: a full field (three digits) or "." moves on to the next field;
// Backspace in an empty field, or Left at a field's start, moves back;
// Right at a field's end moves on.
//
// A reader reads each field as "<the edit's name>, part N of 4", the name
// being the edit's own or the label's whose buddy it is.

#include <QFrame>
#include <QString>

#include "Groundwork_export.h"

class QLineEdit;

class GROUNDWORK_EXPORT QIpAddrEdit : public QFrame {
    Q_OBJECT
public:
    static constexpr int FieldCount = 4;

    explicit QIpAddrEdit(QWidget* parent = nullptr);
    ~QIpAddrEdit() override;

    QString text() const;
    // Fills the fields from dotted text, part i into field i; a part that a
    // field does not admit (not a number 0 to 255, or a leading zero) and
    // parts beyond the fourth leave their field empty.
    void setText(const QString& strText);
    void clearText();

signals:
    // The user changed a field.
    void textEdited(const QString& strText);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Each field is named by the edit's name and its place, once the form
    // has named the edit.
    void showEvent(QShowEvent* event) override;

private:
    int FieldIndex(QObject* field) const;
    void FocusField(int index, bool atEnd);
    void OnFieldEdited(int index);

    QLineEdit* m_pFields[FieldCount];
};
