// The client's alarm history: search and paging over the alarm event store.
#include "QLogSearchCtrl/QLogSearchMainDlg.h"

void QLogSearchMainDlg::SearchAlarmLog() {}

void QLogSearchMainDlg::TurnAlarmPage(int /*page*/) {}

void QLogSearchMainDlg::SetQueryFinishFlag(bool done) { m_bQueryFinished = done; }

bool QLogSearchMainDlg::IsQueryFinished() { return m_bQueryFinished; }

void QLogSearchMainDlg::OnAlarmTableViewHeaderClicked(int /*logicIndex*/) {}

void QLogSearchMainDlg::OnEventStateChanged(int nIndex) {
    if (nIndex >= 0 && nIndex <= 2) m_nEventState = nIndex == 0 ? -1 : nIndex;
}

void QLogSearchMainDlg::OnHandleStateChanged(int nIndex) {
    static const int kStates[] = {-1, 2, 16};
    if (nIndex >= 0 && nIndex <= 2) m_nHandleState = kStates[nIndex];
}

void QLogSearchMainDlg::OnLinkAlarmRecord() {}

void QLogSearchMainDlg::OnLinkAlarmPicture() {}
