#pragma once
// The device group tree of the alarm pages: the group tree of every device
// with its units (doors and locks among them), which also keeps the
// access-control tree extension and the alarm manager it is handed. The
// int of the constructor selects nothing in this system.

#include "KWDXModel/GroupTreeModel.h"
#include "KWDXModel_export.h"

namespace KWDXModel {

class ACSTreeModelExpand;

class KWDXMODEL_EXPORT ACSGroupTreeModel : public GroupTreeModel {
    Q_OBJECT
public:
    ACSGroupTreeModel(KWDXLogic::IDeviceManager* deviceManager, int mode, QObject* parent = nullptr);
    ~ACSGroupTreeModel() override;

    void SetACSTreeModelExpand(ACSTreeModelExpand* expand) { m_pExpand = expand; }
    ACSTreeModelExpand* GetACSTreeModelExpand() const { return m_pExpand; }

private:
    ACSTreeModelExpand* m_pExpand = nullptr;
};

}  // namespace KWDXModel
