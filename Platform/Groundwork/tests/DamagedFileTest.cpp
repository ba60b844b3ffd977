// A damaged stored file is kept beside it under the first free numbered
// ".bad" name, never over an earlier copy, and the user is told.
#include <gtest/gtest.h>

#include <QFile>

#include "Groundwork/DamagedFile.h"
#include "Groundwork/StartNotices.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/Testing.h"
#include "kbqttest/TestAppFolder.h"

namespace {

class DamagedFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        KBGUI::Testing::TakeNotifications();
    }
    TestAppFolder m_folder;
};

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList NoticeTexts() {
    QStringList texts;
    for (const KBGUI::Testing::Notification& n : KBGUI::Testing::TakeNotifications()) texts << n.text;
    return texts;
}

struct KeepCase {
    const char* name;
    Groundwork::KeepDamaged how;
    QStringList earlier;  // copies already there
    const char* expected;
};

TEST_F(DamagedFileTest, EachDamagedFileGetsTheNextFreeNumberAndEarlierCopiesStay) {
    const KeepCase cases[] = {
        {"first, moved", Groundwork::KeepDamaged::Move, {}, "store.dat.bad"},
        {"first, copied", Groundwork::KeepDamaged::Copy, {}, "store.dat.bad"},
        {"second", Groundwork::KeepDamaged::Move, {"store.dat.bad"}, "store.dat.1.bad"},
        {"third", Groundwork::KeepDamaged::Copy, {"store.dat.bad", "store.dat.1.bad"}, "store.dat.2.bad"},
        {"a gap is filled", Groundwork::KeepDamaged::Move, {"store.dat.1.bad"}, "store.dat.bad"},
    };
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestAppFolder folder;
        for (const QString& earlier : c.earlier)
            ASSERT_TRUE(WriteBytes(earlier, "earlier " + earlier.toUtf8()));
        ASSERT_TRUE(WriteBytes("store.dat", "damaged"));
        EXPECT_EQ(Groundwork::NextDamagedCopyName("store.dat"), c.expected);

        const QString copy =
            Groundwork::KeepDamagedFile("store.dat", c.how, "it ends early", "Defaults are in use.");
        EXPECT_EQ(copy, c.expected);
        EXPECT_EQ(ReadBytes(copy), "damaged");
        for (const QString& earlier : c.earlier) EXPECT_EQ(ReadBytes(earlier), "earlier " + earlier.toUtf8());
        EXPECT_EQ(QFile::exists("store.dat"), c.how == Groundwork::KeepDamaged::Copy);
        EXPECT_EQ(NoticeTexts(),
                  QStringList{QStringLiteral("store.dat could not be read (it ends early). It is kept "
                                             "as %1. Defaults are in use.")
                                  .arg(c.expected)});
    }
}

// A damaged file found again later in the same start, whose copy is there
// already: its notice, which the user has seen (in the notice bar, or with
// every notice the window showed), is kept for the next start no more, and
// not told again now. Told, it is a notice (it stays until seen), not a
// passing line.
TEST_F(DamagedFileTest, ANoticeSeenAndKeptAgainInTheSameStartIsNotToldAgain) {
    const struct {
        const char* name;
        const char* file;
        void (*seen)(const QString&);
    } routes[] = {
        {"seen in the notice bar", "bar.dat", [](const QString& notice) { Groundwork::NoticeSeen(notice); }},
        {"every notice shown", "shown.dat", [](const QString&) { Groundwork::KeptNoticesShown(); }},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        ASSERT_TRUE(WriteBytes(route.file, "damaged"));
        ASSERT_FALSE(Groundwork::KeepDamagedFile(route.file, Groundwork::KeepDamaged::Copy, "cut", QString())
                         .isEmpty());
        const auto told = KBGUI::Testing::TakeNotifications();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].kind, KBGUI::KBMessageNotify::Notice);
        route.seen(told[0].text);
        EXPECT_FALSE(ReadBytes("UserData/Notices").contains(route.file));
        // The same damage again: the copy there holds these bytes.
        ASSERT_FALSE(Groundwork::KeepDamagedFile(route.file, Groundwork::KeepDamaged::Copy, "cut", QString())
                         .isEmpty());
        EXPECT_EQ(NoticeTexts(), QStringList());
        EXPECT_FALSE(ReadBytes("UserData/Notices").contains(route.file)) << "the next start tells it again";
    }
}

TEST_F(DamagedFileTest, WhenNoCopyCanBeKeptTheUserIsToldSo) {
    // The file is gone by the time it is to be kept.
    EXPECT_TRUE(Groundwork::KeepDamagedFile("missing.dat", Groundwork::KeepDamaged::Move, "cut", QString())
                    .isEmpty());
    EXPECT_EQ(NoticeTexts(),
              QStringList{"missing.dat could not be read (cut), and no copy of it could be kept."});
    EXPECT_FALSE(QFile::exists("missing.dat.bad"));
}

}  // namespace
