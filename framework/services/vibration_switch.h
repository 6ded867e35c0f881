#pragma once
// Vibration as one part of SystemService: the player's switch, kept in the record, in front of
// the process-wide vibrator. Main thread only.

#include "framework/services/system_service.h"

namespace Drumo::HyperCasual {

class SystemService::VibrationSwitch {
public:
    explicit VibrationSwitch(SaveRecord& record) : saveRecord(record) {}
    VibrationSwitch(const VibrationSwitch&) = delete;
    VibrationSwitch& operator=(const VibrationSwitch&) = delete;

    bool HasVibrator() const;
    bool VibrationEnabled() const;
    /// Stored and saved; logged and ignored without a record.
    void SetEnableVibration(bool enabled);
    /// Nothing while the switch is off.
    void VibrateWeak();
    void VibrateStrong();

private:
    SaveRecord& saveRecord;
};

}  // namespace Drumo::HyperCasual
