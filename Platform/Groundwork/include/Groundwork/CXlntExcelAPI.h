#pragma once
// Write-only .xlsx workbooks of one sheet: a title, header and content style,
// merged cells and text cells. OpenExcel starts a workbook in memory, Save
// writes it beside the path it was opened with and renames it there only when
// the whole file was written (a failed save leaves what was at the path
// before, and no partial file), Reset drops it unsaved so that the
// next OpenExcel starts a new one. Rows and columns count from 1; texts are
// UTF-8. One object serves one thread.

#include <QString>

#include <string>

#include "Groundwork_export.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class GROUNDWORK_EXPORT CXlntExcelAPI {
public:
    CXlntExcelAPI();
    ~CXlntExcelAPI();
    CXlntExcelAPI(const CXlntExcelAPI&) = delete;
    CXlntExcelAPI& operator=(const CXlntExcelAPI&) = delete;

    // False when a workbook is already open, the path's folder cannot be
    // written, or the file there cannot be replaced. An empty sheet name gives
    // "Sheet1". The flag is not used.
    bool OpenExcel(const std::string& utf8Path, bool unused, const std::string& sheetName);
    void SetTitleProperty();
    void SetCellHeaderProperty();
    void SetCellContextProperty();
    // False without an open workbook or when the library refuses the cells.
    bool SetMergeCellValue(int firstRow, int firstColumn, int lastRow, int lastColumn,
                           const std::string& text);
    bool SetCellValue(int row, int column, const std::string& text);
    // Writes the workbook; true when the file was written. The workbook is
    // closed either way.
    bool Save();
    void Reset();

private:
    lxw_workbook* m_pWorkbook = nullptr;
    lxw_worksheet* m_pSheet = nullptr;
    lxw_format* m_pTitle = nullptr;
    lxw_format* m_pHeader = nullptr;
    lxw_format* m_pContent = nullptr;
    lxw_format* m_pCurrent = nullptr;
    // The path opened, and the file beside it that the workbook is written to.
    QString m_strTarget;
    QString m_strPartial;
};
