#pragma once
// A paging bar under a table: first, previous, "page / pages", next and
// last, the records per page, and a go-to field. The bar only counts pages;
// its owner fills the table for the page the bar reports.

#include <QWidget>

#include "Groundwork_export.h"

namespace Groundwork {

namespace Ui {
class QPageComponent;
}

class GROUNDWORK_EXPORT QPageComponent : public QWidget {
    Q_OBJECT
public:
    explicit QPageComponent(QWidget* parent = nullptr);
    ~QPageComponent() override;

    // Gives a paging bar the skin's one look of the bar: its sheet and
    // pictures ship once, with this library. The bar's arrows are the push
    // buttons btnFirst, btnPre, btnNext and btnLast. false when the skin
    // has no sheet for it.
    static bool ApplySkin(QWidget* bar);

    // The current page, from 1.
    int GetCurPage() const;
    // Records per page (the choice of the per-page box: 10, 20, 50 or 100).
    int GetNumPerPage() const;
    // The number of pages (0 for none); page 1 becomes the current page.
    void SetTotalPage(int pages);
    int GetTotalPage() const { return m_nTotalPage; }
    // Clears the go-to field.
    void SetGoToEmpty();

signals:
    // The records per page changed (the new number).
    void SignalOnPerPage(int perPage);
    // Another page became the current one (its number).
    void SignalOnPage(int page);

private slots:
    void on_btnFirst_clicked();
    void on_btnPre_clicked();
    void on_btnNext_clicked();
    void on_btnLast_clicked();
    void on_btnGoTo_clicked();
    void on_cmbPerPage_currentIndexChanged(int index);

private:
    void GoTo(int page);
    void ShowState();

    Ui::QPageComponent* ui;
    int m_nCurPage = 1;
    int m_nTotalPage = 0;
};

}  // namespace Groundwork
