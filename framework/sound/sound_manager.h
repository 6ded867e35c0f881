#pragma once

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "framework/sound/clip_manager.h"

namespace Drumo {

/// Sound effects (SE) and music (BGM) by name. Levels are decibels relative to full scale: a
/// sound's own level, its category level and the master level add up, and anything at or below
/// the silence threshold is not played. Effects share `seChannelCount` channels with a stealing
/// rule; music uses two channels so one piece can fade out while the next fades in or waits.
/// Its owner drives it through `ManualStart` and `ManualUpdate`; main thread only.
class SoundManager final : public wm::Component {
public:
    /// One playback voice on a child object with an audio source.
    class Channel {
    public:
        explicit Channel(wm::AudioSource* source);

        /// The source has been started.
        bool Playing() const { return playing; }
        ClipManager::Clip* Clip() const { return clip; }
        /// Requested level (dB), capped at 0.
        float BaseVolume() const { return baseVolume; }
        /// Last level (dB) applied to the source.
        float Volume() const { return volume; }
        /// Manager clock seconds when a one-shot sound ends; infinity for looping sounds.
        double EstimatedEndTime() const { return estimatedEndTime; }
        bool Busy() const { return playRequested || playing; }
        bool Looping() const;
        /// Empty when the channel holds no clip.
        std::string_view ClipName() const;
        /// Level of the sound itself (dB) before the category and master levels.
        float FadedVolume() const { return fadedVolume; }
        float FadeSpeed() const { return fadeSpeed; }
        bool Paused() const { return paused; }
        bool PlayRequested() const { return playRequested; }
        wm::AudioSource* source() const { return source_.Get(); }

    private:
        friend class SoundManager;
        struct PlayRequest {
            ClipManager::Clip* clip;
            float baseLevel;
            float categoryLevel;
            bool loop;
            float pitch;
            float delay;
            float fadeDuration;
            bool startPaused;
        };
        void RequestPlay(const PlayRequest& r, float silenceDb, double now);
        void Update(float dt, float categoryLevel, float silenceDb);
        void StopImmediately();
        void FadeOut(float duration, float silenceDb);
        void ApplyLevel(float categoryLevel);

        wm::Ref<wm::AudioSource> source_;
        bool playing = false;
        ClipManager::Clip* clip = nullptr;
        float baseVolume = 0;
        float volume = 0;
        double estimatedEndTime = 0;
        bool playRequested = false;
        bool actuallyStarted = false;
        float delay = 0;
        float fadeSpeed = 0;
        float fadedVolume = 0;
        bool paused = false;
    };

    /// What `PlaySe` returns when nothing was played.
    static constexpr int NoChannel = -2147483647;
    /// The overlap that means: start after the current piece has ended.
    static constexpr float OverlapDurationUntilEnd = -std::numeric_limits<float>::infinity();

    // Scene-set fields.
    int seChannelCount = 4;
    float masterVolume = 0;  // dB
    float bgmVolume = 0;     // dB
    float seVolume = 0;      // dB
    /// Resource folder of the clips; the game's are under "Sounds".
    std::string assetRootPath;
    float silenceDb = -80;
    /// Clips kept when not in use.
    int clipCacheSize = 32;

    ~SoundManager() override;

    /// The manager set by `ManualStart`; none once it is destroyed.
    static SoundManager* Instance() { return instance.Get(); }

    /// Clips come from the resource store unless a source is given before `ManualStart`.
    void SetClipSource(std::shared_ptr<ClipSource> source);
    /// Creates the channels (child objects) and the clip cache; sets `Instance`.
    void ManualStart();
    /// Takes finished loads, trims the cache, advances delays, fades and ends; `deltaTime` also
    /// drives the clock that estimates when effects end.
    void ManualUpdate(float deltaTime);

    float MasterVolume() const { return masterVolume; }
    void SetMasterVolume(float decibel) { masterVolume = decibel; }
    float SilenceThresholdDb() const { return silenceDb; }
    void SetSilenceThresholdDb(float decibel) { silenceDb = decibel; }

    /// The SE channel index used, or `NoChannel`. A new name starts loading and plays once
    /// loaded; a name that failed to load still yields a channel, on which nothing changes.
    int PlaySe(std::string_view name, float volume = 0, bool loop = false, bool stopSame = false,
               float pitch = 1, float delay = 0, bool useNativeAudio = false);
    /// The per-channel controls ignore indices outside the channels.
    void SetSePitch(int channelIndex, float pitch);
    /// Sets the channel's own level (dB) at once; a later fade continues from it.
    void SetSeVolume(int channelIndex, float volume);
    /// Fades out; a duration of 0 stops the channel at its next update.
    void StopSe(int channelIndex, float fadeDuration = 0);
    void StopSe(std::string_view name, float fadeDuration = 0);
    void StopAllLoopSe();
    void StopAllSe();

    void PlayBgm(std::string_view name, float volume = 0, bool loop = true,
                 float fadeOutDuration = 0, float fadeInDuration = 0, float overlapDuration = 0,
                 bool ignoreSame = true);
    /// The piece waits, paused, until the current one has ended.
    void ReserveBgm(std::string_view name, float volume = 0, bool loop = true,
                    float fadeInDuration = 0, bool ignoreSame = true);
    void StopBgm(float fadeDuration = 0);
    bool BgmPlaying() const;
    bool BgmLooping() const;
    /// Clip name on the current BGM channel; empty for none.
    std::string_view BgmName() const;

    /// Music stops at once or fades over 0.5 s; effects always stop at once.
    void StopAll(bool immediately);

    void Preload(const std::vector<std::string>& names, bool useNativeAudio = false);
    void Preload(std::string_view name, bool useNativeAudio = false);
    void UnloadUnused();
    bool IsClipLoading(std::string_view name) const;
    bool IsAnyClipLoading(const std::vector<std::string>& names) const;

    static float ToDecibel(float value);
    static float FromDecibel(float decibel);

    const std::vector<Channel>& seChannels() const { return seChannels_; }
    const std::vector<Channel>& bgmChannels() const { return bgmChannels_; }
    int nextBgmChannelIndex() const { return nextBgmChannelIndex_; }
    bool bgmReserved() const { return bgmReserved_; }
    /// None before `ManualStart` and after disposal.
    ClipManager* clipManager() const { return clipManager_.get(); }
    /// Seconds of `ManualUpdate` time so far.
    double clock() const { return clock_; }

    void OnDestroy() override;
    void VisitFields(wm::FieldVisitor& v) override;

private:
    struct BgmChange {
        std::string_view name;
        float volume;
        bool loop;
        float fadeOut;
        float fadeIn;
        float overlap;
        bool ignoreSame;
    };
    void ChangeBgm(BgmChange change);
    Channel& CurrentBgm() { return bgmChannels_[size_t(1 - nextBgmChannelIndex_)]; }
    const Channel& CurrentBgm() const { return bgmChannels_[size_t(1 - nextBgmChannelIndex_)]; }
    Channel* SeChannel(int index);
    Channel MakeChannel(const std::string& objectName);
    void Dispose();

    static inline wm::Ref<SoundManager> instance;

    std::shared_ptr<ClipSource> clipSource;
    std::unique_ptr<ClipManager> clipManager_;
    std::vector<Channel> seChannels_;
    std::vector<Channel> bgmChannels_;
    int nextBgmChannelIndex_ = 0;
    bool bgmReserved_ = false;
    double clock_ = 0;
};

/// Registers the SoundManager component type.
void RegisterSoundTypes();

}  // namespace Drumo
