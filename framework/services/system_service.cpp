#include "framework/services/system_service.h"

#include "engine/core/registry.h"
#include "framework/services/ad_service.h"

namespace Drumo::HyperCasual {

void SystemService::SaveData::VisitFields(wm::FieldVisitor& v) {
    v("totalPlayTime", totalPlayTime);
    v("vibrationEnabled", vibrationEnabled);
    v("soundEnabled", soundEnabled);
    v("testGroupAssigned", testGroupAssigned);
    v("reviewRequested", reviewRequested);
    v("testGroupValues", testGroupValues);
    v("urpDpi", urpDpi);
    v("msaa", msaa);
    v("shadowCascadeEnabled", shadowCascadeEnabled);
    v("firstOpenTime", firstOpenTime);
    v("userData", userData);
    v("prevFps", prevFps);
    v("prevUrpDpi", prevUrpDpi);
    v("prevMsaa", prevMsaa);
    v("prevShadowCascadeEnabled", prevShadowCascadeEnabled);
    v("dFpsPerReso", dFpsPerReso);
}

void SystemService::ResolutionSettings::VisitFields(wm::FieldVisitor& v) {
    v("urpAssets", urpAssets);
    v("defaultUrpDpi", defaultUrpDpi);
    v("resolutionPremium", resolutionPremium);
    v("shadowDistanceCasceded", shadowDistanceCasceded);
    v("shadowDistanceNonCasceded", shadowDistanceNonCasceded);
    v("minVmin", minVmin);
    v("shadowCascadeEnabled", shadowCascadeEnabled);
    v("resolutionUpdateTimeThreshold", resolutionUpdateTimeThreshold);
    v("fpsResoRatioUpdate", fpsResoRatioUpdate);
    v("resoScorePower", resoScorePower);
    v("resoScoreMsaaPower", resoScoreMsaaPower);
    v("resoScoreCascadeFactor", resoScoreCascadeFactor);
}

void SystemService::VisitFields(wm::FieldVisitor& v) {
    v("resolutionSettings", resolutionSettings);
}

bool SystemService::HasVibrator() const {
    return Drumo::Vibrator::Instance().Enabled;
}

bool SystemService::VibrationEnabled() const {
    return record && record->vibrationEnabled;
}

void SystemService::SetEnableVibration(bool enabled) {
    if (!record) {
        wm::Log::Error("SystemService.SetEnableVibration: no save record");
        return;
    }
    record->vibrationEnabled = enabled;
    Save();
}

void SystemService::VibrateWeak() {
    if (VibrationEnabled()) Drumo::Vibrator::Instance().VibrateWeak();
}

void SystemService::VibrateStrong() {
    if (VibrationEnabled()) Drumo::Vibrator::Instance().VibrateStrong();
}

void RegisterServiceTypes() {
    wm::TypeRegistry::Instance().RegisterComponent<SystemService>("SystemService");
    RegisterAdServiceType();
}

}  // namespace Drumo::HyperCasual
