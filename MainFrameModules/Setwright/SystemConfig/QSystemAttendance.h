// A settings page of attendance and access-control data: timed extraction of
// records (daily at up to five hours, or weekly), automatic extraction,
// circulation clearing and timed clearing with retention periods. The dialog
// does not build it.
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include "SystemConfig/ISystemConfigIO.h"

class QAbstractButton;
class QComboBox;
namespace Ui {
class QSystemAttendance;
}

class QSystemAttendance : public QWidget, public ISystemConfigIO {
    Q_OBJECT
    Q_INTERFACES(ISystemConfigIO)
public:
    explicit QSystemAttendance(QWidget* parent = nullptr);
    ~QSystemAttendance() override;

    // Checks every value first: a refusal leaves the store as it was.
    bool Save() override;
    void Load() override;
    void Reset() override;
    bool CheckIfModified() override;

    void AdjustTimeExtractCombo();
    void AdjustTimeClearWgt();

public slots:
    void OnFormatCfgChanged();
    void OnEditChanged(const QString& strInput);
    void OnPeriodChanged();
    void OnTimeExtractClicked(bool bCheck);
    void OnTimeClearClicked(bool bCheck);
    void OnClearExpainClicked();
    void OnCirculateClearExplainClicked();
    void OnAddExtractTime();
    void OnDelExtractTime();
    void OnCheckExtractTime(const QString& strTime);
    void OnAutoExpainClicked();

private:
    void Init();
    bool HoldsTime(const QComboBox* combo) const;
    bool ExtractionOn() const;
    // The extraction times the page shows, as Save() stores them; the first
    // shown combo without a time into missing.
    QStringList ShownTimes(QComboBox** missing) const;
    int CurrentPercent() const;
    bool Refuse(const QString& text, QWidget* focus = nullptr);

    Ui::QSystemAttendance* ui;
    QList<QComboBox*> m_lstDayTimeCombo;
    QList<QAbstractButton*> m_lstDelButton;
};
