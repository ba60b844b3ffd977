/*
 * A group tree model that is GroupTreeModel with false fixed as its last argument.
 */
#include "KWDXModel/ACSGroupTreeModel.h"

namespace KWDXModel {

ACSGroupTreeModel::ACSGroupTreeModel(KWDXLogic::IDeviceManager* deviceManager, int mode, QObject* parent)
    : GroupTreeModel(deviceManager, mode, parent, false) {}

ACSGroupTreeModel::~ACSGroupTreeModel() = default;

}  // namespace KWDXModel
