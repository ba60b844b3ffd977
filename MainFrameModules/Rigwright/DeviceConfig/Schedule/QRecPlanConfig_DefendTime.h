// The weekly defence-time editor: seven day bars on which the user draws and
// erases defence periods with the mouse in half-hour steps, a check button
// per day and an "All" check button that link days so that one stroke
// changes every checked day, and a button per day that opens the day
// time-section dialog for exact times.
//
// It works on a week of Quelt::Cfg_Time_Section (seven days, Sunday first,
// six sections a day) and draws with type bit 4 only. The operations on
// sections and pieces below are pure: they read and write only their
// arguments (the hit test sets the draw or erase mode). GUI thread only.
#pragma once

#include <QPixmap>
#include <QTime>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "Keystone/TimeSect.h"

class PixmapButtonEx;

namespace Ui {
class QRecPlanConfig_DefendTime;
}

namespace DCM {

class QRecPlanControl_DefendTime;
class QTimeSectionConfig_DefendTime;

class QRecPlanConfig_DefendTime : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDays = 7;
    static constexpr int kSections = 6;
    static constexpr int kTypes = 5;
    using Day = Quelt::Cfg_Time_Section[kSections];
    using Week = Quelt::Cfg_Time_Section[kDays][kSections];

    // One typed time range of one day while the day is being edited.
    struct TimeScecion {
        bool valid = false;
        int32_t type = 0;
        QTime begin;
        QTime end;
    };
    using PieceList = std::vector<TimeScecion>;
    // The pieces of a day, one list per type index.
    using PieceLists = PieceList[kTypes];

    explicit QRecPlanConfig_DefendTime(QWidget* parent = nullptr);
    ~QRecPlanConfig_DefendTime() override;

    void SetRecPlanInfo(const Week& week);
    void GetRecPlanInfo(Week& week) const;
    // Shows the day's defence sections on its bar.
    void SetTimeSection(int nDay, const Day& sections);

    // Draw or erase the range (seconds of day) on the day and on every day
    // linked to it; nothing changes when a changed day would need a seventh
    // section ("Section can't exceed 6!").
    void DrawSection(int nDay, int nType, int nBegin, int nEnd);
    void EraseSection(int nDay, int nType, int nBegin, int nEnd);
    // Sets draw mode, or erase mode when the second lies in a section of
    // the type (both ends included).
    void JudgeDrawOrErase(int nDay, int nType, int nSecond);
    bool IsDrawMode() const { return m_bDraw; }

    // Sections and pieces.
    static int GetTypeMask(int nType);
    static int RoundToBeginTime(int nSecond);
    static int RoundToEndTime(int nSecond);
    static void InitDaySection(Quelt::Cfg_Time_Section& section);
    // Copies a day; an hour of 24 becomes 23:59:59.
    static void CopyDaySection(Day& dst, const Day& src);
    static void CopyDaySection(Quelt::Cfg_Time_Section& dst, const TimeScecion& piece);
    static void CopyChannelSection(Week& dst, const Week& src);
    static void SplitDaySection(const Day& day, PieceLists& lists);
    // Cuts the range out of the list; every piece that spans it keeps both
    // remainders.
    static void SplitSectionByTime(int nBegin, int nEnd, PieceList& list);
    // b takes the union of a and b when they overlap or touch; a goes.
    static void MergeSectionByTime(TimeScecion& a, TimeScecion& b);
    // a takes b's type bits when their times are equal; b goes.
    static void MergeSectionByType(TimeScecion& a, TimeScecion& b);
    // Merges every pair of the list by time.
    static void MergeListByTime(PieceList& list);
    // Combines the pieces of equal times across the lists.
    static void MergeListsByType(PieceLists& lists);
    // Writes the valid pieces into the day, list by list, and empties the
    // sections after them; false (the day untouched) when they need more
    // than six sections.
    static bool RebuildDay(const PieceLists& lists, Day& day);
    // The time of day that many seconds after midnight, around the clock.
    static QTime TimeOfSecond(int nSecond);

public slots:
    void OnCheckDay();
    void OnConfig();
    void OnConfigOK();
    void OnLBtnDown(int nDay, int nSecond);
    void OnLBtnUp(int nDay, int nSecond);
    void OnMouseMove(int nDay, int nSecond, bool bLBtnDown);
    void OnMouseLeave(int nDay);

private:
    void Init();
    void UnInit();
    void LoadSkin();
    // Whether a stroke pointed at day nPointed changes day nDay.
    bool IsDayChanged(int nPointed, int nDay) const;
    // Applies edit to the pieces of every day the stroke changes, then
    // takes the week over, or changes nothing when a day cannot be rebuilt.
    void EditDays(int nDay, const std::function<void(PieceLists&)>& edit);
    void ApplyStroke(int nDay, int nBegin, int nEnd);
    void ShowWeek();

    Ui::QRecPlanConfig_DefendTime* ui;
    PixmapButtonEx* m_dayChecks[kDays];
    PixmapButtonEx* m_weekCheck;
    QRecPlanControl_DefendTime* m_dayBars[kDays];
    PixmapButtonEx* m_configButtons[kDays];
    QPixmap m_drawCursor;
    QPixmap m_eraseCursor;
    QTimeSectionConfig_DefendTime* m_pTimeSectionDlg;
    int m_nType;
    bool m_bDraw;
    int m_nPressSecond;
    Week m_weekSections;
};

}  // namespace DCM
