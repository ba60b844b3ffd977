// The skinned combo box draws its choice as a plain combo box does, however
// long the text (a filter of thousands of channels names them all).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QStringList>

#include "KBGui/KBCustomComboBox.h"

namespace {

QImage Drawn(QComboBox& box, const QString& text) {
    box.resize(180, 26);
    box.clear();
    box.insertItem(0, text);
    QImage image(box.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    box.render(&image);
    return image;
}

}  // namespace

TEST(KBCustomComboBox, DrawsAChoiceAsAComboBoxDoesHoweverLong) {
    QStringList names;
    for (int i = 0; i < 3000; ++i) names << QStringLiteral("North Lobby %1:Camera %2").arg(i).arg(i % 16 + 1);
    const QString cases[] = {QString(), QStringLiteral("Recorder-1:Camera 1"), names.join(QLatin1Char(',')),
                             QString(400, QChar(0x0301)) + names.join(QLatin1Char(','))};
    for (const QString& text : cases) {
        QComboBox plain;
        KBGUI::KBCustomComboBox skinned;
        EXPECT_EQ(Drawn(skinned, text), Drawn(plain, text)) << text.left(40).toStdString();
    }
}
