// The plug-in's theApp filled with the platform's services, as the host's
// resource manager fills it: for the page tests and the benchmark.
#pragma once

#include "WDXMoudleManager.h"
#include "DCM/RecordAccess.h"
#include "Groundwork/ClientLogSearchComponent.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/QueltSdk.h"

namespace QuarryTest {

inline void FillTheApp() {
    Quelt::IQUELTEntity* entity = Quelt::GetQUELTEntity();
    theApp.pQUELT = entity;
    theApp.pXSDKGeneral = entity->GetXSDKGeneral();
    theApp.pXSDKDevConfigEx = entity->GetXSDKDevConfigEx();
    theApp.pDeviceManager = KWDXLogic::GetDeviceManager();
    theApp.pClientLogSearchComponent =
        static_cast<DCM::IClientLogSearchComponent*>(Groundwork::CClientLogSearchComponent::GetInstance());
    theApp.pRecordAccessComponent = DCM::GetRecordAccessComponent();
}

}  // namespace QuarryTest
