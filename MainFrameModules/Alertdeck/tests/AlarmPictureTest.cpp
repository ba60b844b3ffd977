// The event picture: IVS side files as Python's xml.etree writes them (UTF-8
// and UTF-16), the boxes' mapping into the picture page, what a count beyond
// the objects and objects without a box draw, the magnifier and the
// background by skin.
#include <gtest/gtest.h>

#include <QImage>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>

#include "AlarmCenter/QAlarmEventShowView/QAlarmPicture.h"
#include "AlertdeckFixture.h"
#include "KBGui/KBSkin.h"

namespace {

// Opens the members of the picture that the tests read, and feeds it events by hand, so no real
// mouse or window system input is needed.
class PictureProbe : public Alertdeck::QAlarmPicture {
public:
    using QAlarmPicture::LoadIvsObjects;
    int Count() const { return m_nObjectCount; }
    // The index is not checked here; the tests stay within 0 to 15.
    const Alertdeck::IvsObjectInfo& Object(int i) const { return m_objects[i]; }
    QLabel* Magnifier() const { return m_pMagnifier; }
    void Send(QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons) {
        // Enter and Leave go out as plain events; the position and buttons given for them are
        // ignored.
        if (type == QEvent::Enter || type == QEvent::Leave) {
            QEvent event(type);
            QCoreApplication::sendEvent(this, &event);
            return;
        }
        // The button is the left one even for a move, so it is the held buttons in the last
        // argument that tell a drag from a plain move. sendEvent returns after the handler has
        // run, so the event may live on the stack and the result can be checked at once.
        QMouseEvent event(type, pos, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(this, &event);
    }
};

// One object of a side file: its rectangle (left, top, right, bottom), or
// none; its sub-type, or none.
struct Obj {
    // Empty, or exactly four values: the script unpacks four names, and any other length makes it
    // fail and WriteSideFiles return false.
    QList<int> rect;
    QString subType;
};

// One side file: count < 0 leaves the attribute out, withObjects false the
// Objects element.
struct SideFile {
    QString path;
    const char* encoding;
    // Kept apart from the length of the object list, so that a file can claim more or fewer
    // objects than it holds. Zero is written as "0"; only a negative value drops the attribute.
    int count;
    QList<Obj> objects;
    bool withObjects = true;
};

// Writes the side files with Python's xml.etree, in one run.
bool WriteSideFiles(const QList<SideFile>& files) {
    // All the specs travel as one JSON argument, so paths and sub-types need no quoting in the
    // script and the interpreter starts once for the whole list.
    QJsonArray specs;
    for (const SideFile& f : files) {
        QJsonArray list;
        for (const Obj& o : f.objects) {
            QJsonArray rect;
            for (int v : o.rect) rect.append(v);
            list.append(QJsonObject{{"rect", rect}, {"sub", o.subType}});
        }
        specs.append(QJsonObject{{"path", f.path},
                                 {"encoding", f.encoding},
                                 {"count", f.count},
                                 {"objects", list},
                                 {"withObjects", f.withObjects}});
    }
    // An empty list and an empty string are false in Python, which is how an object without a box
    // or without a sub-type loses that element.
    const char* script = R"(
import json, sys
import xml.etree.ElementTree as ET
for spec in json.loads(sys.argv[1]):
    root = ET.Element('IvsRule')
    if spec['withObjects']:
        objects = ET.SubElement(root, 'Objects')
        if spec['count'] >= 0:
            objects.set('count', str(spec['count']))
        for o in spec['objects']:
            obj = ET.SubElement(objects, 'Object')
            if o['sub']:
                ET.SubElement(obj, 'SubType', type=o['sub'])
            if o['rect']:
                left, top, right, bottom = o['rect']
                ET.SubElement(obj, 'Rect', left=str(left), top=str(top), right=str(right), bottom=str(bottom))
    ET.ElementTree(root).write(spec['path'], encoding=spec['encoding'], xml_declaration=True)
)";
    // Debian's interpreter when it is there: a version manager's shim on
    // PATH costs seconds a start.
    const QString python = QFileInfo("/usr/bin/python3").isExecutable() ? "/usr/bin/python3" : "python3";
    QProcess run;
    run.start(python, {"-c", script, QString::fromUtf8(QJsonDocument(specs).toJson(QJsonDocument::Compact))});
    // A failed start or a run over 60 seconds makes waitForFinished return false. The exit code
    // only means something after a normal exit, so that is asked first; a Python exception ends
    // with a non-zero code.
    return run.waitForFinished(60000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

// The colour has no red in it, so the red box lines stand out from it clearly.
QImage Green(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0, 128, 0));
    return image;
}

class AlarmPictureTest : public AlertdeckTest::PageTest {};

TEST_F(AlarmPictureTest, SideFilesInUtf8AndUtf16GiveTheirObjects) {
    ASSERT_TRUE(Green(704, 576).save("p.jpg"));
    const QString human = QString::fromUtf8("\xe4\xba\xba");  // three bytes in UTF-8
    const QList<Obj> objects = {{{10, 20, 30, 40}, human}, {{100, 200, 300, 400}, "car"}};
    ASSERT_TRUE(WriteSideFiles({{"UTF-8.xml", "UTF-8", 2, objects}, {"UTF-16.xml", "UTF-16", 2, objects}}));
    QFile utf16("UTF-16.xml");
    ASSERT_TRUE(utf16.open(QIODevice::ReadOnly));
    // Python writes UTF-16 in the byte order of the machine, so either mark is right.
    const QByteArray bom = utf16.read(2);
    EXPECT_TRUE(bom == QByteArray("\xff\xfe") || bom == QByteArray("\xfe\xff")) << "written as UTF-16";
    for (const char* encoding : {"UTF-8", "UTF-16"}) {
        PictureProbe picture;
        picture.SetPicture("p.jpg", std::string(encoding) + ".xml");
        ASSERT_EQ(picture.LoadIvsObjects(), 2) << encoding;
        // The sub-type is held as UTF-8 bytes whichever encoding the file had, so both files must
        // give the same text.
        EXPECT_EQ(QString::fromUtf8(picture.Object(0).subType), human);
        // Built from two corners because the file gives right and bottom, not a size: QRect(10,
        // 20, 30, 40) would be 30 wide and end at 39.
        EXPECT_EQ(picture.Object(0).boxRect, QRect(QPoint(10, 20), QPoint(30, 40)));
        EXPECT_EQ(QString::fromUtf8(picture.Object(1).subType), "car");
    }
}

TEST_F(AlarmPictureTest, OnlyTheObjectsTheFileHoldsAreDrawnAndAtMost16) {
    QList<Obj> twenty;
    // Each box is valid and differs from the others, so a null box later on can only be a slot
    // that was not filled.
    for (int i = 0; i < 20; ++i) twenty << Obj{{i, i, 100 + i, 100 + i}, "human"};
    struct Row {
        int count;
        int elements;
        int drawn;
    };
    // The expected number is the smallest of the count, the elements and 16: a count of 5 over 3
    // elements gives 3. A missing count gives 0 even though 5 elements follow.
    const Row rows[] = {{20, 20, 16}, {3, 5, 3}, {5, 3, 3}, {0, 5, 0}, {-1, 5, 0}};
    QList<SideFile> files;
    for (const Row& r : rows)
        files << SideFile{QString("c%1-%2.xml").arg(r.count).arg(r.elements), "UTF-8", r.count,
                          twenty.mid(0, r.elements)};
    files << SideFile{"none.xml", "UTF-8", 3, {}, false};
    ASSERT_TRUE(WriteSideFiles(files));
    {
        PictureProbe picture;
        // The side file is read though the picture itself does not exist.
        picture.SetPicture("missing.jpg", "none.xml");
        EXPECT_EQ(picture.LoadIvsObjects(), 0) << "no Objects element";
    }
    for (const Row& r : rows) {
        PictureProbe picture;
        picture.SetPicture("missing.jpg", QString("c%1-%2.xml").arg(r.count).arg(r.elements).toStdString());
        EXPECT_EQ(picture.LoadIvsObjects(), r.drawn) << r.count << " " << r.elements;
        // The slots past the drawn ones must stay null. With 16 drawn the loop has no turn.
        for (int i = r.drawn; i < 16; ++i) EXPECT_TRUE(picture.Object(i).boxRect.isNull()) << i;
    }
}

TEST_F(AlarmPictureTest, NothingOfAnEarlierFileIsDrawnAgain) {
    // The second file: one object without a sub-type, one without a box.
    ASSERT_TRUE(
        WriteSideFiles({{"a.xml", "UTF-8", 2, {{{0, 0, 4096, 4096}, "human"}, {{0, 0, 100, 100}, "car"}}},
                        {"b.xml", "UTF-16", 2, {{{10, 10, 20, 20}, ""}, {{}, "car"}}}}));
    // The temporary closes at the end of the statement and leaves an empty file behind.
    ASSERT_TRUE(QFile("x.xml").open(QIODevice::WriteOnly));
    QFile bad("bad.xml");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The text breaks off inside the Rect tag, after the count and a left edge have been given;
    // none of that may survive as an object.
    bad.write("<IvsRule><Objects count=\"1\"><Object><Rect left=\"1\"");
    bad.close();
    // One picture takes all the files in turn, since what is tested is the state left over from
    // the file before.
    PictureProbe picture;
    picture.SetPicture("missing.jpg", "a.xml");
    EXPECT_EQ(picture.LoadIvsObjects(), 2);
    picture.SetPicture("missing.jpg", "b.xml");
    EXPECT_EQ(picture.LoadIvsObjects(), 2);
    EXPECT_STREQ(picture.Object(0).subType, "");
    EXPECT_TRUE(picture.Object(1).boxRect.isNull()) << "no box: none is drawn for it";
    // An empty file, a broken one and one this test does not write. The first follows b.xml, which
    // had filled slot 0, so a load that fails must clear it too.
    for (const char* file : {"x.xml", "bad.xml", "none.xml"}) {
        picture.SetPicture("missing.jpg", file);
        EXPECT_EQ(picture.LoadIvsObjects(), 0) << file;
        EXPECT_TRUE(picture.Object(0).boxRect.isNull()) << file;
    }
    // An empty picture path keeps the side file of the picture before.
    picture.SetPicture("missing.jpg", "a.xml");
    picture.SetPicture("", "b.xml");
    EXPECT_EQ(picture.LoadIvsObjects(), 2);
    // This is the first box of a.xml; b.xml would have given (10, 10) to (20, 20).
    EXPECT_EQ(picture.Object(0).boxRect, QRect(QPoint(0, 0), QPoint(4096, 4096)));
}

TEST_F(AlarmPictureTest, BoxesAreMappedIntoThe540By362PageWhateverTheWidgetsSize) {
    ASSERT_TRUE(Green(352, 288).save("p.png"));
    ASSERT_TRUE(WriteSideFiles(
        {{"p.xml",
          "UTF-8",
          3,
          {{{0, 0, 8192, 8192}, "a"}, {{4096, 4096, 6144, 6144}, "b"}, {{6000, 6000, 5000, 7000}, "c"}}}}));
    PictureProbe picture;
    // Larger than the page on purpose: scaled by the widget, 4096 of 8192 would land at 350 and
    // 250 instead of 270 and 181.
    picture.resize(700, 500);
    picture.SetPicture("p.png", "p.xml");
    EXPECT_EQ(picture.TransformRect(QRect(QPoint(0, 0), QPoint(8192, 8192))),
              QRect(QPoint(0, 0), QPoint(540, 362)));
    // 6144 * 540 / 8192 is 405, and 6144 * 362 / 8192 is 271.5, which is rounded up to 272.
    EXPECT_EQ(picture.TransformRect(QRect(QPoint(4096, 4096), QPoint(6144, 6144))),
              QRect(QPoint(270, 181), QPoint(405, 272)));
    // LoadIvsObjects is not called here: setting the picture and painting it must bring in the
    // boxes by themselves.
    const QImage shot = picture.grab().toImage();
    const QColor red(255, 0, 0);
    // The whole-picture box: (0, 0) to (541, 363), one pixel beyond the mapped edges.
    EXPECT_EQ(shot.pixelColor(541, 200), red);
    EXPECT_EQ(shot.pixelColor(300, 363), red);
    EXPECT_NE(shot.pixelColor(600, 200), red);
    // The second box's left edge at 270, from 181 to 273.
    EXPECT_EQ(shot.pixelColor(270, 230), red);
    EXPECT_NE(shot.pixelColor(270, 300), red);
    // A box whose right edge lies left of its left one is not drawn.
    EXPECT_NE(shot.pixelColor(360, 265), red);
    // The third box would map to x 396 and 330, y 265 to 309; this point lies on its left edge and
    // the one before on its top edge.
    EXPECT_NE(shot.pixelColor(396, 290), red);
    // The picture is stretched over the whole widget.
    EXPECT_EQ(shot.pixelColor(650, 450), QColor(0, 128, 0));
}

TEST_F(AlarmPictureTest, TheMagnifierShowsTheSquareAroundThePressedPointThreeTimes) {
    // Neighbouring pixels differ in red or green, so a cut that is off by one pixel shows. PNG
    // keeps the values exact.
    QImage source(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) source.setPixelColor(x, y, QColor(x % 256, y % 256, 90));
    ASSERT_TRUE(source.save("grad.png"));
    PictureProbe picture;
    picture.resize(400, 300);
    picture.SetPicture("grad.png", "");
    picture.Send(QEvent::MouseMove, QPoint(5, 5), Qt::NoButton);
    EXPECT_FALSE(picture.Magnifier()->isVisible()) << "nothing without a pressed button";
    // A child widget counts as visible only when its parent is shown.
    picture.show();
    picture.Send(QEvent::Enter, QPoint(), Qt::NoButton);
    picture.Send(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    picture.Send(QEvent::MouseMove, QPoint(5, 5), Qt::LeftButton);
    QLabel* magnifier = picture.Magnifier();
    EXPECT_TRUE(magnifier->isVisible());
    // The magnifier stands 15 pixels right of and below the pointer: 5 + 15 = 20.
    EXPECT_EQ(magnifier->pos(), QPoint(20, 20));
    EXPECT_EQ(magnifier->size(), QSize(120, 120));
    const QPixmap whole = QPixmap("grad.png").scaled(399, 299, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // A 40 pixel square around (5, 5) would start at -15, so it is moved to start at 0. Both
    // scalings are the fast kind, as smoothing would blend the pixel values.
    const QImage expected =
        whole.copy(0, 0, 40, 40).scaled(120, 120, Qt::IgnoreAspectRatio, Qt::FastTransformation).toImage();
    // Images of different formats never compare equal, so both sides are brought to one format
    // first.
    EXPECT_EQ(magnifier->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32),
              expected.convertToFormat(QImage::Format_RGB32));
    // Near the right and bottom edges it jumps to the other side.
    picture.Send(QEvent::MouseMove, QPoint(350, 250), Qt::LeftButton);
    // At 350 the magnifier would reach 350 + 15 + 120 = 485, past the width of 400, so it goes to
    // 350 - 15 - 120 = 215. Likewise 250 - 135 = 115.
    EXPECT_EQ(magnifier->pos(), QPoint(215, 115));
    picture.Send(QEvent::MouseButtonRelease, QPoint(350, 250), Qt::NoButton);
    EXPECT_FALSE(magnifier->isVisible());
    picture.Send(QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton);
    picture.Send(QEvent::Leave, QPoint(), Qt::NoButton);
    // The button is still held, but the Leave before this move must keep the magnifier away.
    picture.Send(QEvent::MouseMove, QPoint(50, 50), Qt::LeftButton);
    EXPECT_FALSE(magnifier->isVisible()) << "outside the widget";
}

TEST_F(AlarmPictureTest, TheBackgroundFollowsTheSkin) {
    for (const auto& skin : {qMakePair(QString("White"), QColor(246, 246, 246)),
                             qMakePair(QString("whitesmoke"), QColor(246, 246, 246)),
                             qMakePair(QString("DustyBlue"), QColor(25, 28, 32))}) {
        KBGUI::SetSkinVersion(skin.first);
        PictureProbe picture;
        picture.resize(200, 100);
        // With no picture to cover it, the pixel in the middle shows the background.
        picture.SetPicture("missing.jpg", "");
        EXPECT_EQ(picture.grab().toImage().pixelColor(100, 50), skin.second) << skin.first.toStdString();
    }
    // The skin is not held by the picture and outlasts it, so the test ends on a fixed one
    // whatever the last row is.
    KBGUI::SetSkinVersion("DustyBlue");
}

}  // namespace
