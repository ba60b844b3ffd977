// The paging bar under the log tables: records per page, the record total,
// first / previous / next / last page, the current page of the page count and
// a go-to field. It keeps page numbers only; the page that owns the data
// tells it the count, total and current page after every query and queries
// again when the bar reports a new page or a new page size.
#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

namespace Ui {
class QPageComponent;
}

class QPageComponent : public QWidget {
    Q_OBJECT
    // The colour of the record total's number; a skin on a dark ground sets
    // a lighter one ("qproperty-countColor") so that the number reads.
    Q_PROPERTY(QColor countColor READ CountColor WRITE SetCountColor)
public:
    explicit QPageComponent(QWidget* parent = nullptr);
    ~QPageComponent() override;

    void Init();
    // The record count; a negative count hides the total and lets
    // SetTotalPage set the page count.
    void SetCount(int count);
    void SetTotalPage(int total);
    void SetCurPage(int page);
    int GetCurPage() const { return m_nCurPage; }
    int GetNumPerPage() const;
    // The per-page choices, values below 1 dropped; an empty list keeps the
    // choices as they are. Selects the first choice.
    void SetNumPerPage(QList<int> values);
    void SetGoToEmpty();
    void UpdateBtns();
    void ShowMessage(QString text);
    // A search's count told a screen reader as it is shown ("A total of 12
    // records."), the keyboard staying where it is; nothing for none.
    void TellCount() const;

    QColor CountColor() const { return m_countColor; }
    void SetCountColor(const QColor& color);

    int GetTotalPage() const { return m_nTotalPage; }
    int GetCount() const { return m_nCount; }

signals:
    void SignalOnPerPage(int iCount);
    void SignalOnPage(int iPage);

public slots:
    void OnPerPageChanged(int iIndex);
    void OnPrev();
    void OnNext();
    void OnPageFirst();
    void OnPageEnd();
    void OnGoto();

private:
    void MoveTo(int page);
    void ShowCount();

    Ui::QPageComponent* m_pUi;
    int m_nTotalPage = 1;
    int m_nCurPage = 1;
    int m_nCount = -1;
    QColor m_countColor{0x12, 0x59, 0xc3};
};
