/*
 * Reads and changes the stored vibration setting, and lets vibration requests through to the
 * shared vibrator only while it is on.
 */
#include "framework/services/vibration_switch.h"

#include "framework/services/save_record.h"
#include "framework/services/vibrator.h"

namespace Drumo::HyperCasual {

bool SystemService::VibrationSwitch::HasVibrator() const {
    return Drumo::Vibrator::Instance().Enabled;
}

bool SystemService::VibrationSwitch::VibrationEnabled() const {
    const std::optional<SaveData>& record = saveRecord.Get();
    // Without a record, vibration counts as off.
    return record && record->vibrationEnabled;
}

void SystemService::VibrationSwitch::SetEnableVibration(bool enabled) {
    SaveData* record = saveRecord.Live();
    if (!record) {
        wm::Log::Error("SystemService.SetEnableVibration: no save record");
        return;
    }
    record->vibrationEnabled = enabled;
    saveRecord.Save();
}

void SystemService::VibrationSwitch::VibrateWeak() {
    // Checked before the vibrator is reached, so a request made while off does not delay the next
    // one through the minimum interval.
    if (VibrationEnabled()) Drumo::Vibrator::Instance().VibrateWeak();
}

void SystemService::VibrationSwitch::VibrateStrong() {
    if (VibrationEnabled()) Drumo::Vibrator::Instance().VibrateStrong();
}

}  // namespace Drumo::HyperCasual
