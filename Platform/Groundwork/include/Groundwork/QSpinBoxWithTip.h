#pragma once
// A spin box with a tip text: when the user types a value the range does not
// hold, the tip is shown beside the box (the entry itself is refused, as a
// spin box does).

#include <QSpinBox>
#include <QString>

#include "Groundwork_export.h"

class GROUNDWORK_EXPORT QSpinBoxWithTip : public QSpinBox {
    Q_OBJECT
public:
    explicit QSpinBoxWithTip(QWidget* parent = nullptr);
    ~QSpinBoxWithTip() override;

    void SetTipText(const QString& text) { m_strTip = text; }
    QString GetTipText() const { return m_strTip; }

protected:
    QValidator::State validate(QString& text, int& pos) const override;

private:
    void ShowTip() const;

    QString m_strTip;
};
