/*
 * Turns mouse strokes on the day bars into edits of one shared week of sections. Hovering picks
 * draw or erase mode, and that mode then holds while the button is down. A press, move or release
 * becomes a half-hour range; every affected day is split into pieces per type, edited, merged and
 * packed back into six slots. This happens on a working copy, which replaces the week only when
 * all affected days fit, and the bars are then refilled from the week. Exact times from the day
 * dialog take a separate path straight into the week.
 */
#include "DeviceConfig/Schedule/QRecPlanConfig_DefendTime.h"

#include <QCursor>

#include <algorithm>

#include "DeviceConfig/Schedule/QRecPlanControl_DefendTime.h"
#include "DeviceConfig/Schedule/QTimeSectionConfig_DefendTime.h"
#include "Groundwork/PixmapButtonEx.h"
#include "KBGui/KBMessageBox.h"
#include "ui_QRecPlanConfig_DefendTime.h"

namespace DCM {

namespace {

constexpr int kHalfHour = 1800;
// 23:59:59, the largest second a QTime can hold: 23 * 3600 + 59 * 60 + 59.
constexpr int kLastSecond = 86399;
constexpr int kDefenceBit = 4;
constexpr int kOkButton = 1024;
// The type bits in the order of the piece lists.
constexpr int kTypeBits[QRecPlanConfig_DefendTime::kTypes] = {4, 1, 2, 8, 16};

// Always the "theme1" pictures, whatever the current skin.
const char* const kSkinFolder = "./Skin/theme1";

int BeginSecond(const Quelt::Cfg_Time_Section& s) {
    return s.beginHour * 3600 + s.beginMinute * 60 + s.beginSecond;
}

int EndSecond(const Quelt::Cfg_Time_Section& s) { return s.endHour * 3600 + s.endMinute * 60 + s.endSecond; }

// QTime has no hour 24, so an end of 24:00:00 must be replaced before SplitDaySection builds times
// from it.
void FixHour24(int32_t& hour, int32_t& minute, int32_t& second) {
    if (hour != 24) return;
    hour = 23;
    minute = 59;
    second = 59;
}

QPixmap Cell(const QPixmap& sprite, int x, int y) { return sprite.copy(x, y, 24, 24); }

}  // namespace

QRecPlanConfig_DefendTime::QRecPlanConfig_DefendTime(QWidget* parent)
    : QWidget(parent),
      ui(new Ui::QRecPlanConfig_DefendTime),
      m_dayChecks{},
      m_weekCheck(nullptr),
      m_dayBars{},
      m_configButtons{},
      m_pTimeSectionDlg(nullptr),
      m_nType(0),
      m_bDraw(true),
      m_nPressSecond(0),
      m_weekSections{} {
    // The order matters: Init collects the widgets that setupUi creates, and LoadSkin loads
    // pictures through the arrays that Init fills.
    ui->setupUi(this);
    Init();
    LoadSkin();
}

QRecPlanConfig_DefendTime::~QRecPlanConfig_DefendTime() {
    // The child widgets still exist here, as QWidget's destructor deletes them later, so UnInit
    // can reach every button and bar.
    UnInit();
    delete ui;
}

void QRecPlanConfig_DefendTime::Init() {
    std::fill(&m_weekSections[0][0], &m_weekSections[0][0] + kDays * kSections, Quelt::Cfg_Time_Section{});
    m_pTimeSectionDlg = new QTimeSectionConfig_DefendTime(this);
    m_pTimeSectionDlg->hide();
    connect(m_pTimeSectionDlg, SIGNAL(sgnOnOK()), this, SLOT(OnConfigOK()));

    PixmapButtonEx* const checks[kDays] = {ui->btnSun, ui->btnMon, ui->btnTue, ui->btnWed,
                                           ui->btnThu, ui->btnFri, ui->btnSat};
    QRecPlanControl_DefendTime* const bars[kDays] = {ui->btnPlanSun, ui->btnPlanMon, ui->btnPlanTue,
                                                     ui->btnPlanWed, ui->btnPlanThu, ui->btnPlanFri,
                                                     ui->btnPlanSat};
    PixmapButtonEx* const configs[kDays] = {ui->btnConfigSun, ui->btnConfigMon, ui->btnConfigTue,
                                            ui->btnConfigWed, ui->btnConfigThu, ui->btnConfigFri,
                                            ui->btnConfigSat};
    m_weekCheck = ui->btnWeek;
    connect(m_weekCheck, SIGNAL(clicked()), this, SLOT(OnCheckDay()));
    for (int day = 0; day < kDays; ++day) {
        m_dayChecks[day] = checks[day];
        m_dayBars[day] = bars[day];
        m_configButtons[day] = configs[day];
        // The bar sends this number back with each signal, and the slots use it as the index into
        // the week, so it must match the array order.
        m_dayBars[day]->SetDay(day);
        connect(m_dayChecks[day], SIGNAL(clicked()), this, SLOT(OnCheckDay()));
        connect(m_configButtons[day], SIGNAL(clicked()), this, SLOT(OnConfig()));
        connect(m_dayBars[day], SIGNAL(sgnOnLBtnDown(int, int)), this, SLOT(OnLBtnDown(int, int)));
        connect(m_dayBars[day], SIGNAL(sgnOnLBtnUp(int, int)), this, SLOT(OnLBtnUp(int, int)));
        connect(m_dayBars[day], SIGNAL(sgnOnMouseMove(int, int, bool)), this,
                SLOT(OnMouseMove(int, int, bool)));
        connect(m_dayBars[day], SIGNAL(sgnOnMouseLeave(int)), this, SLOT(OnMouseLeave(int)));
    }
    m_dayBars[0]->ShowTimeScale(true);
}

void QRecPlanConfig_DefendTime::UnInit() {
    disconnect(m_weekCheck, SIGNAL(clicked()), this, SLOT(OnCheckDay()));
    for (int day = 0; day < kDays; ++day) {
        disconnect(m_dayChecks[day], SIGNAL(clicked()), this, SLOT(OnCheckDay()));
        disconnect(m_configButtons[day], SIGNAL(clicked()), this, SLOT(OnConfig()));
        // The null signal and slot drop every connection from this bar to the editor at once.
        disconnect(m_dayBars[day], nullptr, this, nullptr);
    }
    if (m_pTimeSectionDlg == nullptr) return;
    disconnect(m_pTimeSectionDlg, SIGNAL(sgnOnOK()), this, SLOT(OnConfigOK()));
    delete m_pTimeSectionDlg;
    m_pTimeSectionDlg = nullptr;
}

void QRecPlanConfig_DefendTime::LoadSkin() {
    const QString folder = QString::fromLatin1(kSkinFolder);
    m_drawCursor.load(folder + "/Cursor/draw.png");
    m_eraseCursor.load(folder + "/Cursor/erase.ico");
    const QPixmap sprite(folder + "/common/ptz.png");
    // The check buttons take five 24-pixel cells from one row of the sprite; the configuration
    // buttons below have four and pass an empty picture as the fifth.
    auto loadCheck = [&sprite](PixmapButtonEx* button) {
        button->load(Cell(sprite, 0, 240), Cell(sprite, 24, 240), Cell(sprite, 48, 240),
                     Cell(sprite, 72, 240), Cell(sprite, 96, 240));
    };
    loadCheck(m_weekCheck);
    for (int day = 0; day < kDays; ++day) {
        loadCheck(m_dayChecks[day]);
        m_configButtons[day]->load(Cell(sprite, 0, 216), Cell(sprite, 24, 216), Cell(sprite, 48, 216),
                                   Cell(sprite, 72, 216), QPixmap());
    }
}

// Copies through CopyChannelSection and not byte by byte, so that the stored week never holds an
// hour of 24.
void QRecPlanConfig_DefendTime::SetRecPlanInfo(const Week& week) {
    CopyChannelSection(m_weekSections, week);
    ShowWeek();
}

void QRecPlanConfig_DefendTime::GetRecPlanInfo(Week& week) const { CopyChannelSection(week, m_weekSections); }

void QRecPlanConfig_DefendTime::SetTimeSection(int nDay, const Day& sections) {
    std::vector<QRecPlanControl_DefendTime::TimeScecion> bar;
    for (const Quelt::Cfg_Time_Section& section : sections) {
        // Sections without the defence bit stay in the week but are not painted.
        if ((section.typeMask & kDefenceBit) == 0) continue;
        bar.push_back({BeginSecond(section), EndSecond(section)});
    }
    m_dayBars[nDay]->SetTimeSection(bar);
}

void QRecPlanConfig_DefendTime::ShowWeek() {
    for (int day = 0; day < kDays; ++day) SetTimeSection(day, m_weekSections[day]);
}

// --- Sections and pieces ---

int QRecPlanConfig_DefendTime::GetTypeMask(int nType) {
    // Type index 3 gives bit 8; an index outside 1 to 4 falls back to bit 4.
    return nType >= 1 && nType < kTypes ? kTypeBits[nType] : kTypeBits[0];
}

// Rounds down to the half hour: 29400 (08:10) gives 16 * 1800 = 28800 (08:00).
int QRecPlanConfig_DefendTime::RoundToBeginTime(int nSecond) { return nSecond / kHalfHour * kHalfHour; }

// Gives the end of the half hour that holds the second: 29400 gives 30600 (08:30). A second
// exactly on a boundary moves on to the next one, so a single click always covers a non-empty
// range. In the last half hour the sum is 86400, which TimeOfSecond would wrap to midnight, hence
// the cap at 86399.
int QRecPlanConfig_DefendTime::RoundToEndTime(int nSecond) {
    return std::min(nSecond / kHalfHour * kHalfHour + kHalfHour, kLastSecond);
}

// An unused slot is told by its empty type mask, not by its times, which span the whole day.
void QRecPlanConfig_DefendTime::InitDaySection(Quelt::Cfg_Time_Section& section) {
    section = Quelt::Cfg_Time_Section{};
    section.endHour = 23;
    section.endMinute = 59;
    section.endSecond = 59;
}

void QRecPlanConfig_DefendTime::CopyDaySection(Day& dst, const Day& src) {
    for (int i = 0; i < kSections; ++i) {
        dst[i] = src[i];
        FixHour24(dst[i].beginHour, dst[i].beginMinute, dst[i].beginSecond);
        FixHour24(dst[i].endHour, dst[i].endMinute, dst[i].endSecond);
    }
}

void QRecPlanConfig_DefendTime::CopyDaySection(Quelt::Cfg_Time_Section& dst, const TimeScecion& piece) {
    dst.typeMask = piece.type;
    dst.beginHour = piece.begin.hour();
    dst.beginMinute = piece.begin.minute();
    dst.beginSecond = piece.begin.second();
    dst.endHour = piece.end.hour();
    dst.endMinute = piece.end.minute();
    dst.endSecond = piece.end.second();
}

void QRecPlanConfig_DefendTime::CopyChannelSection(Week& dst, const Week& src) {
    for (int day = 0; day < kDays; ++day) CopyDaySection(dst[day], src[day]);
}

// A section with several type bits becomes one piece per bit: mask 5 puts the same times into
// lists 0 and 1. Each type can then be edited alone, and MergeListsByType rejoins pieces whose
// times still agree. Bits outside the five types are not carried over.
void QRecPlanConfig_DefendTime::SplitDaySection(const Day& day, PieceLists& lists) {
    for (const Quelt::Cfg_Time_Section& section : day) {
        const TimeScecion piece{true, 0, QTime(section.beginHour, section.beginMinute, section.beginSecond),
                                QTime(section.endHour, section.endMinute, section.endSecond)};
        for (int k = 0; k < kTypes; ++k) {
            if ((section.typeMask & kTypeBits[k]) == 0) continue;
            TimeScecion typed = piece;
            typed.type = kTypeBits[k];
            lists[k].push_back(typed);
        }
    }
}

QTime QRecPlanConfig_DefendTime::TimeOfSecond(int nSecond) { return QTime(0, 0).addSecs(nSecond); }

void QRecPlanConfig_DefendTime::SplitSectionByTime(int nBegin, int nEnd, PieceList& list) {
    // The type of the remainders is read from the first piece, so the list must not be empty and
    // must hold a single type.
    if (list.empty()) return;
    const QTime begin = TimeOfSecond(nBegin);
    const QTime end = TimeOfSecond(nEnd);
    const int32_t type = list.front().type;
    // Every piece that spans the range leaves a remainder after it; a day
    // with overlapping pieces can have several, and each covers its own part.
    PieceList remainders;
    for (size_t i = 0; i < list.size();) {
        TimeScecion& p = list[i];
        // A piece wholly inside the range goes. The index stays, because the next piece moves into
        // its place.
        if (p.begin >= begin && p.end <= end) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The order of the tests keeps empty pieces out: a piece sharing an edge with the range is
        // trimmed by one of the first two, so the last sees only pieces that reach past both ends.
        // Cutting 09:00-10:00 out of 08:00-12:00 leaves 08:00-09:00 here and 10:00-12:00 as a
        // remainder.
        if (p.end > begin && p.end <= end) {
            p.end = begin;
        } else if (p.begin >= begin && p.begin < end) {
            p.begin = end;
        } else if (p.begin <= begin && p.end >= end) {
            remainders.push_back({true, type, end, p.end});
            p.end = begin;
        }
        ++i;
    }
    // Added after the loop, since growing the list inside it could invalidate the reference p.
    list.insert(list.end(), remainders.begin(), remainders.end());
}

void QRecPlanConfig_DefendTime::MergeSectionByTime(TimeScecion& a, TimeScecion& b) {
    // The comparisons are strict, so touching pieces count as overlapping: 08:00-09:00 and
    // 09:00-10:00 join, while an end of 08:59:59 keeps them apart.
    const bool before = a.begin < b.begin && a.end < b.begin;
    const bool after = a.begin > b.end && a.end > b.end;
    if (before || after) return;
    if (a.begin >= b.begin && a.end <= b.end) {
        a.valid = false;
    } else if (a.begin <= b.begin && a.end >= b.end) {
        a.valid = false;
        b.begin = a.begin;
        b.end = a.end;
    } else if (a.begin < b.begin && a.end >= b.begin) {
        a.valid = false;
        b.begin = a.begin;
    } else if (a.begin <= b.end && a.end > b.end) {
        a.valid = false;
        b.end = a.end;
    }
}

// Only identical ranges combine, for example two pieces of 08:00-10:00 with bits 4 and 1 into one
// of mask 5, which saves a slot. Ranges that merely overlap stay separate sections.
void QRecPlanConfig_DefendTime::MergeSectionByType(TimeScecion& a, TimeScecion& b) {
    if (a.begin != b.begin || a.end != b.end) return;
    a.type |= b.type;
    b.valid = false;
}

// One pass is enough because the later piece always takes the union. With 08-09, 10-11 and 09-10,
// the first joins the third to make 08-10, then the second joins it to make 08-11. An absorbed
// piece is still compared, but its range lies inside the piece that took it, so it adds nothing
// new.
void QRecPlanConfig_DefendTime::MergeListByTime(PieceList& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        for (size_t j = i + 1; j < list.size(); ++j) MergeSectionByTime(list[i], list[j]);
    }
}

void QRecPlanConfig_DefendTime::MergeListsByType(PieceLists& lists) {
    for (int k = 0; k < kTypes - 1; ++k) {
        for (int l = k + 1; l < kTypes; ++l) {
            for (TimeScecion& a : lists[k]) {
                for (TimeScecion& b : lists[l]) {
                    // Pieces dropped by the time merge keep their old times. Without this test one
                    // of them could absorb a valid piece, and that piece's bits would be lost.
                    if (a.valid && b.valid) MergeSectionByType(a, b);
                }
            }
        }
    }
}

// Builds into a local day, so a failure on the seventh valid piece leaves the caller's day as it
// was. The slots follow type order, then list order, and need not be in time order.
bool QRecPlanConfig_DefendTime::RebuildDay(const PieceLists& lists, Day& day) {
    Day rebuilt;
    int next = 0;
    for (const PieceList& list : lists) {
        for (const TimeScecion& piece : list) {
            if (!piece.valid) continue;
            if (next == kSections) return false;
            CopyDaySection(rebuilt[next++], piece);
        }
    }
    for (; next < kSections; ++next) InitDaySection(rebuilt[next]);
    std::copy(std::begin(rebuilt), std::end(rebuilt), std::begin(day));
    return true;
}

// Expects nDay in range. The result also decides what the next stroke does, since a press does not
// test again.
void QRecPlanConfig_DefendTime::JudgeDrawOrErase(int nDay, int nType, int nSecond) {
    const int bit = GetTypeMask(nType);
    for (const Quelt::Cfg_Time_Section& section : m_weekSections[nDay]) {
        if ((section.typeMask & bit) != 0 && BeginSecond(section) <= nSecond &&
            nSecond <= EndSecond(section)) {
            m_bDraw = false;
            return;
        }
    }
    m_bDraw = true;
}

// --- Editing ---

bool QRecPlanConfig_DefendTime::IsDayChanged(int nPointed, int nDay) const {
    // The pointed day changes even when unchecked. Other days follow only if both they and the
    // pointed day are checked, so a stroke on an unchecked day stays local.
    if (nDay == nPointed) return true;
    return m_dayChecks[nPointed]->IsHighLight() && m_dayChecks[nDay]->IsHighLight();
}

// The edit runs once for each affected day on that day's own pieces, so it must not depend on how
// often it is called.
void QRecPlanConfig_DefendTime::EditDays(int nDay, const std::function<void(PieceLists&)>& edit) {
    if (nDay < 0 || nDay >= kDays) return;
    Week work;
    CopyChannelSection(work, m_weekSections);
    for (int day = 0; day < kDays; ++day) {
        if (!IsDayChanged(nDay, day)) continue;
        PieceLists lists;
        SplitDaySection(work[day], lists);
        edit(lists);
        if (!RebuildDay(lists, work[day])) {
            // Leaving here drops the working copy, including linked days that were already
            // rebuilt, so linked days change together or not at all.
            KBGUI::KBMessageBox::ShowInformation(this, tr("Prompt"), tr("Section can't exceed 6!"),
                                                 kOkButton);
            return;
        }
    }
    CopyChannelSection(m_weekSections, work);
    ShowWeek();
}

void QRecPlanConfig_DefendTime::DrawSection(int nDay, int nType, int nBegin, int nEnd) {
    // Needed although GetTypeMask accepts any index: nType also selects a list below.
    if (nType < 0 || nType >= kTypes) return;
    const TimeScecion piece{true, GetTypeMask(nType), TimeOfSecond(nBegin), TimeOfSecond(nEnd)};
    EditDays(nDay, [&](PieceLists& lists) {
        lists[nType].push_back(piece);
        // "Motion" and "Alarm" exclude "MD&Alarm" over the range, and the
        // other way round.
        if (nType == 1 || nType == 2) {
            SplitSectionByTime(nBegin, nEnd, lists[3]);
        } else if (nType == 3) {
            SplitSectionByTime(nBegin, nEnd, lists[1]);
            SplitSectionByTime(nBegin, nEnd, lists[2]);
        }
        // Time merging comes first, as it settles the final ranges that the type merge compares.
        // Drawing 09:00-10:00 beside 08:00-09:00 thus ends as one section of 08:00-10:00.
        for (PieceList& list : lists) MergeListByTime(list);
        MergeListsByType(lists);
    });
}

// Removes one type only, so erasing can need more slots than before. Erasing bit 4 over
// 09:00-10:00 from an 08:00-12:00 section of mask 5 leaves 08:00-09:00 and 10:00-12:00 with bit 4
// and 08:00-12:00 with bit 1: three sections, so the limit of six applies here too.
void QRecPlanConfig_DefendTime::EraseSection(int nDay, int nType, int nBegin, int nEnd) {
    if (nType < 0 || nType >= kTypes) return;
    EditDays(nDay, [&](PieceLists& lists) {
        SplitSectionByTime(nBegin, nEnd, lists[nType]);
        // A device may report overlapping sections of a type: an erased day
        // comes out joined, as a drawn one does.
        MergeListByTime(lists[nType]);
        MergeListsByType(lists);
    });
}

void QRecPlanConfig_DefendTime::ApplyStroke(int nDay, int nBegin, int nEnd) {
    if (m_bDraw) {
        DrawSection(nDay, m_nType, nBegin, nEnd);
    } else {
        EraseSection(nDay, m_nType, nBegin, nEnd);
    }
}

// --- Slots ---

void QRecPlanConfig_DefendTime::OnCheckDay() {
    auto* button = qobject_cast<PixmapButtonEx*>(sender());
    if (button == nullptr) return;
    button->SetHighLight(!button->IsHighLight());
    if (button == m_weekCheck) {
        for (PixmapButtonEx* day : m_dayChecks) day->SetHighLight(m_weekCheck->IsHighLight());
        return;
    }
    // The week button stays lit only while all seven days are checked; unchecking one day clears
    // it.
    const bool all = std::all_of(std::begin(m_dayChecks), std::end(m_dayChecks),
                                 [](const PixmapButtonEx* day) { return day->IsHighLight(); });
    m_weekCheck->SetHighLight(all);
}

// The position of the clicked button in the array is the day number. The dialog gets the whole
// week along with it, and OnConfigOK takes the week back when the dialog reports OK.
void QRecPlanConfig_DefendTime::OnConfig() {
    const auto found = std::find(std::begin(m_configButtons), std::end(m_configButtons), sender());
    if (found == std::end(m_configButtons) || m_pTimeSectionDlg == nullptr) return;
    m_pTimeSectionDlg->SetDay(static_cast<int>(found - std::begin(m_configButtons)));
    m_pTimeSectionDlg->SetRecPlan(m_weekSections);
    m_pTimeSectionDlg->exec();
}

// Replaces the stored week directly, without the half-hour rounding, merging or slot check of a
// stroke.
void QRecPlanConfig_DefendTime::OnConfigOK() {
    m_pTimeSectionDlg->GetRecPlan(m_weekSections);
    ShowWeek();
}

void QRecPlanConfig_DefendTime::OnLBtnDown(int nDay, int nSecond) {
    // The bar's last pixel column reports 86400, which would round to a
    // begin past the day; it stands for the day's last half hour.
    nSecond = std::min(nSecond, kLastSecond);
    // The fixed end of the stroke: later moves and the release span their range from here.
    m_nPressSecond = nSecond;
    ApplyStroke(nDay, RoundToBeginTime(nSecond), RoundToEndTime(nSecond));
}

// Applies the whole range once more, so the stroke is complete even if no move was reported.
// Taking the smaller and larger second allows dragging to the left: pressing at 08:10 and
// releasing at 07:20 covers 07:00-08:30. Repeating a range that the moves already applied changes
// nothing.
void QRecPlanConfig_DefendTime::OnLBtnUp(int nDay, int nSecond) {
    nSecond = std::min(nSecond, kLastSecond);
    ApplyStroke(nDay, RoundToBeginTime(std::min(m_nPressSecond, nSecond)),
                RoundToEndTime(std::max(m_nPressSecond, nSecond)));
    // The stroke has changed what lies under the pointer, so mode and cursor are worked out anew
    // for the next press.
    OnMouseMove(nDay, nSecond, false);
}

void QRecPlanConfig_DefendTime::OnMouseMove(int nDay, int nSecond, bool bLBtnDown) {
    nSecond = std::min(nSecond, kLastSecond);
    if (!bLBtnDown) {
        JudgeDrawOrErase(nDay, m_nType, nSecond);
        // A hot spot of -1, -1 puts it at the centre of the picture.
        setCursor(QCursor(m_bDraw ? m_drawCursor : m_eraseCursor, -1, -1));
        return;
    }
    // Each move applies the full range from the press point, so fast moves leave no gaps. Dragging
    // back does not undo what was already covered.
    const int begin = RoundToBeginTime(std::min(m_nPressSecond, nSecond));
    const int end = RoundToEndTime(std::max(m_nPressSecond, nSecond));
    ApplyStroke(nDay, begin, end);
    // Only a call made through a bar's signal has a sender; a direct call shows no tool tip.
    if (auto* bar = qobject_cast<QRecPlanControl_DefendTime*>(sender())) {
        bar->SetDrawOrEraseTimeSection(m_bDraw, begin, end);
    }
}

void QRecPlanConfig_DefendTime::OnMouseLeave(int /*nDay*/) { setCursor(Qt::ArrowCursor); }

}  // namespace DCM
