// A one-row list of numbered toggle buttons, one page at a time, with a
// previous-page and a next-page arrow when the numbers do not fit on a page.
// Every number is on or off; the caller hands the whole set in and reads it
// back as one 32-bit word per number (on reading 1 is on, 0 off). The number
// a button stands for is its caption read as a decimal number. In id mode
// the buttons are captioned id + 1 and the states are kept per id.
//
// Pictures: cut from the fixed sprite "./Skin/theme1/common/addtask.png".
// GUI thread only.
#pragma once

#include <QMap>
#include <QWidget>

#include <vector>

class PixmapButtonEx;
class QPixmap;

namespace DCM {

class QBtnListWidget : public QWidget {
    Q_OBJECT

public:
    explicit QBtnListWidget(QWidget* parent = nullptr);
    ~QBtnListWidget() override;

    // Takes effect at the next rebuild; at least 1.
    void SetMaxShownBtnCount(int nCount);
    // Rebuilds the buttons with every number off, on the first page.
    void SetBtnCount(int nCount, int nIdCount, unsigned int* pIds, bool bUseIds);
    // Rebuilds and sets each number from its word; nothing with no words.
    void SetSelectedBtnList(unsigned int* pStates, int nCount, int nIdCount, unsigned int* pIds,
                            bool bUseIds);
    // Writes nCount words; nothing with no words or no buttons.
    void GetSelectedBtnList(unsigned int* pStates, int nCount);
    // The page's highlights into the states.
    void GetCurBtnsState(int);
    // The states of the page's numbers onto its buttons.
    void SetCurBtnsState(int);
    void SetLeftRightEnable();
    // The first position of the id whose caption is nNumber; -1 when none.
    int FindIndex(int nNumber);

public slots:
    void OnBtnClicked();
    void OnBtnLeftClicked();
    void OnBtnRightClicked();

private:
    PixmapButtonEx* MakeButton(const QString& caption, const QPoint (&cells)[5], QSize size);
    static int Caption(const PixmapButtonEx* button);
    void ShowNumber(PixmapButtonEx* button, int nNumber);
    void SetToolTip(PixmapButtonEx* button);
    void PageNumbers(int nFirst);
    void NextIdPage();
    void PreviousIdPage();

    QMap<int, PixmapButtonEx*> m_mapBtns;
    QMap<int, bool> m_mapStates;
    PixmapButtonEx* m_pBtnLeft;
    PixmapButtonEx* m_pBtnRight;
    int m_nMaxShownCount;
    QPixmap* m_pSprite;
    int m_nIdCount;
    std::vector<unsigned int> m_vecIds;
    bool m_bUseIds;
};

}  // namespace DCM
