/*
 * Builds a workbook of one sheet with libxlsxwriter under a temporary name beside the target,
 * which takes the target's name only after it was written and synced. OpenExcel must succeed
 * before cells can be set; the property setters choose the format for the cell writes that follow
 * them. Save ends the session whether it succeeds or not, after which the object can open another
 * workbook. An object destroyed without Save discards its partial file.
 */
#include "Groundwork/CXlntExcelAPI.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryFile>

#include "Common/SaveWhole.h"
#include "kbl/DPrintLog.h"

namespace {

void LogLine(const char* func, const char* text, const std::string& path) {
    kbl::DPrintLog::instance()->Log("Groundwork/CXlntExcelAPI", 0, func, "", 4, "%s %s", text, path.c_str());
}

// The folder must take a new file, and a file already there must be
// replaceable.
bool Writable(const std::string& utf8Path) {
    const QFileInfo file(QString::fromStdString(utf8Path));
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir() || !folder.isWritable()) return false;
    return !file.exists() || (file.isFile() && file.isWritable());
}

// The format belongs to the workbook and is freed with it, so a pointer to it must be dropped when
// the workbook is closed or freed.
lxw_format* MakeFormat(lxw_workbook* book, bool bold, uint16_t size, bool border) {
    lxw_format* f = workbook_add_format(book);
    if (bold) format_set_bold(f);
    format_set_font_size(f, size);
    format_set_align(f, LXW_ALIGN_CENTER);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (border) format_set_border(f, LXW_BORDER_THIN);
    return f;
}

}  // namespace

CXlntExcelAPI::CXlntExcelAPI() = default;

CXlntExcelAPI::~CXlntExcelAPI() { Reset(); }

bool CXlntExcelAPI::OpenExcel(const std::string& utf8Path, bool /*unused*/, const std::string& sheetName) {
    if (m_pWorkbook || !Writable(utf8Path)) {
        LogLine("OpenExcel", "cannot open", utf8Path);
        return false;
    }
    // A name of its own beside the target, reserved now, written at Save.
    const QFileInfo target(QString::fromStdString(utf8Path));
    // For report.xlsx the name is .report.xlsx. plus six characters that Qt picks to make it
    // unique.
    QTemporaryFile partial(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                           QStringLiteral(".XXXXXX"));
    // The local object ends with this method but the file has to stay until Save, so from here on
    // Save or Reset removes it.
    partial.setAutoRemove(false);
    if (!partial.open()) {
        LogLine("OpenExcel", "cannot write beside", utf8Path);
        return false;
    }
    // A temporary file starts out open to its owner alone; this lets the group and others read it.
    partial.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther);
    m_strTarget = target.absoluteFilePath();
    m_strPartial = partial.fileName();
    partial.close();
    m_pWorkbook = workbook_new(QFile::encodeName(m_strPartial).constData());
    if (!m_pWorkbook) {
        Reset();
        return false;
    }
    // An empty name leaves the naming to the library, which uses Sheet1. A name over 31 characters
    // or with a character such as / or ? makes this call fail.
    m_pSheet = workbook_add_worksheet(m_pWorkbook, sheetName.empty() ? nullptr : sheetName.c_str());
    if (!m_pSheet) {
        Reset();
        return false;
    }
    m_pTitle = MakeFormat(m_pWorkbook, true, 14, false);
    m_pHeader = MakeFormat(m_pWorkbook, true, 11, true);
    m_pContent = MakeFormat(m_pWorkbook, false, 11, true);
    m_pCurrent = m_pContent;
    // The library counts columns from 0: column A becomes 8 characters wide, and B to AE (1 to 30)
    // become 22.
    worksheet_set_column(m_pSheet, 0, 0, 8, nullptr);
    worksheet_set_column(m_pSheet, 1, 30, 22, nullptr);
    return true;
}

void CXlntExcelAPI::SetTitleProperty() { m_pCurrent = m_pTitle; }
void CXlntExcelAPI::SetCellHeaderProperty() { m_pCurrent = m_pHeader; }
void CXlntExcelAPI::SetCellContextProperty() { m_pCurrent = m_pContent; }

bool CXlntExcelAPI::SetMergeCellValue(int firstRow, int firstColumn, int lastRow, int lastColumn,
                                      const std::string& text) {
    // Callers count rows and columns from 1 and the library from 0, so 1, 1 is cell A1. The
    // library refuses to merge a single cell; SetCellValue is for that.
    if (!m_pSheet || firstRow < 1 || firstColumn < 1) return false;
    return worksheet_merge_range(m_pSheet, static_cast<lxw_row_t>(firstRow - 1),
                                 static_cast<lxw_col_t>(firstColumn - 1), static_cast<lxw_row_t>(lastRow - 1),
                                 static_cast<lxw_col_t>(lastColumn - 1), text.c_str(),
                                 m_pCurrent) == LXW_NO_ERROR;
}

bool CXlntExcelAPI::SetCellValue(int row, int column, const std::string& text) {
    if (!m_pSheet || row < 1 || column < 1) return false;
    // An empty text still gives a blank cell with the current format, so a table keeps its
    // borders.
    return worksheet_write_string(m_pSheet, static_cast<lxw_row_t>(row - 1),
                                  static_cast<lxw_col_t>(column - 1), text.c_str(),
                                  m_pCurrent) == LXW_NO_ERROR;
}

bool CXlntExcelAPI::Save() {
    if (!m_pWorkbook) return false;
    // Closing writes the file and frees the workbook even when it fails. The pointers are cleared
    // at once, or Reset would free it a second time.
    const lxw_error result = workbook_close(m_pWorkbook);
    m_pWorkbook = nullptr;
    m_pSheet = nullptr;
    m_pTitle = m_pHeader = m_pContent = m_pCurrent = nullptr;
    bool saved = result == LXW_NO_ERROR;
    if (!saved) LogLine("Save", lxw_strerror(result), std::string());
    // The writer writes by the file's name: the file is synced before it
    // takes the target's name, and the folder after.
    std::string why;
    if (saved &&
        !(StoredFile::SyncFile(Groundwork::FileName(m_strPartial), &why) &&
          StoredFile::Move(Groundwork::FileName(m_strPartial), Groundwork::FileName(m_strTarget), &why))) {
        LogLine("Save", "cannot save:", why);
        saved = false;
    }
    // After a successful move the partial name is gone, so there is something to remove only on
    // failure.
    if (!saved) QFile::remove(m_strPartial);
    m_strPartial.clear();
    m_strTarget.clear();
    return saved;
}

// Frees the workbook without writing it. After Save both the pointer and the partial name are
// empty, so the destructor then removes nothing.
void CXlntExcelAPI::Reset() {
    if (m_pWorkbook) lxw_workbook_free(m_pWorkbook);
    if (!m_strPartial.isEmpty()) QFile::remove(m_strPartial);
    m_strPartial.clear();
    m_strTarget.clear();
    m_pWorkbook = nullptr;
    m_pSheet = nullptr;
    m_pTitle = m_pHeader = m_pContent = m_pCurrent = nullptr;
}
