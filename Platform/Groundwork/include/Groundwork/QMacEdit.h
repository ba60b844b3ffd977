#pragma once
// An edit of a MAC address: six fields of up to two hexadecimal digits
// between ":" separators.
//
// text() joins the six fields with ":", and an empty field gives an empty
// part: "0a:1b::3d:4e:5f" when the third is empty, ":::::" when all are
// empty. The firewall rule dialog checks the address on exactly this text.
// A reader reads each field as "<the edit's name>, part N of 6".

#include <QString>
#include <QVector>
#include <QWidget>

#include "Groundwork_export.h"

class QLineEdit;

class GROUNDWORK_EXPORT QMacEdit : public QWidget {
    Q_OBJECT
public:
    explicit QMacEdit(QWidget* parent = nullptr);
    ~QMacEdit() override;

    QString text() const;
    // Empties every field.
    void clearText();

protected:
    // Each field is named by the edit's name and its place, once the form
    // has named the edit.
    void showEvent(QShowEvent* event) override;

private:
    QVector<QLineEdit*> m_fields;
};
