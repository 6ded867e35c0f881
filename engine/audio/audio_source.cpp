/*
 * Plays one clip with two alternative timekeepers. While voiceActive is set, the OpenAL source
 * decides whether and where the clip plays; otherwise startPosition, anchor and pitch_ give the
 * position from the audio clock. Play starts the silent clock first and then tries StartVoice, so
 * a voice that gets no buffer or source simply stays on the clock. DetachOutput copies the
 * source's position into the clock when the output goes, and AttachOutput starts a source from the
 * clock when one comes.
 */
#include "engine/audio/audio_source.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_internal.h"
#include "engine/core/fields.h"

namespace wm {

namespace {
constexpr float kMinPitch = 1.0f / 64;
constexpr float kMaxPitch = 4;
}  // namespace

AudioSource::AudioSource() {
    detail::RegisterSource(this);
}

AudioSource::~AudioSource() {
    detail::UnregisterSource(this);
    // The source goes before clip_ is released, so it no longer holds the buffer if this was the
    // clip's last reference.
    voice.reset();
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    Stop();
    // Let go of the old clip's buffer even when the voice was not in use, so it can be deleted.
    if (voice) {
        alSourceStop(voice->id());
        alSourcei(voice->id(), AL_BUFFER, 0);
    }
    voiceActive = false;
    clip_ = std::move(clip);
}

void AudioSource::SetLoop(bool loop) {
    if (loop == loop_) return;
    // Runs before loop_ changes, so the position wraps under the old setting: 5 s into a looping 2
    // s clip becomes 1 s, which leaves 1 s to play once looping is off.
    Rebase();
    loop_ = loop;
    if (voiceActive) alSourcei(voice->id(), AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void AudioSource::SetPitch(float pitch) {
    // Clamping would let NaN through, so non-finite values are caught first and mean normal speed.
    pitch = std::isfinite(pitch) ? std::clamp(pitch, kMinPitch, kMaxPitch) : 1.0f;
    if (pitch == pitch_) return;
    Rebase();
    pitch_ = pitch;
    if (voiceActive) alSourcef(voice->id(), AL_PITCH, pitch);
}

void AudioSource::SetVolume(float volume) {
    volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    if (voiceActive) alSourcef(voice->id(), AL_GAIN, volume_);
}

void AudioSource::Play() {
    if (!clip_) return;
    playing_ = true;
    startPosition = 0;
    anchor = detail::AudioClock();
    if (detail::OutputActive()) StartVoice(0);
}

void AudioSource::Stop() {
    playing_ = false;
    startPosition = 0;
    // voiceActive stays set, so isPlaying goes on asking the source, which now reports that it has
    // stopped.
    if (voiceActive) alSourceStop(voice->id());
}

double AudioSource::Elapsed() const {
    // With startPosition 1, anchor 10 and pitch 0.5, a clock of 14 gives 1 + 4 * 0.5 = 3 s.
    return startPosition + (detail::AudioClock() - anchor) * double(pitch_);
}

bool AudioSource::VirtualPlaying() const {
    return playing_ && clip_ && (loop_ || Elapsed() < clip_->length());
}

bool AudioSource::isPlaying() const {
    if (voiceActive) {
        ALint state = AL_STOPPED;
        alGetSourcei(voice->id(), AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }
    return VirtualPlaying();
}

float AudioSource::time() const {
    if (voiceActive) {
        if (!isPlaying()) return 0;
        ALfloat offset = 0;
        alGetSourcef(voice->id(), AL_SEC_OFFSET, &offset);
        return offset;
    }
    if (!VirtualPlaying()) return 0;
    const double elapsed = Elapsed();
    const double length = clip_->length();
    return float(loop_ && length > 0 ? std::fmod(elapsed, length) : elapsed);
}

// Pitch and loop changes restart the silent clock from the current position, so the position
// stays continuous.
void AudioSource::Rebase() {
    if (!playing_) return;
    double position = Elapsed();
    if (loop_ && clip_ && clip_->length() > 0) position = std::fmod(position, clip_->length());
    startPosition = position;
    anchor = detail::AudioClock();
}

bool AudioSource::StartVoice(double offset) {
    // Without a buffer or an output voice this one keeps time silently.
    const std::uint32_t buffer = detail::BufferFor(*clip_);
    if (buffer != 0 && !voice) {
        voice = std::make_unique<detail::AlSource>();
        if (voice->id() == 0) voice.reset();  // the output has no voice left
    }
    if (buffer == 0 || !voice) {
        if (voice) {
            alSourceStop(voice->id());
            alSourcei(voice->id(), AL_BUFFER, 0);
        }
        voiceActive = false;
        return false;
    }
    const ALuint id = voice->id();
    // OpenAL refuses to change the buffer of a playing source, so a restart has to stop it first.
    alSourceStop(id);
    alSourcei(id, AL_BUFFER, ALint(buffer));
    alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(id, AL_POSITION, 0, 0, 0);
    alSourcei(id, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
    alSourcef(id, AL_PITCH, pitch_);
    alSourcef(id, AL_GAIN, volume_);
    // Set before playing, so the sound begins at the offset instead of jumping to it.
    if (offset > 0) alSourcef(id, AL_SEC_OFFSET, float(offset));
    alSourcePlay(id);
    voiceActive = true;
    return true;
}

void AudioSource::DetachOutput() {
    if (voiceActive) {
        // Both values are read before any member changes, because they come from the source only
        // while voiceActive is set.
        const bool wasPlaying = isPlaying();
        const float position = time();
        playing_ = wasPlaying;
        startPosition = wasPlaying ? position : 0;
        anchor = detail::AudioClock();
    }
    voice.reset();
    voiceActive = false;
}

void AudioSource::AttachOutput() {
    if (!VirtualPlaying()) return;
    double position = Elapsed();
    // Elapsed counts on through the loops, but the source needs an offset inside the clip: 7 s of
    // a 3 s loop resumes at 1 s.
    if (loop_ && clip_->length() > 0) position = std::fmod(position, clip_->length());
    StartVoice(position);
}

void detail::SourceAccess::DetachOutput(AudioSource& source) {
    source.DetachOutput();
}
void detail::SourceAccess::AttachOutput(AudioSource& source) {
    source.AttachOutput();
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip_) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::VisitFields(FieldVisitor& v) {
    v("clip", clip_);
    v("loop", loop_);
    v("pitch", pitch_);
    v("volume", volume_);
    v("playOnAwake", playOnAwake);
}

}  // namespace wm
