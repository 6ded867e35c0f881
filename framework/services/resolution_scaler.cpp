/*
 * Trades image quality against frame rate by adjusting a stored dpi, sample count and shadow
 * cascade switch. TryChangeResolution scores one step down, the present setting and one step up,
 * draws one of them at random and passes it to TryApplyResolution, which has ApplyResolution set
 * the render size and pipeline asset and then saves the outcome. The save record also keeps the
 * setting and frame rate of the previous decision, from which the next one learns what resolution
 * costs. ReadScreenFacts has to run first, as ApplyResolution refuses to work without its values.
 */
#include "framework/services/resolution_scaler.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/random.h"
#include "engine/render/screen.h"
#include "framework/services/save_record.h"

namespace Drumo::HyperCasual {
namespace {

const char* TrueFalse(bool b) {
    return b ? "True" : "False";
}

}  // namespace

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

void SystemService::ResolutionScaler::ReadScreenFacts() {
    // The window's pixels, not a render size set earlier: after a resize the render size is of the
    // old shape.
    physicalWidth = wm::Screen::drawableWidth();
    physicalHeight = wm::Screen::drawableHeight();
    physicalDpi = wm::Screen::dpi();
}

void SystemService::ResolutionScaler::FollowWindowShape() {
    if (wm::Screen::drawableWidth() == physicalWidth &&
        wm::Screen::drawableHeight() == physicalHeight)
        return;
    // The facts are refreshed before applying because ApplyResolution computes from them, and
    // because the test above would otherwise see a difference on every call. A change of dpi alone
    // does not get here.
    ReadScreenFacts();
    ApplySavedResolution();
}

void SystemService::ResolutionScaler::ApplySavedResolution() {
    SaveData* record = saveRecord.Live();
    if (!record) {
        wm::Log::Error("SystemService.ApplySavedResolution: no save record");
        return;
    }
    float applied = ApplyResolution(record->urpDpi, record->msaa, record->shadowCascadeEnabled);
    // The dpi in effect can differ from the stored one, capped at the screen's own or raised by
    // minVmin. It is written back so that later steps start from what is really in use.
    if (applied != record->urpDpi) {
        record->urpDpi = applied;
        saveRecord.Save();
    }
}

float SystemService::ResolutionScaler::ApplyResolution(float dpi, int msaa,
                                                       bool shadowCascadeEnabled) {
    // The negated comparison also catches a NaN dpi. The dpi is returned unchanged, so the
    // caller's record keeps its value.
    if (physicalWidth <= 0 || physicalHeight <= 0 || !(physicalDpi > 0)) {
        wm::Log::Error("SystemService.ApplyResolution: the screen facts have not been read");
        return dpi;
    }
    // Float throughout, as the stored values are: the render size is rounded up from these
    // products, and a double would move some of them across a whole pixel.
    float W = float(physicalWidth), H = float(physicalHeight);
    float diagonal = std::sqrt(W * W + H * H);
    // In exact arithmetic the diagonal cancels and leaves dpi / physicalDpi, so 300 on a 400 dpi
    // screen gives 0.75. Shortening the expression could change the float rounding and with it the
    // pixel size.
    float scale = diagonal / physicalDpi * dpi / diagonal;
    float w = scale * W, h = scale * H;
    int minVmin = resolutionSettings.minVmin;
    // Keeps the shorter side at minVmin or more. For 1080 x 2400 at scale 0.5 and a minVmin of
    // 720, the side of 540 is too short, so the scale becomes 720 / 1080 and the size 720 x 1600.
    if (std::min(w, h) < float(minVmin)) {
        scale = float(minVmin) / (w < h ? W : H);
        w = scale * W;
        h = scale * H;
    }
    // Rendering never exceeds the window, even if minVmin asks for more. The shadow map choice
    // below still goes by the uncapped size.
    float f = std::min(scale, 1.0f);
    float longSide = std::max(w, h);

    const auto& assets = resolutionSettings.urpAssets;
    int index = -1, largest = -1;
    // Looks for the smallest shadow map strictly larger than the long side and remembers the
    // largest as a fallback. With maps of 1024, 2048 and 4096, a long side of 1800 picks 2048,
    // while 5000 leaves `index` at -1 and falls back to 4096. Empty entries are skipped.
    for (int i = 0; i < int(assets.size()); ++i) {
        const auto& a = assets[size_t(i)];
        if (!a) continue;
        int res = a->mainLightShadowmapResolution;
        if (float(res) > longSide &&
            (index < 0 || res < assets[size_t(index)]->mainLightShadowmapResolution))
            index = i;
        if (largest < 0 || res > assets[size_t(largest)]->mainLightShadowmapResolution) largest = i;
    }
    // Reached only if the list is empty or holds nothing but empty entries; no setting has been
    // touched yet.
    if (largest < 0) throw NoQualityAssetError(fmt::format("解像度がありえない: {}", longSide));
    std::shared_ptr<wm::RenderPipelineAsset> asset = assets[size_t(index >= 0 ? index : largest)];

    // Any sample count other than 1, 2 or 4 runs as 1. The asset is shared with the settings list
    // and edited in place, so these values stay on it.
    int samples = (msaa == 1 || msaa == 2 || msaa == 4) ? msaa : 1;
    asset->msaaSampleCount = samples;
    asset->shadowCascadeCount = shadowCascadeEnabled ? 2 : 1;
    asset->shadowDistance = shadowDistanceOverride > 0
                                ? shadowDistanceOverride
                                : resolutionSettings.GetShadowDistance(shadowCascadeEnabled);

    int width = RoundUp4(int(std::ceil(f * W)));
    int height = RoundUp4(int(std::ceil(f * H)));
    wm::Log::Info(fmt::format(
        "SetReso: {}x{} physicalDpi={} settingDpi={} {}x{} scale={} shadow={} msaa={} index={} "
        "cascadeS={}",
        width, height, physicalDpi, dpi, W, H, f, asset->mainLightShadowmapResolution, samples,
        index, TrueFalse(shadowCascadeEnabled)));

    wm::Screen::SetResolution(width, height, true);
    // The screen size already carries the reduction; a render scale below 1 would apply a second
    // one.
    asset->renderScale = 1;
    wm::QualitySettings::SetRenderPipeline(asset);
    // The dpi really reached, for the caller to store. At full size `f` is exactly 1 and this
    // equals physicalDpi, which HasHighPerformance relies on.
    return physicalDpi * f;
}

// Takes one step per call, giving up the cascades first, then samples, then dpi. From 4 samples
// with cascades the steps are: no cascades, 2 samples, 1 sample, then dpi divided by 1.1 each
// time.
void SystemService::ResolutionScaler::DownResolution(float& dpi, int& msaa,
                                                     bool& shadowCascadeEnabled) const {
    if (shadowCascadeEnabled)
        shadowCascadeEnabled = false;
    else if (msaa > 1)
        msaa /= 2;
    else
        dpi /= 1.1f;
}

// Climbs in the opposite order: dpi up to the screen's own (380 on a 400 dpi screen becomes 400,
// not 418), then samples up to 4, then cascades if the settings allow them. At the top nothing
// changes, so the result equals the input.
void SystemService::ResolutionScaler::UpResolution(float& dpi, int& msaa,
                                                   bool& shadowCascadeEnabled) const {
    if (dpi < physicalDpi)
        dpi = std::min(dpi * 1.1f, physicalDpi);
    else if (msaa < 4)
        msaa *= 2;
    else if (!shadowCascadeEnabled && resolutionSettings.shadowCascadeEnabled)
        shadowCascadeEnabled = true;
}

// Expresses a whole setting as one dpi-like number; with 1 sample and no cascades it is the dpi
// itself.
float SystemService::ResolutionScaler::CalcScoreDpi(float dpi, int msaa,
                                                    bool shadowCascaded) const {
    return std::pow(float(msaa), resolutionSettings.resoScoreMsaaPower) * dpi *
           (shadowCascaded ? resolutionSettings.resoScoreCascadeFactor : 1.0f);
}

// Multiplies the share of the highest frame rate by the relative sharpness raised to
// resolutionPremium. Full frame rate at the screen's own dpi, with 1 sample and no cascades,
// scores 1.
float SystemService::ResolutionScaler::CalcResoScore(float fps, float dpi, int msaa,
                                                     bool shadowCascaded, float maxFps) const {
    return fps / maxFps *
           std::pow(CalcScoreDpi(dpi, msaa, shadowCascaded) / physicalDpi,
                    resolutionSettings.resolutionPremium);
}

void SystemService::ResolutionScaler::TryChangeResolution(double avgFrameTime, bool downOnly) {
    SaveData* record = saveRecord.Live();
    // Written as a negated comparison so that NaN, the average of a level without frames, is
    // rejected along with 0.
    if (!(avgFrameTime > 0) || !record) return;
    SaveData& s = *record;
    const ResolutionSettings& rs = resolutionSettings;
    float maxFps = float(wm::Screen::currentResolution().refreshRateRatio.value());
    // With no earlier decision on record, the display's refresh rate and the present dpi stand in
    // for it.
    if (s.prevFps <= 0) s.prevFps = maxFps;
    if (s.prevUrpDpi <= 0) s.prevUrpDpi = s.urpDpi;
    float fps = float(1000.0 / avgFrameTime);

    float scoreCur = CalcScoreDpi(s.urpDpi, s.msaa, s.shadowCascadeEnabled);
    float dScore = scoreCur - CalcScoreDpi(s.prevUrpDpi, s.prevMsaa, s.prevShadowCascadeEnabled);
    // Running estimate of the frame rate gained or lost per point of score. It fades on each
    // decision and takes a new sample only when the score has risen, which also rules out a
    // division by zero. If the score went from 300 to 350 and fps from 60 to 50, the sample is -10
    // / 50 = -0.2; at an update ratio of 0.1 it adds -0.02.
    s.dFpsPerReso *= 1 - rs.fpsResoRatioUpdate;
    if (dScore > 0) s.dFpsPerReso += rs.fpsResoRatioUpdate * (fps - s.prevFps) / dScore;

    struct Candidate {
        float dpi;
        int msaa;
        bool cascaded;
    };
    Candidate down{s.urpDpi, s.msaa, s.shadowCascadeEnabled};
    DownResolution(down.dpi, down.msaa, down.cascaded);
    Candidate up{s.urpDpi, s.msaa, s.shadowCascadeEnabled};
    UpResolution(up.dpi, up.msaa, up.cascaded);
    // A stepped candidate passes on its score as its dpi, so its sample-count and cascade
    // factors count twice in its value below.
    float scoreDown = CalcScoreDpi(down.dpi, down.msaa, down.cascaded);
    float scoreUp = CalcScoreDpi(up.dpi, up.msaa, up.cascaded);
    // Extends the estimate in a straight line: at -0.2 per point, a step that lowers the score by
    // 30 predicts 6 fps more.
    float fpsDown = fps + s.dFpsPerReso * (scoreDown - scoreCur);
    float fpsUp = fps + s.dFpsPerReso * (scoreUp - scoreCur);

    // The literal false matches down.cascaded, since a step down either turns the cascades off or
    // finds them off already.
    float D =
        std::pow(CalcResoScore(fpsDown, scoreDown, down.msaa, false, maxFps), rs.resoScorePower);
    float E =
        std::pow(CalcResoScore(fpsUp, scoreUp, up.msaa, up.cascaded, maxFps), rs.resoScorePower);
    float F = std::pow(CalcResoScore(fps, s.urpDpi, s.msaa, s.shadowCascadeEnabled, maxFps),
                       rs.resoScorePower);

    // The three values share one line in the order down, stay, up, and the draw lands in one of
    // them. With D = 1, F = 2 and E = 1 the chances are 25, 50 and 25 percent; under downOnly the
    // part for up counts as staying.
    float r = wm::Random::Range(0.0f, D + F + E);
    Candidate chosen{s.urpDpi, s.msaa, s.shadowCascadeEnabled};
    if (r < D)
        chosen = {scoreDown, down.msaa, down.cascaded};
    else if (r >= D + F && !downOnly)
        chosen = {scoreUp, up.msaa, up.cascaded};

    // Must precede TryApplyResolution, which overwrites the present setting. If the draw was to
    // stay, that call returns before its Save, and these values wait in the live record for a
    // later one.
    s.prevFps = fps;
    s.prevUrpDpi = s.urpDpi;
    s.prevMsaa = s.msaa;
    s.prevShadowCascadeEnabled = s.shadowCascadeEnabled;
    TryApplyResolution(chosen.dpi, chosen.msaa, chosen.cascaded, fps);
}

void SystemService::ResolutionScaler::TryApplyResolution(float newDpi, int newMsaa,
                                                         bool newShadowCascadeEnabled, float fps) {
    SaveData* record = saveRecord.Live();
    if (!record) return;
    SaveData& s = *record;
    if (newDpi == s.urpDpi && newMsaa == s.msaa &&
        newShadowCascadeEnabled == s.shadowCascadeEnabled)
        return;
    float oldDpi = s.urpDpi;
    int oldMsaa = s.msaa;
    bool oldCascade = s.shadowCascadeEnabled;
    // Stores the dpi ApplyResolution reports, not the one requested, so a capped or raised value
    // doesn't build up over further steps.
    s.urpDpi = ApplyResolution(newDpi, newMsaa, newShadowCascadeEnabled);
    wm::Log::Info(
        fmt::format("TryApplyResolution: fps={:.2f} dpi: {} -> {} aa: {} -> {} shadow: "
                    "{} -> {}",
                    fps, oldDpi, s.urpDpi, oldMsaa, newMsaa, TrueFalse(oldCascade),
                    TrueFalse(newShadowCascadeEnabled)));
    s.msaa = newMsaa;
    s.shadowCascadeEnabled = newShadowCascadeEnabled;
    saveRecord.Save();
}

// Acts at once on the pipeline in use, and ApplyResolution honours it for later ones. A value of 0
// or less returns to the distance from the settings.
void SystemService::ResolutionScaler::SetShadowDistanceOverride(float value) {
    shadowDistanceOverride = value;
    ApplyShadowDistance();
}

float SystemService::ResolutionScaler::ScreenDpi() const {
    const std::optional<SaveData>& record = saveRecord.Get();
    return record ? record->urpDpi : 0;
}

int SystemService::ResolutionScaler::MsaaSamples() const {
    const std::optional<SaveData>& record = saveRecord.Get();
    return record ? record->msaa : 0;
}

bool SystemService::ResolutionScaler::ShadowCascaded() const {
    const std::optional<SaveData>& record = saveRecord.Get();
    return record && record->shadowCascadeEnabled;
}

bool SystemService::ResolutionScaler::HasHighPerformance() const {
    const std::optional<SaveData>& record = saveRecord.Get();
    return record && record->urpDpi >= physicalDpi;
}

void SystemService::ResolutionScaler::ApplyShadowDistance() {
    std::shared_ptr<wm::RenderPipelineAsset> asset = wm::QualitySettings::renderPipeline();
    asset->shadowDistance = shadowDistanceOverride > 0
                                ? shadowDistanceOverride
                                : resolutionSettings.GetShadowDistance(ShadowCascaded());
    wm::QualitySettings::SetRenderPipeline(asset);
}

}  // namespace Drumo::HyperCasual
