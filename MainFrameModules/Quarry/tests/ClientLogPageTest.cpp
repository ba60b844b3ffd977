// The client system and operation log on the page: range corrections, the
// description codes sent, numbering across pages, page turns that repeat the
// last search, the keyword taken literally, the texts of the codes, and the
// failures the page reports.
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

#include "Groundwork/QStyleTableView.h"
#include "QLogSearchCtrl/QPageComponent.h"
#include "Groundwork/QListSortFilterProxyModel.h"
#include "QuarryTestSupport.h"

namespace {

using QuarryTest::PageTest;

// The real search, with every call it was given recorded; can be made to fail.
class RecordingSearch final : public DCM::IClientLogSearchComponent {
public:
    // One recorded call of either kind, told apart by count. For a counting call offset and number
    // stay 0, and hasKeyword separates a null keyword from an empty one.
    struct Call {
        bool count = false;
        unsigned int start = 0;
        unsigned int end = 0;
        QByteArray keyword;
        bool hasKeyword = false;
        std::map<int, int> codes;
        int offset = 0;
        int number = 0;
    };

    // The call is recorded before the failure switch is read, so a failed count still shows up in
    // m_calls. On failure the count argument is left as the caller passed it.
    int QueryClientLogCount(unsigned int start, unsigned int end, const char* keyword,
                            std::map<int, int> codes, int& count) override {
        m_calls.push_back(Make(true, start, end, keyword, codes, 0, 0));
        if (failCount) return -1;
        return Real()->QueryClientLogCount(start, end, keyword, codes, count);
    }
    // Records offset and count as the page asked for them, before the real search sees them. With
    // failPage set the rows map is not touched.
    int QueryClientLog(unsigned int start, unsigned int end, const char* keyword, std::map<int, int> codes,
                       int offset, int count, std::map<int, DCM::ClientLogInfo*>& rows) override {
        m_calls.push_back(Make(false, start, end, keyword, codes, offset, count));
        if (failPage) return -1;
        return Real()->QueryClientLog(start, end, keyword, codes, offset, count, rows);
    }
    void SetDescriptionTexts(const std::map<int, std::string>& texts) override {
        Real()->SetDescriptionTexts(texts);
    }

    std::vector<Call> m_calls;
    bool failCount = false;
    bool failPage = false;

private:
    // Goes to the component's own instance and not through theApp, whose pointer SetUp replaces
    // with this recorder; going through theApp would make the recorder call itself.
    static DCM::IClientLogSearchComponent* Real() {
        return Groundwork::CClientLogSearchComponent::GetInstance();
    }
    static Call Make(bool count, unsigned int start, unsigned int end, const char* keyword,
                     const std::map<int, int>& codes, int offset, int number) {
        Call call;
        call.count = count;
        call.start = start;
        call.end = end;
        call.hasKeyword = keyword != nullptr;
        // The assignment copies the bytes, so the record stays readable after the caller's buffer
        // is gone.
        if (keyword) call.keyword = keyword;
        call.codes = codes;
        call.offset = offset;
        call.number = number;
        return call;
    }
};

class ClientLogPage : public PageTest {
protected:
    // The base SetUp comes first, then the table is made, because Seed inserts straight into the
    // database file and needs the table to exist. The recorder is a fixture member, so it outlives
    // the test body and TearDown.
    void SetUp() override {
        PageTest::SetUp();
        int ignored = 0;
        ClientLogCtrl::GetInstance()->CountRows(ClientLogCtrl::Search(), ignored);  // makes the table
        theApp.pClientLogSearchComponent = static_cast<DCM::IClientLogSearchComponent*>(&m_search);
    }

    // One row of today, minutes after 08:00.
    static QString Row(int minute, int code, const QString& note, int logType = 2) {
        const qint64 at =
            QDateTime(QDate::currentDate(), QTime(8, 0)).addSecs(60 * minute).toSecsSinceEpoch();
        QString quoted = note;
        // Doubling the quote is how SQL writes one inside a literal; without it a note such as
        // "it's" would end the string early and break the statement.
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        // The note is filled in last. Each chained arg() looks for the lowest marker in the text
        // so far, so a note holding something like "%1" would be altered by a later arg() if it
        // went in earlier.
        return QStringLiteral(
                   "INSERT INTO ClientLog (userName, operTime, logType, decrInfo, deviceId, channel, "
                   "devName, chnlName, note) VALUES ('admin', %1, %2, %3, 1, 0, 'Recorder-1', "
                   "'Camera 1', '%4');\n")
            .arg(at)
            .arg(logType)
            .arg(code)
            .arg(quoted);
    }
    // A failed ASSERT returns from this helper only. The calling test goes on and then fails on
    // its row counts.
    static void Seed(const QString& statements) {
        ASSERT_TRUE(QuarryTest::Sqlite(ClientLogCtrl::DatabasePath(), statements));
    }

    // In the tests below index 0 finds codes 1 and 2, and index 1 finds codes 5 and 6.
    void ChooseKind(int index) { Dialog().ui.m_cmLogType->setCurrentIndex(index); }
    void ChoosePerPage(int index) {
        Dialog().m_pPageComponent->findChild<QComboBox*>("comboBox")->setCurrentIndex(index);
    }
    void Search() { Dialog().ui.m_pushBtnSearch->click(); }
    QStandardItemModel* Table() { return Dialog().m_pClientLogModel; }
    // Reads through the proxy, so row is the position after sorting, while Table() gives the
    // source model. Column 0 is the running number, 3 the description, 4 the device, 5 the channel
    // and 6 the note.
    QString Cell(int row, int column) {
        QSortFilterProxyModel* proxy = Dialog().m_pClientLogProxy;
        return proxy->index(row, column).data().toString();
    }
    // Searches backwards past the counting calls. The reference points into m_calls, so it holds
    // only until the next query is recorded; copy the result to keep it across a search or page
    // turn. With no page call recorded it returns an empty Call.
    const RecordingSearch::Call& LastPageCall() {
        for (auto it = m_search.m_calls.rbegin(); it != m_search.m_calls.rend(); ++it)
            if (!it->count) return *it;
        static RecordingSearch::Call none;
        return none;
    }
    // Calls the slot by name and returns its verdict. If no slot matches the name and arguments,
    // ok stays false and looks like a refused range.
    bool Fix(const char* slot, const QDateTime& start, const QDateTime& end) {
        bool ok = false;
        QMetaObject::invokeMethod(&Dialog(), slot, Q_RETURN_ARG(bool, ok), Q_ARG(QDateTime, start),
                                  Q_ARG(QDateTime, end));
        return ok;
    }

    RecordingSearch m_search;
};

TEST_F(ClientLogPage, RangeCorrections) {
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    // Yesterday at 10:00, well within the 30 days, so that the order and length checks are the
    // ones that decide.
    const QDateTime early = today.addDays(-1).addSecs(36000);
    // The spans sit on both sides of each limit. For client logs 259199 seconds, one short of
    // three days, passes and 259200 is cut back to 259199; for device logs the pair is 86399 and
    // 86400. The last case is 40 days old and passes, as the device slot has no 30-day limit.
    const struct {
        const char* slot;
        QDateTime start;
        QDateTime end;
        const char* message;  // null: passes
        QDateTime fixedStart;
        QDateTime fixedEnd;
    } cases[] = {
        {"OnFixClientLogTime", today.addDays(-40), QDateTime::currentDateTime(),
         "Client log is valid within 30 days.", today.addDays(-29), today.addDays(-29).addSecs(259199)},
        {"OnFixClientLogTime", early, early.addSecs(-60), "The start time is more than end time!", early,
         QDateTime(early.date(), QTime(23, 59, 59, 999))},
        {"OnFixClientLogTime", early, early.addSecs(259199), nullptr, {}, {}},
        {"OnFixClientLogTime", early, early.addSecs(259200),
         "The interval time of query is greater than 3 days!", early, early.addSecs(259199)},
        {"OnFixDevLogTime", early, early.addSecs(86399), nullptr, {}, {}},
        {"OnFixDevLogTime", early, early.addSecs(86400), "The interval time of query is greater than 1 day!",
         early, early.addSecs(86399)},
        {"OnFixDevLogTime", early.addDays(-40), early.addDays(-40).addSecs(60), nullptr, {}, {}},
    };
    for (const auto& c : cases) {
        // Called to empty what earlier cases left behind, so that the comparison below sees this
        // case's message alone.
        Notifications();
        const bool passed = Fix(c.slot, c.start, c.end);
        EXPECT_EQ(passed, c.message == nullptr) << c.slot << " " << c.start.toString().toStdString();
        if (!c.message) continue;
        EXPECT_EQ(Notifications(), QStringList{QLatin1String(c.message)});
        QDateTime start;
        QDateTime end;
        // Each slot corrects its own calendar, so the corrected range has to be read from the one
        // that belongs to the slot.
        auto* calendar = QLatin1String(c.slot) == QLatin1String("OnFixDevLogTime")
                             ? Dialog().ui.dateTimesDev
                             : Dialog().ui.dateTimesClient;
        calendar->DateTimeRange(start, end);
        EXPECT_EQ(start, c.fixedStart) << c.message;
        EXPECT_EQ(end, c.fixedEnd) << c.message;
        // Feeding the correction back shows that it settles in one step: a range cut to 259199
        // seconds is the longest one that passes.
        EXPECT_TRUE(Fix(c.slot, start, end)) << "the corrected range passes";
    }
}

TEST_F(ClientLogPage, TheMaskBecomesRunningIndexesOfCodes) {
    std::map<int, int> codes;
    // Bit n stands for code n + 1, so bits 0, 1 and 38 give codes 1, 2 and 39, while the keys
    // simply count 0, 1, 2. The constants are 1LL because bit 38 does not fit in a 32-bit int.
    Dialog().GetOnePosition((1LL << 0) | (1LL << 1) | (1LL << 38), codes);
    EXPECT_EQ(codes, (std::map<int, int>{{0, 1}, {1, 2}, {2, 39}}));
}

TEST_F(ClientLogPage, FortyFiveRowsAtTwentyGiveThreePagesAndPageThreeIsNumberedFromFortyOne) {
    QString rows;
    for (int i = 0; i < 45; ++i) rows += Row(i, 5, QStringLiteral("row %1").arg(i));
    Seed(rows);
    ChooseKind(1);
    // Clears announcements made while the page was built and the kind chosen, which would
    // otherwise be counted with the search's own.
    KBGUI::Testing::TakeAnnouncements();
    Search();
    // A screen reader is told the count as the search shows it, not again
    // as the pages turn.
    EXPECT_EQ(KBGUI::Testing::TakeAnnouncements(), QStringList{QStringLiteral("A total of 45 records.")});
    // The page size changes after the search, so the pages must be worked out again for the result
    // on show: 45 rows at 20 make two full pages and one of 5.
    ChoosePerPage(0);
    EXPECT_EQ(Dialog().m_nPerPage, 20);
    EXPECT_EQ(Dialog().m_nClientLogCount, 45);
    EXPECT_EQ(Dialog().m_nClientPages, 3);
    EXPECT_EQ(Dialog().m_pPageComponent->GetTotalPage(), 3);
    KBGUI::Testing::TakeAnnouncements();
    Dialog().m_pPageComponent->OnPageEnd();
    EXPECT_EQ(KBGUI::Testing::TakeAnnouncements(), QStringList());
    EXPECT_EQ(LastPageCall().offset, 40);
    // The page asks for a full 20 rows even though only 5 are left after offset 40.
    EXPECT_EQ(LastPageCall().number, 20);
    ASSERT_EQ(Table()->rowCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Cell(i, 0), QString::number(41 + i));
    // Newest first: the oldest rows are on the last page.
    EXPECT_EQ(Cell(4, 6), QStringLiteral("row 0"));
}

TEST_F(ClientLogPage, PageTurnsRepeatTheLastSearchNotTheFiltersAsTheyStand) {
    QString rows;
    for (int i = 0; i < 30; ++i) rows += Row(i, 5, QStringLiteral("alpha %1").arg(i));
    // The beta rows start 100 minutes in, so they are newer than the alpha rows and would come
    // first if a page turn picked them up.
    for (int i = 0; i < 30; ++i) rows += Row(100 + i, 6, QStringLiteral("beta %1").arg(i));
    Seed(rows);
    ChooseKind(1);
    ChoosePerPage(0);
    Dialog().ui.m_EditKeyword->setText(QStringLiteral("alpha"));
    Search();
    ASSERT_EQ(Dialog().m_nClientLogCount, 30);
    // Copied on purpose: the page turn below adds to m_calls, which may move its elements and
    // leave a reference dangling.
    const RecordingSearch::Call searched = LastPageCall();
    // The filters change, nobody searches, and the page turns.
    Dialog().ui.m_EditKeyword->setText(QStringLiteral("beta"));
    // The new range ends yesterday, so it would leave out all the seeded rows, which are from
    // today.
    Dialog().ui.dateTimesClient->SetSelDate(QDateTime::currentDateTime().addDays(-2),
                                            QDateTime::currentDateTime().addDays(-1));
    // Bit 5 is code 6, the code of the beta rows. Keyword, range and type now all point away from
    // the alpha rows.
    Dialog().m_pDecrInfoCombo->SetDecrTypeState(1LL << 5);
    Dialog().m_pPageComponent->OnNext();
    const RecordingSearch::Call& turned = LastPageCall();
    EXPECT_EQ(turned.keyword, QByteArray("alpha"));
    EXPECT_EQ(turned.start, searched.start);
    EXPECT_EQ(turned.end, searched.end);
    EXPECT_EQ(turned.codes, searched.codes);
    EXPECT_EQ(turned.offset, 20);
    ASSERT_EQ(Table()->rowCount(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(Cell(i, 6).startsWith(QStringLiteral("alpha"))) << Cell(i, 6).toStdString();
}

TEST_F(ClientLogPage, TheKeywordIsMatchedLiterally) {
    // As SQL patterns these keywords would find more: "_" would match all four notes instead of
    // one, and "it's 50%_off" would also match "it's 50%Xoff".
    Seed(Row(1, 5, QStringLiteral("it's 50%_off")) + Row(2, 5, QStringLiteral("its 50xyoff")) +
         Row(3, 5, QStringLiteral("it's 50%Xoff")) + Row(4, 5, QStringLiteral("a\\b")));
    ChooseKind(1);
    const struct {
        const char* keyword;
        int count;
    } cases[] = {{"it's 50%_off", 1}, {"50%", 2}, {"_", 1}, {"'", 2}, {"\\", 1}, {"off", 3}};
    for (const auto& c : cases) {
        // setText is not held back by the edit's validator, so a percent sign reaches the search
        // here although it cannot be typed.
        Dialog().ui.m_EditKeyword->setText(QLatin1String(c.keyword));
        Search();
        EXPECT_EQ(Dialog().m_nClientLogCount, c.count) << c.keyword;
        EXPECT_EQ(Table()->rowCount(), c.count) << c.keyword;
    }
}

// A keyword finds a row's shown description ("User Logout" for code 2) in
// any case, as well as its user, device and note.
TEST_F(ClientLogPage, TheKeywordFindsTheShownDescription) {
    // Both rows have the default log type 2 and are still found under kind 0, so the kind selects
    // by code and not by the stored log type.
    Seed(Row(1, 1, QStringLiteral("a")) + Row(2, 2, QStringLiteral("b")));
    ChooseKind(0);
    // "user log" is part of both "User Login" and "User Logout" once case is ignored, which gives
    // 2.
    const struct {
        const char* keyword;
        int count;
    } cases[] = {{"Logout", 1}, {"user log", 2}, {"Stop", 0}};
    for (const auto& c : cases) {
        Dialog().ui.m_EditKeyword->setText(QLatin1String(c.keyword));
        // Starts the search with the Return key in the edit instead of the button, so this path is
        // covered too.
        QTest::keyClick(Dialog().ui.m_EditKeyword, Qt::Key_Return);
        EXPECT_EQ(Dialog().m_nClientLogCount, c.count) << c.keyword;
        EXPECT_EQ(Table()->rowCount(), c.count) << c.keyword;
    }
}

TEST_F(ClientLogPage, TheKeywordEditRefusesPercentAndKeepsTwoHundredFiftySixCharacters) {
    QLineEdit* edit = Dialog().ui.m_EditKeyword;
    const QValidator* validator = edit->validator();
    ASSERT_NE(validator, nullptr);
    // The two single characters mark the upper end of the accepted range: 0x9FA5 is the last one
    // in and 0x9FA6 the first one out.
    const struct {
        QString text;
        bool accepted;
    } cases[] = {{QStringLiteral("it's_ok \\ ~"), true}, {QStringLiteral("50%"), false},
                 {QString(QChar(0x9FA5)), true},         {QString(QChar(0x9FA6)), false},
                 {QStringLiteral("\t"), false},          {QString::fromUtf8("\xc3\xa9t\xc3\xa9"), true}};
    for (const auto& c : cases) {
        // validate() takes its text by non-const reference and may change it, so it gets a copy
        // and the message below shows the original.
        QString text = c.text;
        int pos = 0;
        EXPECT_EQ(validator->validate(text, pos) == QValidator::Acceptable, c.accepted)
            << c.text.toStdString();
    }
    EXPECT_EQ(edit->maxLength(), 256);
}

TEST_F(ClientLogPage, TheUpgradeEntryFindsUpgradeRows) {
    Seed(Row(1, 44, QString(), 1) + Row(2, 1, QString(), 1) + Row(3, 5, QString()));
    // Bit 38 leaves the page as code 39, yet the row it finds is stored with code 44. The
    // translation therefore happens behind the search interface, not in the page.
    Dialog().m_pDecrInfoCombo->SetDecrTypeState(1LL << 38);
    Search();
    EXPECT_EQ(LastPageCall().codes, (std::map<int, int>{{0, 39}}));
    ASSERT_EQ(Dialog().m_nClientLogCount, 1);
    EXPECT_EQ(Cell(0, 3), QStringLiteral("System Upgrade"));
}

TEST_F(ClientLogPage, SystemRowsLeaveDeviceAndChannelEmpty) {
    // Both rows carry the same device and channel in the table; only the system row must show them
    // blank.
    Seed(Row(1, 1, QStringLiteral("note"), 1) + Row(2, 5, QStringLiteral("note")));
    ChooseKind(0);
    Search();
    ASSERT_EQ(Table()->rowCount(), 1);
    EXPECT_EQ(Cell(0, 3), QStringLiteral("User Login"));
    EXPECT_EQ(Cell(0, 4), QString());
    ChooseKind(1);
    Search();
    ASSERT_EQ(Table()->rowCount(), 1);
    EXPECT_EQ(Cell(0, 4), QStringLiteral("Recorder-1"));
    EXPECT_EQ(Cell(0, 5), QStringLiteral("Camera 1"));
}

TEST_F(ClientLogPage, NumberAndRemarkDoNotSortOtherColumnsDo) {
    Seed(Row(1, 6, QStringLiteral("b")) + Row(2, 5, QStringLiteral("a")) + Row(3, 6, QStringLiteral("c")));
    ChooseKind(1);
    Search();
    QHeaderView* header = Dialog().m_pClientLogTable->horizontalHeader();
    // The newest row, "c", is on top because the page starts out sorted by column 1, descending.
    const QString first = Cell(0, 6);
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    for (int column : {0, 6}) {
        // The signal is emitted directly, so the header does not move its sort indicator by
        // itself; an indicator still on column 1 means the page left it there or put it back.
        emit header->sectionClicked(column);
        EXPECT_EQ(Cell(0, 6), first);
        EXPECT_EQ(header->sortIndicatorSection(), 1);
    }
    // A real click sets the indicator before the signal goes out. Emitting the signal skips that
    // step, so the test does it by hand.
    header->setSortIndicator(3, Qt::AscendingOrder);
    emit header->sectionClicked(3);
    EXPECT_EQ(Cell(0, 3), QStringLiteral("Start Record"));
    // The number column follows the position on the page and not the row, so it still reads 1 to 3
    // after the sort.
    EXPECT_EQ(Cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(2, 0), QStringLiteral("3"));
}

TEST_F(ClientLogPage, ResultTableTextsOfTheCodes) {
    // Codes without a text, inside the range as well as at -1 and 45, give an empty string and not
    // a placeholder.
    const struct {
        int code;
        const char* text;
    } cases[] = {{0, "All"},
                 {1, "User Login"},
                 {26, "Restore Failed"},
                 {27, "Video Lost"},
                 {33, "Defocus Detection"},
                 {34, ""},
                 {35, ""},
                 {36, "Abnormality Alarm"},
                 {37, "IVS Alarm"},
                 {38, ""},
                 {40, ""},
                 {41, ""},
                 {43, ""},
                 {44, "System Upgrade"},
                 {45, ""},
                 {-1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(Dialog().ConvertDecrInfoTypeToText(c.code), QLatin1String(c.text)) << c.code;
}

TEST_F(ClientLogPage, FailuresAndEmptyResultsAreSaid) {
    ChooseKind(1);
    Dialog().m_pDecrInfoCombo->SetDecrTypeState(0);
    // One answer for each of the three boxes to come: no type chosen, failed count, failed page.
    KBGUI::Testing::QueueMessageBoxAnswers({0x4000, 0x4000, 0x4000});
    Search();
    // Sets bits 2 to 25, that is codes 3 to 26, so the search gets past the check for an empty
    // selection.
    Dialog().m_pDecrInfoCombo->SetDecrTypeState(0x3fffffcLL);
    m_search.failCount = true;
    Search();
    m_search.failCount = false;
    // The table is empty here, so the count succeeds with 0 and the page query is still made;
    // otherwise its failure could not be reported.
    m_search.failPage = true;
    Search();
    QStringList texts;
    for (const auto& box : KBGUI::Testing::TakeMessageBoxes()) texts << box.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Select one type of log at least,please!"),
                                  QStringLiteral("Query client log number failed!"),
                                  QStringLiteral("Query client log failed!")}));
    m_search.failPage = false;
    // Both queues are emptied so that the last search is judged alone. An empty result is a
    // notification, not a message box, and no record count is announced for it.
    Notifications();
    KBGUI::Testing::TakeAnnouncements();
    Search();
    EXPECT_EQ(Notifications(), QStringList{QStringLiteral("No matching records!")});
    EXPECT_EQ(KBGUI::Testing::TakeAnnouncements(), QStringList()) << "told as a notification";
}

}  // namespace
