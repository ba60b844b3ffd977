// The README names only test labels that the build gives tests.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

// A file that can't be opened reads as empty text, the same as an empty file; callers then simply
// find no match in it.
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The labels of every kb_add_test call (the default "unit" included).
QSet<QString> BuildLabels() {
    QSet<QString> labels{"unit"};
    // `[^)]*` keeps the search inside one call, and the capture ends at the first character that
    // is neither a lowercase letter nor a space: `LABELS unit slow TIMEOUT 5)` yields unit and
    // slow.
    const QRegularExpression call(R"(kb_add_test\([^)]*\bLABELS\s+([a-z ]+))");
    QDirIterator it(KB_SOURCE_ROOT, {"CMakeLists.txt", "*.cmake"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Skips every top-level name that begins with build, such as build-debug/; a build folder
        // deeper down is still read.
        if (QDir(KB_SOURCE_ROOT).relativeFilePath(path).startsWith("build")) continue;
        auto matches = call.globalMatch(ReadText(path));
        while (matches.hasNext()) {
            for (const QString& label : matches.next().captured(1).split(' ', Qt::SkipEmptyParts))
                labels.insert(label);
        }
    }
    return labels;
}

TEST(Readme, NamesOnlyTestLabelsThatExist) {
    // Line breaks become single spaces, so the sentence matches however the README wraps it.
    const QString readme = ReadText(QString(KB_SOURCE_ROOT) + "/README.md").simplified();
    const QRegularExpressionMatch sentence =
        QRegularExpression(R"(runs them \(labels ([^)]*)\))").match(readme);
    ASSERT_TRUE(sentence.hasMatch());
    const QSet<QString> known = BuildLabels();
    int named = 0;
    auto labels = QRegularExpression("`([a-z]+)`").globalMatch(sentence.captured(1));
    while (labels.hasNext()) {
        const QString label = labels.next().captured(1);
        ++named;
        EXPECT_TRUE(known.contains(label)) << label.toStdString();
    }
    // Without a minimum, a list whose labels lost their backquotes would pass with nothing
    // checked.
    EXPECT_GE(named, 3);
}

}  // namespace
