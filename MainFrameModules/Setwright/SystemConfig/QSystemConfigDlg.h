// The client-settings dialog: navigation buttons on the left, one scrolling
// list of sections (one page each) on the right, and Apply below.
#pragma once

#include <QList>
#include <QString>

#include <functional>

#include "Groundwork/QSystem.h"
#include "KBGui/KBDialog.h"

class ISystemConfigIO;
class QPushButton;
class QVBoxLayout;
namespace Ui {
class QSystemConfigView;
}

// One section the dialog may build. make is null for a page this product
// does not offer; its navigation button then stays hidden.
struct SystemConfigPageSpec {
    const char* header;
    const char* button;
    std::function<QWidget*()> make;
};

class QSystemConfigDlg : public KBGUI::KBDialog {
    Q_OBJECT
public:
    explicit QSystemConfigDlg(QWidget* parent = nullptr);
    ~QSystemConfigDlg() override;

    void InitDisplayPos();
    int IndexToScrollValue(int index) const;
    int ScrollValueToIndex(int value) const;
    void SetBtnIndex(int index);
    void SwitchToEventCfg(int delayMs);
    void DetachComponent();
    bool CheckIsModified();

    // The pages this product builds, in section order.
    static QList<SystemConfigPageSpec> ProductPages();
    // Tests replace the pages the next dialogs build; an empty list goes back
    // to the product's.
    static void SetPagesForTest(const QList<SystemConfigPageSpec>& pages);

    const QList<QPushButton*>& NavButtons() const { return m_lstNavButton; }
    const QList<QWidget*>& Pieces() const { return m_lstPiece; }

signals:
    void SgnOnSaveSystemCfg();

public slots:
    void open() override;
    void OnCloseBtmClicked() override;
    void OnScroll(int value);
    void SetScrollValue(int value);
    void OnScrollFinished();
    void OnCancel();
    void OnSave();
    bool OnApply();
    void OnMove();
    void OnSaveSystemConfig();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    void Init();
    void InitLayout();
    void AddPieceCfg(const QString& header, QWidget* page);
    // A section button pressed by the keyboard: its section scrolled to,
    // the keyboard where the section's job starts (ISystemConfigIO.h).
    void GoToSection(int index);
    // The section button of index checked, the others not.
    void MarkSection(int index);
    void TakeApplySnapshot();
    // Writes the store's three parts; after a failure the store and the
    // parts already written are put back to the start of the pass.
    bool PersistStore();
    // Puts the store back to the start of the pass; the first savedPages
    // pages drop what they prepared.
    void RollBackPass(int savedPages);
    void UpdateAutoStartReg();
    // A failure is told (the file is read back: a new one in place is only
    // not yet safe), and the next save hands them over again.
    void SynGlobalDataCfgToResourceMgr();
    void NotifyMainWgtClose();
    void AskForRestart();
    void FitFiller();
    QVBoxLayout* ContentLayout() const;

    Ui::QSystemConfigView* ui;
    QList<QPushButton*> m_lstNavButton;
    QList<QWidget*> m_lstPiece;
    QList<ISystemConfigIO*> m_lstConfigIO;
    int m_nScrollTarget = -1;

    bool m_bAutoStartBak = true;
    bool m_bCirculateClearBak = false;
    int m_nCirculateClearPercentBak = 0;
    bool m_bTimingClearBak = false;
    int m_nPicSaveDaysBak = -1;
    QString m_strPicPathBak;
    QString m_strRecordPathBak;
    // The storage settings did not reach the resource library.
    bool m_bGlobalDataUnsaved = false;

    // The store at the start of the save pass, and whether the pass reached
    // the disk.
    QSystemData m_storeBeforePass;
    bool m_bInPass = false;
    bool m_bPassPersisted = false;
};
