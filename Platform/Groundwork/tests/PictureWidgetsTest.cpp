// The picture button and the MAC edit.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "Groundwork/PixmapButtonEx.h"
#include "Groundwork/QMacEdit.h"

namespace {

// Checks which picture a button shows in each state, how a sprite strip is cut up, and how the MAC
// edit filters and joins its fields. Each state gets a plain colour of its own, so reading one
// pixel tells which picture was chosen.
QPixmap Solid(QColor colour, QSize size = QSize(24, 24)) {
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

QColor Shown(const PixmapButtonEx& button) { return button.CurrentPixmap().toImage().pixelColor(1, 1); }

TEST(PixmapButtonEx, ThePictureFollowsTheLookWithTheHighlightAndTheDisabledLookFirst) {
    PixmapButtonEx button(QStringLiteral("7"));
    button.load(Solid(Qt::red), Solid(Qt::green), Solid(Qt::blue), Solid(Qt::gray), Solid(Qt::yellow));
    EXPECT_EQ(Shown(button), QColor(Qt::red));
    button.setDown(true);
    EXPECT_EQ(Shown(button), QColor(Qt::blue));
    button.setDown(false);
    button.SetHighLight(true);
    EXPECT_TRUE(button.IsHighLight());
    EXPECT_EQ(Shown(button), QColor(Qt::yellow));
    button.setEnabled(false);
    // The highlight is still on, so grey shows that the disabled look goes before it.
    EXPECT_EQ(Shown(button), QColor(Qt::gray));
    button.setEnabled(true);
    // Without a highlighted picture the button shows its normal one.
    button.load(Solid(Qt::red), QPixmap(), QPixmap(), QPixmap(), QPixmap());
    EXPECT_EQ(Shown(button), QColor(Qt::red));
    EXPECT_EQ(button.sizeHint(), QSize(24, 24));
}

TEST(PixmapButtonEx, ASpriteIsCutIntoItsStatesAndTheCaptionDrawnInItsColour) {
    QTemporaryDir dir;
    QPixmap sprite(96, 20);
    {
        QPainter painter(&sprite);
        const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::gray};
        for (int i = 0; i < 4; ++i) painter.fillRect(24 * i, 0, 24, 20, colours[i]);
    }
    const QString path = dir.filePath("sprite.png");
    ASSERT_TRUE(sprite.save(path));
    PixmapButtonEx button;
    EXPECT_FALSE(button.load(dir.filePath("missing.png"), 4));
    // 96 pixels do not divide evenly by 5, so the load is refused; by 4 they give frames 24 wide.
    EXPECT_FALSE(button.load(path, 5));
    ASSERT_TRUE(button.load(path, 4));
    EXPECT_EQ(button.Picture(PixmapButtonEx::Pressed).toImage().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(button.Picture(PixmapButtonEx::Disabled).size(), QSize(24, 20));
    // Four frames fill the first four states and leave none for the highlight.
    EXPECT_TRUE(button.Picture(PixmapButtonEx::HighLight).isNull());

    button.resize(24, 20);
    button.m_clrText = Qt::white;
    button.setText(QStringLiteral("8"));
    const QImage captioned = button.grab().toImage();
    // White is not among the sprite's colours, so a white pixel can come from the caption alone.
    bool white = false;
    for (int x = 0; x < 24 && !white; ++x) {
        for (int y = 0; y < 20 && !white; ++y) white = captioned.pixelColor(x, y) == QColor(Qt::white);
    }
    EXPECT_TRUE(white) << "the caption in its colour";
}

TEST(QMacEdit, TheTextJoinsTheSixFieldsWithColonsEmptyOnesIncluded) {
    QMacEdit edit;
    EXPECT_EQ(edit.text(), ":::::");
    const QList<QLineEdit*> fields = edit.findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 6);
    const char* const typed[6] = {"0a", "1B", "", "3d", "4e", "5f"};
    // The third entry types nothing, which leaves two colons side by side in the joined text.
    for (int i = 0; i < 6; ++i) QTest::keyClicks(fields[i], typed[i]);
    EXPECT_EQ(edit.text(), "0a:1B::3d:4e:5f");
    fields[2]->clear();
    // "g" and "x" are refused, 7 and 9 are taken, and the last 9 finds the field full.
    QTest::keyClicks(fields[2], "g7x99");
    EXPECT_EQ(fields[2]->text(), "79") << "two hexadecimal digits at most";
    edit.clearText();
    EXPECT_EQ(edit.text(), ":::::");
}

}  // namespace
