// The contract between the settings dialog and each of its pages.
#pragma once

#include <QtPlugin>

// A page is a QWidget first and this interface second; it is destroyed
// through its widget side, so the interface has no virtual destructor.
class ISystemConfigIO {
public:
    // Copies the page's controls into the settings store; false (after the
    // page's own message) stops the dialog's save pass.
    virtual bool Save() = 0;
    // Copies the settings store into the controls.
    virtual void Load() = 0;
    // Puts the controls to the page's defaults; only the page calls it.
    virtual void Reset() = 0;
    // true when a control differs from the settings store.
    virtual bool CheckIfModified() = 0;
    // Validation before any page saves; may show a message, changes nothing.
    virtual bool Check() { return true; }
};
Q_DECLARE_INTERFACE(ISystemConfigIO, "ISystemConfigIO")

// The section button puts the keyboard where its section's job starts: the
// page's first control, unless the page names another in this dynamic
// property (a QWidget* held as a QObject*). It goes to the first control
// when the one named is not on show.
inline constexpr char kSectionJobStart[] = "sectionJobStart";

// For pages whose save has effects beyond the settings store in memory
// (files, running services). Those effects wait until every page has saved
// and the store is on disk, so that a page refusing later leaves nothing
// half done.
class ISystemConfigCommit {
public:
    // Every page saved and the store was persisted.
    virtual void CommitSave() = 0;
    // The pass failed after this page's Save() ran; the store is put back by
    // the dialog, the page drops what it had prepared.
    virtual void AbandonSave() = 0;
};
Q_DECLARE_INTERFACE(ISystemConfigCommit, "ISystemConfigCommit")
