// The walk tells a control without a focus sign or a name from one with
// them: the pages' tests, which expect no findings, rely on it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "kbqttest/AccessWalk.h"

namespace {

using kbqttest::Access::Fault;

TEST(AccessWalk, FindsTheControlThatShowsNoFocusAndTheOneWithoutAName) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    field->setObjectName(QStringLiteral("field"));
    field->setAccessibleName(QStringLiteral("Name"));
    // Takes the focus and paints nothing for it.
    auto* blank = new QWidget(&window);
    blank->setObjectName(QStringLiteral("blank"));
    blank->setAccessibleName(QStringLiteral("Blank"));
    blank->setFocusPolicy(Qt::StrongFocus);
    blank->setMinimumSize(60, 24);
    auto* nameless = new QPushButton(&window);
    nameless->setObjectName(QStringLiteral("nameless"));
    for (QWidget* widget : {static_cast<QWidget*>(field), blank, static_cast<QWidget*>(nameless)})
        layout->addWidget(widget);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    EXPECT_TRUE(kbqttest::Access::FocusSignShown(field));
    EXPECT_FALSE(kbqttest::Access::FocusSignShown(blank));
    const kbqttest::Access::Report report = kbqttest::Access::Walk().Page(QStringLiteral("form"), &window);
    EXPECT_EQ(report.Of(Fault::NoFocusSign).join(QStringLiteral(", ")).toStdString(), "blank (QWidget)");
    EXPECT_EQ(report.Of(Fault::NoName).join(QStringLiteral(", ")).toStdString(), "nameless (QPushButton)");
}

}  // namespace
