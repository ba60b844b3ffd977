// A settings page of the regular attendance summary: whether reports are
// sent, which month they cover, up to two sending schedules (every day,
// week or month at a full hour) each with its report types, and the time
// format of the reports. The dialog does not build it.
#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QWidget>

#include "SystemConfig/ISystemConfigIO.h"

class QComboBox;
class QPushButton;
namespace Ui {
class QSystemAttendenceCfg;
}
namespace Bellkit {
class CCheckComboBox;
}

class QSystemAttendenceCfg : public QWidget, public ISystemConfigIO {
    Q_OBJECT
    Q_INTERFACES(ISystemConfigIO)
public:
    explicit QSystemAttendenceCfg(QWidget* parent = nullptr);
    ~QSystemAttendenceCfg() override;

    bool Save() override;
    void Load() override;
    void Reset() override;
    // Always false: the page never reports changes.
    bool CheckIfModified() override;
    bool Check() override;

    void AdjustComboTimePeriod1();
    void AdjustComboTimePeriod2();
    void AdjustTimeClearWgt();
    // The pages alive.
    static int InstanceCount();

protected slots:
    void OnThirdPartyBtnClicked();
    void OnAddTime();
    void OnDelTime();
    void OnComBoxIndexChanged(const QString& text);
    void OnTimePeriod1Changed();
    void OnTimePeriod2Changed();
    void OnAttSummaryTimeClicked();

private:
    // The combos, report box and button of one schedule line.
    struct Line {
        QComboBox* period;
        QComboBox* monthDate;
        QComboBox* monthTime;
        QComboBox* weekDate;
        QComboBox* weekTime;
        QComboBox* dayTime;
        Bellkit::CCheckComboBox* types;
        QPushButton* button;
    };
    // A schedule as stored.
    struct Schedule {
        QString types;
        int period = 0;
        QString monthDate;
        QString monthTime;
        int weekDay = 0;
        QString weekTime;
        QString dayTime;
    };
    Line LineOf(int n) const;
    Line OtherLine(const QComboBox* combo) const;
    void Init();
    void AdjustLine(const Line& line);
    void PeriodChanged(const Line& line);
    bool RefusedRepeat(QComboBox* changed, const QString& text) const;
    // Validates a shown line; the refusal's text when it cannot be saved.
    QString Incomplete(const Line& line) const;
    Schedule Read(const Line& line) const;
    void Show(const Line& line, const Schedule& schedule);
    static bool IsPlaceholder(const QString& text);

    Ui::QSystemAttendenceCfg* ui;
    static QList<QSystemAttendenceCfg*> s_lstInstance;
    static QMutex s_mutex;
};
