#pragma once

#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"

namespace wm {

namespace detail {
class AlSource;
struct SourceAccess;
}  // namespace detail

/// One voice. Without an open device (headless, no hardware, after a lost output) it keeps its
/// state and playback time silently, on the unscaled game clock, so that callers behave the same.
/// Sounds are not placed in space: every voice plays at the listener. Main thread only.
class AudioSource final : public Component {
public:
    AudioSource();
    ~AudioSource() override;

    /// Setting a clip stops the voice.
    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    void SetClip(std::shared_ptr<AudioClip> clip);
    bool loop() const { return loop_; }
    void SetLoop(bool loop);
    /// Playback speed factor, kept within [1/64, 4].
    float pitch() const { return pitch_; }
    void SetPitch(float pitch);
    /// Linear gain, kept within [0, 1].
    float volume() const { return volume_; }
    void SetVolume(float volume);
    /// Play the clip when the component is enabled.
    bool playOnAwake = true;

    /// Starts the clip from its beginning; nothing without a clip.
    void Play();
    void Stop();
    bool isPlaying() const;
    /// Seconds into the clip; 0 when not playing.
    float time() const;

    void OnEnable() override;
    void OnDisable() override;
    void VisitFields(FieldVisitor& v) override;

private:
    friend struct detail::SourceAccess;
    /// Seconds played since the start, not wrapped by looping.
    double Elapsed() const;
    bool VirtualPlaying() const;
    void Rebase();
    /// The output is going away: take over its playback position and let go of its voice.
    void DetachOutput();
    /// An output came (back): resume where the silent clock says.
    void AttachOutput();
    bool StartVoice(double offset);

    std::shared_ptr<AudioClip> clip_;
    bool loop_ = false;
    float pitch_ = 1;
    float volume_ = 1;
    bool playing_ = false;
    double startPosition = 0;  // seconds into the clip at `anchor`
    double anchor = 0;         // audio clock at the last start, pitch or loop change
    std::unique_ptr<detail::AlSource> voice;
    bool voiceActive = false;  // the voice holds this clip and is authoritative
};

}  // namespace wm
