// The meta-object interface of the time page, the local alarm page and the
// defence-schedule editors: class names, bases, signals and slots in index order with their
// signatures, access and parameter names, and what qt_metacast answers.
#include <gtest/gtest.h>

#include <QMetaMethod>

#include <functional>
#include <memory>
#include <vector>

#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDeviceTimeSetup.h"
#include "DeviceConfig/Schedule/QDefendTimesDlg.h"
#include "DeviceConfig/QLocalAlarm.h"
#include "DeviceConfig/Schedule/QRecPlanConfig_DefendTime.h"
#include "DeviceConfig/Schedule/QRecPlanControl_DefendTime.h"
#include "DeviceConfig/Schedule/QTimeSectionConfig_DefendTime.h"
#include "DeviceConfig/Schedule/QTimeSectionConfig_DevCfg.h"

namespace {

// Compares a hand-written table of classes with the meta-objects Qt holds for them. Classes()
// builds the table, and the test walks it row by row: first the static meta-object with its base
// and own methods, then a live object made by the row's factory to try qt_metacast. Methods are
// matched by position, so the order within a row is part of the expectation, and moving a signal
// or slot in a class fails the test even when its signature is unchanged. In the names list an
// empty string stands for an unnamed parameter, while an empty list means no parameters.
struct Method {
    QMetaMethod::MethodType kind;
    QMetaMethod::Access access;
    const char* signature;
    QList<QByteArray> names;
};

// Describes one class. The methods are only those the class declares itself, and base is the
// direct parent, so a dialog names KBGUI::KBDialog and not QWidget.
struct ClassRow {
    const QMetaObject* meta;
    const char* name;
    const char* base;
    std::vector<Method> methods;
    // A factory and not a finished object, so that a widget is created only when its row is
    // checked. The caller owns what it returns.
    std::function<QObject*()> make;
};

constexpr auto Signal = QMetaMethod::Signal;
constexpr auto Slot = QMetaMethod::Slot;
constexpr auto Public = QMetaMethod::Public;
constexpr auto Protected = QMetaMethod::Protected;

// Signals stand before slots in each row because Qt numbers them that way. Signatures are in Qt's
// normalized form, where a const reference to QString is written as plain QString. QDefendTimesDlg
// has an empty list, which states that it adds no signal or slot of its own.
std::vector<ClassRow> Classes() {
    return {
        {&Rigwright::CDeviceTimeSetup::staticMetaObject,
         "Rigwright::CDeviceTimeSetup",
         "QWidget",
         {{Signal, Public, "sgnGetInfo(int,Quelt::DevConfigEx_SettingTime*)", {"nResult", ""}},
          {Signal, Public, "sgnSetInfo(int,Quelt::DevConfigEx_Base*)", {"nResult", ""}},
          {Signal, Public, "sgnSetCurDateTime(int,QString)", {"ret", "strDateTime"}},
          {Signal, Public, "sgnEnableParentWgt(bool)", {""}},
          {Slot, Public, "OnBtnCancelClicked()", {}},
          {Slot, Protected, "OnTimeOut()", {}},
          {Slot, Protected, "OnSelchangeCmbDataFormat(int)", {"nIndex"}},
          {Slot, Protected, "OnSelchangeCmbTimeFormat(int)", {"nIndex"}},
          {Slot, Protected, "OnSelchangeCmbMonth(int)", {"nIndex"}},
          {Slot, Protected, "OnBtnClickedRadio()", {}},
          {Slot, Protected, "OnBtnOKClicked()", {}},
          {Slot, Protected, "OnBtnClickedSynpc()", {}},
          {Slot, Protected, "onGetInfo(int,Quelt::DevConfigEx_SettingTime*)", {"nResult", "pConfig"}},
          {Slot, Protected, "onSetInfo(int,Quelt::DevConfigEx_Base*)", {"nResult", "pConfig"}},
          {Slot, Protected, "OnSetCurDateTime(int,QString)", {"ret", "strDateTime"}},
          {Slot, Protected, "OnAnimationFinished()", {}},
          {Slot, Protected, "OnDateChanged(bool)", {""}},
          {Slot, Protected, "OnTimeChanged(bool)", {""}},
          {Slot, Protected, "OnGetDevTimeTimeOut()", {}},
          {Slot, Protected, "OnCurrentTimeZoneIndexChanged(int)", {""}},
          {Slot, Protected, "OnCurrentTimeZoneDescIndexChanged(int)", {""}},
          {Slot, Protected, "OnBtnDateClicked()", {}},
          {Slot, Protected, "OnBtnWeekClicked()", {}}},
         [] { return new Rigwright::CDeviceTimeSetup(); }},
        {&DCM::QLocalAlarm::staticMetaObject,
         "DCM::QLocalAlarm",
         "QWidget",
         {{Signal, Public, "sgnGetInfo(int,int,Quelt::DevConfigEx_Base*)", {"", "", ""}},
          {Signal, Public, "sgnSetInfo(int,int,Quelt::DevConfigEx_Base*)", {"", "", ""}},
          {Signal, Public, "sgnClose()", {}},
          {Signal, Public, "sgnEnableParentWgt(bool)", {""}},
          {Slot, Public, "OnBtnDefenceTimeSectionClicked()", {}},
          {Slot, Public, "OnCbxAlarmNumIndexChanged(int)", {"index"}},
          {Slot, Public, "OnCbxDoorIndexChanged(int)", {"index"}},
          {Slot, Public, "OnBtnclickedRadio()", {}},
          {Slot, Public, "OnReadyToStopWaiting()", {}},
          {Slot, Public, "OnBtnCancelClicked()", {}},
          {Slot, Public, "OnBtnApplyClicked()", {}},
          {Slot, Public, "OnBtnOKClicked()", {}},
          {Slot, Public, "OnGetInfo(int,int,Quelt::DevConfigEx_Base*)", {"cmd", "ret", "pConfig"}},
          {Slot, Public, "OnSetInfo(int,int,Quelt::DevConfigEx_Base*)", {"cmd", "ret", "pConfig"}},
          {Slot, Public, "OnAnimationFinished()", {}}},
         [] { return new DCM::QLocalAlarm(); }},
        {&DCM::QTimeSectionConfig_DefendTime::staticMetaObject,
         "DCM::QTimeSectionConfig_DefendTime",
         "KBGUI::KBDialog",
         {{Signal, Public, "sgnOnOK()", {}},
          {Slot, Public, "OnCheckWeek(bool)", {""}},
          {Slot, Public, "OnDayCheck()", {}},
          {Slot, Public, "OnOK()", {}},
          {Slot, Public, "OnCancel()", {}}},
         [] { return new DCM::QTimeSectionConfig_DefendTime(); }},
        {&DCM::QDefendTimesDlg::staticMetaObject,
         "DCM::QDefendTimesDlg",
         "KBGUI::KBDialog",
         {},
         [] { return new DCM::QDefendTimesDlg(); }},
        {&DCM::QRecPlanConfig_DefendTime::staticMetaObject,
         "DCM::QRecPlanConfig_DefendTime",
         "QWidget",
         {{Slot, Public, "OnCheckDay()", {}},
          {Slot, Public, "OnConfig()", {}},
          {Slot, Public, "OnConfigOK()", {}},
          {Slot, Public, "OnLBtnDown(int,int)", {"nDay", "nSecond"}},
          {Slot, Public, "OnLBtnUp(int,int)", {"nDay", "nSecond"}},
          {Slot, Public, "OnMouseMove(int,int,bool)", {"nDay", "nSecond", "bLBtnDown"}},
          {Slot, Public, "OnMouseLeave(int)", {"nDay"}}},
         [] { return new DCM::QRecPlanConfig_DefendTime(); }},
        {&DCM::QRecPlanControl_DefendTime::staticMetaObject,
         "DCM::QRecPlanControl_DefendTime",
         "QWidget",
         {{Signal, Public, "sgnOnLBtnDown(int,int)", {"nDay", "nSecond"}},
          {Signal, Public, "sgnOnLBtnUp(int,int)", {"nDay", "nSecond"}},
          {Signal, Public, "sgnOnMouseMove(int,int,bool)", {"nDay", "nSecond", "bLBtnDown"}},
          {Signal, Public, "sgnOnMouseLeave(int)", {"nDay"}}},
         [] { return new DCM::QRecPlanControl_DefendTime(); }},
        {&DCM::QTimeSectionConfig_DevCfg::staticMetaObject,
         "DCM::QTimeSectionConfig_DevCfg",
         "KBGUI::KBDialog",
         {{Signal, Public, "sgnOnOK()", {}},
          {Slot, Public, "OnCheckType(bool)", {"bCheck"}},
          {Slot, Public, "OnCheckWeek()", {}},
          {Slot, Public, "OnOK()", {}},
          {Slot, Public, "OnCancel()", {}}},
         [] { return new DCM::QTimeSectionConfig_DevCfg(); }},
    };
}

TEST(EditorMetaObjects, SignalsAndSlotsComeInTheirIndexOrderWithTheirNames) {
    // Declared before the loop, so it is in place when the first widget is made and is destroyed
    // after the last one.
    RigwrightTest::DevCfgAppFolder folder;
    for (const ClassRow& row : Classes()) {
        SCOPED_TRACE(row.name);
        const QMetaObject* meta = row.meta;
        EXPECT_STREQ(meta->className(), row.name);
        // Fatal, because the next line dereferences the base.
        ASSERT_NE(meta->superClass(), nullptr);
        EXPECT_STREQ(meta->superClass()->className(), row.base);
        // Qt's counts include inherited entries, and the offset is the number inherited. Equal
        // values therefore mean that the class adds no property, and likewise no enumerator or
        // class info below.
        EXPECT_EQ(meta->propertyCount(), meta->propertyOffset());
        EXPECT_EQ(meta->enumeratorCount(), meta->enumeratorOffset());
        EXPECT_EQ(meta->classInfoCount(), meta->classInfoOffset());
        EXPECT_EQ(meta->constructorCount(), 0);
        // Fatal, because the loop below uses the row's positions as method indexes. QLocalAlarm,
        // for example, must have 4 signals and 11 slots, which makes 15 methods of its own. A
        // mismatch ends the whole test, so the later classes are not checked in that run.
        ASSERT_EQ(meta->methodCount() - meta->methodOffset(), static_cast<int>(row.methods.size()));
        for (size_t i = 0; i < row.methods.size(); ++i) {
            const Method& expected = row.methods[i];
            // Index 0 of the row is the first method after the inherited ones, so the offset has
            // to be added.
            const QMetaMethod method = meta->method(meta->methodOffset() + static_cast<int>(i));
            SCOPED_TRACE(expected.signature);
            EXPECT_EQ(method.methodSignature(), QByteArray(expected.signature)) << "index " << i;
            EXPECT_EQ(method.methodType(), expected.kind);
            EXPECT_EQ(method.access(), expected.access);
            EXPECT_EQ(method.parameterNames(), expected.names);
            EXPECT_EQ(method.revision(), 0);
            // Qt marks as cloned the shorter variants it generates for default arguments. A
            // default argument added to a signal or slot would also raise the method count above.
            EXPECT_EQ(method.attributes() & QMetaMethod::Cloned, 0);
            for (int p = 0; p < method.parameterCount(); ++p) {
                // Only pointer parameters, such as Quelt::DevConfigEx_Base*, are looked at. Types
                // like int, bool and QString are built into Qt's type system and have known ids.
                if (!method.parameterTypes()[p].endsWith('*')) continue;
                EXPECT_EQ(method.parameterType(p), int(QMetaType::UnknownType))
                    << "no record type is registered";
            }
        }
        std::unique_ptr<QObject> object(row.make());
        // Asked for its own class name, the object must return its own address. For the base names
        // only a non-null answer is required.
        EXPECT_EQ(object->qt_metacast(row.name), object.get());
        EXPECT_NE(object->qt_metacast(row.base), nullptr) << "handed to the base";
        // Holds for the dialogs as well, whose direct base is KBGUI::KBDialog, so the request has
        // to travel further up the chain.
        EXPECT_NE(object->qt_metacast("QWidget"), nullptr);
        EXPECT_EQ(object->qt_metacast("DCM::NoSuchClass"), nullptr);
    }
    // Unlike the invented name above, this one belongs to a real class with the same base,
    // KBGUI::KBDialog. Sharing a base must not make one dialog answer to the name of the other.
    DCM::QDefendTimesDlg dialog;
    EXPECT_EQ(dialog.qt_metacast("DCM::QTimeSectionConfig_DefendTime"), nullptr);
}

}  // namespace
