// The spreadsheet writer: a workbook is written only by Save, a reset one
// leaves no file, a folder that cannot take the file refuses the open, and
// openpyxl reads the merged title and the cells back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "Groundwork/CXlntExcelAPI.h"
#include "kbqttest/TestAppFolder.h"

namespace {

// Drives the spreadsheet writer through its cycle of open, set cells, then Save or Reset, and
// checks the file on disk. One writer object holds at most one open workbook, and both Save and
// Reset end it. The saved file is read by a separate Python process, so the check does not depend
// on the writer's own reading of its format.
std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

TEST(CXlntExcelAPI, SavesWhatWasWrittenAndResetLeavesNoFile) {
    TestAppFolder folder;
    const QString kept = folder.File("kept.xlsx");
    const QString dropped = folder.File("dropped.xlsx");
    CXlntExcelAPI excel;
    ASSERT_TRUE(excel.OpenExcel(Utf8(dropped), true, ""));
    // The refusal must leave the first workbook open, as the next cell write shows.
    EXPECT_FALSE(excel.OpenExcel(Utf8(kept), true, "")) << "one workbook at a time";
    EXPECT_TRUE(excel.SetCellValue(1, 1, "x"));
    excel.Reset();
    EXPECT_FALSE(QFile::exists(dropped));
    EXPECT_FALSE(excel.SetCellValue(1, 1, "x")) << "nothing open";

    ASSERT_TRUE(excel.OpenExcel(Utf8(kept), true, ""));
    excel.SetTitleProperty();
    // The numbers are first row, first column, last row, last column, counted from 1, so this
    // merges A1:C1.
    EXPECT_TRUE(excel.SetMergeCellValue(1, 1, 1, 3, "Title"));
    excel.SetCellContextProperty();
    // Row 2, column 3 is C2. The markup characters must be escaped in the file's XML to come back
    // intact.
    EXPECT_TRUE(excel.SetCellValue(2, 3, "\xe6\xbc\xa2 <&>"));
    EXPECT_FALSE(excel.SetCellValue(0, 1, "row 0"));
    EXPECT_TRUE(excel.Save());
    EXPECT_FALSE(excel.Save()) << "saved once";

    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active; "
                  "print([str(r) for r in ws.merged_cells.ranges], ws['A1'].value, ws['C2'].value)",
                  kept});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QString::fromUtf8("['A1:C1'] Title \xe6\xbc\xa2 <&>"));
}

TEST(CXlntExcelAPI, RefusesAFolderThatCannotTakeTheFile) {
    TestAppFolder folder;
    QFile plain(folder.File("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A folder already bears the workbook's own name.
    ASSERT_TRUE(QDir().mkpath(folder.File("taken.xlsx")));
    CXlntExcelAPI excel;
    EXPECT_FALSE(excel.OpenExcel(Utf8(folder.File("plain/log.xlsx")), true, ""));
    EXPECT_FALSE(excel.OpenExcel(Utf8(folder.File("missing/log.xlsx")), true, ""));
    EXPECT_FALSE(excel.OpenExcel(Utf8(folder.File("taken.xlsx")), true, ""));
}

}  // namespace
