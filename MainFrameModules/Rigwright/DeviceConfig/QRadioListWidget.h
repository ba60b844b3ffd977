// A one-row list of numbered buttons of which at most one is checked, shown
// a page at a time with previous and next arrows when the numbers do not
// fit. Each number has an enable flag; a disabled number cannot be clicked.
// A click checks the number, remembers the one checked before and emits
// SignalClicked. Its pictures come from "./Skin/theme1/common/addtask.png",
// whatever the skin.
#pragma once

#include <QWidget>

#include <vector>

class PixmapButtonEx;
class QPixmap;

namespace DCM {

class QRadioListWidget : public QWidget {
    Q_OBJECT
public:
    explicit QRadioListWidget(QWidget* parent = nullptr);
    ~QRadioListWidget() override;

    // Numbers per page, used at the next rebuild (at least 1).
    void SetMaxShownBtnCount(int count);
    // Rebuilds the buttons and arrows on the first page.
    void SetBtnCount(int count);
    // One enable flag per number (non-zero word: enabled); rebuilds. Nothing
    // happens for a null array.
    void SetEnableBtnList(unsigned int* flags, int count);
    // Shows the checked number and the enable flags on the page.
    void SetCurBtnsState();
    // number - 1; a negative value for none.
    void SetChecked(int index);
    int GetChecked() const { return m_nChecked; }
    int GetLastChecked() const { return m_nLastChecked; }

signals:
    void SignalClicked();

private slots:
    void OnBtnClicked();
    void OnBtnLeftClicked();
    void OnBtnRightClicked();

private:
    PixmapButtonEx* NewButton(int width, int height, int x, int y);
    // Relabels the page's buttons from the number first on.
    void ShowPageFrom(int first);

    std::vector<PixmapButtonEx*> m_vecBtns;
    std::vector<bool> m_vecEnable;
    PixmapButtonEx* m_pBtnLeft = nullptr;
    PixmapButtonEx* m_pBtnRight = nullptr;
    QPixmap* m_pSprite;
    int m_nMaxShown = 8;
    int m_nLastChecked = -1;
    int m_nChecked = -1;
};

}  // namespace DCM
