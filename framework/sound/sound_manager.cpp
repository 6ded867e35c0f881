/*
 * Plays effects and music by name on a fixed set of channels. A play call picks a channel, gets
 * the clip from the cache and leaves a request on the channel; Update starts the source once the
 * delay is over and the clip is loaded, then runs fades and detects the end. ManualStart must come
 * first, as play calls do nothing without the clip cache. A channel counts as a holder of its
 * clip, which keeps the cache from dropping it, so channels have to stop before the cache goes.
 */
#include "framework/sound/sound_manager.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace Drumo {

namespace {
constexpr double kForever = std::numeric_limits<double>::infinity();
}  // namespace

// ---- Channel -------------------------------------------------------------------------------

SoundManager::Channel::Channel(wm::AudioSource* source) : source_(source) {}

bool SoundManager::Channel::Looping() const {
    wm::AudioSource* s = source();
    return s && s->loop();
}

std::string_view SoundManager::Channel::ClipName() const {
    return clip ? std::string_view(clip->Name()) : std::string_view();
}

void SoundManager::Channel::RequestPlay(const PlayRequest& r, float silenceDb, double now) {
    // A failed clip is refused before anything is touched, so whatever the channel was playing
    // goes on.
    if (r.clip->Failed()) return;
    StopImmediately();
    baseVolume = volume = std::min(r.baseLevel, 0.0f);
    if (wm::AudioSource* s = source()) {
        s->SetLoop(r.loop);
        s->SetPitch(r.pitch);
    }
    clip = r.clip;
    ++clip->referenceCount;
    playRequested = true;
    if (r.fadeDuration == 0) {
        fadeSpeed = 0;
        fadedVolume = r.baseLevel;
    } else {
        // Speed is in dB per second: from -80 to a level of 0 in 2 s gives 40, so after 0.5 s the
        // sound is at -60.
        fadeSpeed = (r.baseLevel - silenceDb) / r.fadeDuration;
        fadedVolume = silenceDb;
    }
    if (wm::AudioSource* s = source()) s->SetVolume(FromDecibel(fadedVolume + r.categoryLevel));
    delay = r.delay;
    paused = r.startPaused;
    // An update of no time starts a loaded clip without delay right away. It can also end in
    // StopImmediately, which clears `clip`, hence the null check below.
    Update(0, r.categoryLevel, silenceDb);
    // A clip still loading has length 0, so its channel counts as ending now when PlaySe looks for
    // one to take over.
    estimatedEndTime = r.loop ? kForever : now + double(clip ? clip->Length() : 0.0f);
}

void SoundManager::Channel::Update(float dt, float categoryLevel, float silenceDb) {
    if (paused) return;
    bool startedNow = false;
    if (playRequested) {
        // The delay runs down while the clip loads, so the two waits overlap instead of adding up.
        // The update that uses up the delay still returns, and the sound starts in the next one. A
        // delay of zero or less does not wait at all.
        const bool waiting = delay > 0;
        delay -= dt;
        if (waiting || clip->Loading()) return;
        playRequested = false;
        wm::AudioSource* s = source();
        if (clip->Sound() && s) {
            s->SetClip(clip->Sound());
            s->Play();
            playing = true;
            startedNow = true;
        }
    }
    if (!playing) return;
    if (fadeSpeed != 0) {
        // An infinite speed (a fade of no duration) lands on its end even in an update of no time.
        const float step = std::isinf(fadeSpeed) ? fadeSpeed : fadeSpeed * dt;
        float next = fadedVolume + step;
        if (fadeSpeed > 0) {
            // A fade-in ends at the requested level, not above it.
            const float target = std::max(baseVolume, fadedVolume);
            if (next >= target) {
                next = target;
                fadeSpeed = 0;
            }
        }
        fadedVolume = std::clamp(next, silenceDb, 0.0f);
        if (fadeSpeed < 0 && fadedVolume <= silenceDb) {
            StopImmediately();
            return;
        }
    }
    wm::AudioSource* s = source();
    // A source that does not yet report playing in the update that started it gets until the next
    // one. After that, silence means the sound has ended, and the channel and its clip are
    // released.
    if (s && s->isPlaying()) {
        ApplyLevel(categoryLevel);
        if (s->time() != 0) actuallyStarted = true;
    } else if (actuallyStarted || !startedNow) {
        // Also a sound that ended between two updates before its time was ever seen.
        StopImmediately();
    }
}

// Adds the levels in decibels and converts the sum: a sound at -6 in a category at -4 gives -10, a
// factor of about 0.32. Since the category level is passed in at each update, changes to the
// master or category volume reach sounds already playing.
void SoundManager::Channel::ApplyLevel(float categoryLevel) {
    const float level = fadedVolume + categoryLevel;
    if (level == volume) return;
    volume = level;
    if (wm::AudioSource* s = source()) s->SetVolume(FromDecibel(level));
}

// Can be called on an idle channel: clearing `clip` after giving up the reference keeps the count
// from dropping twice. The fade and pause settings stay as they are until RequestPlay sets them
// again.
void SoundManager::Channel::StopImmediately() {
    if (wm::AudioSource* s = source()) {
        s->Stop();
        s->SetClip(nullptr);  // so that an unloaded clip's samples can go
    }
    if (clip) --clip->referenceCount;
    clip = nullptr;
    playRequested = false;
    actuallyStarted = false;
    playing = false;
}

// The speed comes from the requested level, not the current one, so a sound that is already
// quieter falls silent sooner: with a base of 0, a threshold of -80 and 2 s it is -40 dB per
// second, and a sound now at -40 needs 1 s. On a channel still waiting for its clip or delay, the
// fade begins only once the sound has started.
void SoundManager::Channel::FadeOut(float duration, float silenceDb) {
    fadeSpeed = duration == 0 ? -std::numeric_limits<float>::infinity()
                              : (silenceDb - baseVolume) / duration;
}

// ---- SoundManager --------------------------------------------------------------------------

SoundManager::~SoundManager() {
    Dispose();
}

void SoundManager::SetClipSource(std::shared_ptr<ClipSource> source) {
    assert(!clipManager_ && "set the clip source before ManualStart");
    clipSource = std::move(source);
}

SoundManager::Channel SoundManager::MakeChannel(const std::string& objectName) {
    wm::GameObject* child = scene().CreateGameObject(objectName, &transform());
    auto* source = child->AddComponent<wm::AudioSource>();
    source->playOnAwake = false;
    return Channel(source);
}

void SoundManager::ManualStart() {
    assert(!clipManager_ && "ManualStart runs once");
    bgmChannels_.clear();
    for (int i = 0; i < 2; ++i)
        bgmChannels_.push_back(MakeChannel("BgmChannel" + std::to_string(i)));
    seChannels_.clear();
    // A count of zero or less leaves no effect channels, and PlaySe then returns `NoChannel`.
    for (int i = 0; i < std::max(0, seChannelCount); ++i)
        seChannels_.push_back(MakeChannel("SeChannel" + std::to_string(i)));
    clipManager_ = std::make_unique<ClipManager>(
        assetRootPath, clipCacheSize, clipSource ? clipSource : ClipSource::FromResources());
    instance = this;
}

void SoundManager::ManualUpdate(float deltaTime) {
    if (!clipManager_) return;
    clock_ += deltaTime;
    // Loads are taken before the channels update, so a clip that finishes loading in this frame
    // can start in it.
    clipManager_->ManualUpdate();
    for (Channel& c : seChannels_) c.Update(deltaTime, masterVolume + seVolume, silenceDb);
    for (Channel& c : bgmChannels_) c.Update(deltaTime, masterVolume + bgmVolume, silenceDb);
    // While a piece is reserved the indices have already been swapped: the next channel holds the
    // old piece and the current one holds the waiting piece. Once the old piece is done, the
    // waiting one is released and starts at the next update at the earliest.
    if (bgmReserved_ && !bgmChannels_[size_t(nextBgmChannelIndex_)].Busy()) {
        CurrentBgm().paused = false;
        bgmReserved_ = false;
    }
}

// Picks a channel in this order: the first one playing the same name if `stopSame` is set, then
// the first free one, then the one-shot sound expected to end soonest. The clip is loaded only
// after a channel is found, so a refused call does not touch the cache.
int SoundManager::PlaySe(std::string_view name, float volume, bool loop, bool stopSame, float pitch,
                         float delay, bool useNativeAudio) {
    if (!clipManager_ || masterVolume + seVolume + volume <= silenceDb) return NoChannel;
    int freeIndex = -1;
    int soonestIndex = -1;
    int sameIndex = -1;
    double soonest = kForever;
    for (int i = 0; i < int(seChannels_.size()); ++i) {
        Channel& c = seChannels_[size_t(i)];
        if (!c.Busy()) {
            if (freeIndex < 0) freeIndex = i;
            continue;
        }
        if (stopSame && c.ClipName() == name) {
            c.StopImmediately();
            sameIndex = i;
            break;
        }
        // Looping sounds end at infinity, which is never less than `soonest`, so they are not
        // taken over. With ends at 12.0, 10.5 and infinity the second channel is chosen; if every
        // channel loops, none is.
        if (c.EstimatedEndTime() < soonest) {
            soonest = c.EstimatedEndTime();
            soonestIndex = i;
        }
    }
    const int index = sameIndex >= 0 ? sameIndex : freeIndex >= 0 ? freeIndex : soonestIndex;
    if (index < 0) return NoChannel;
    ClipManager::Clip* clip = clipManager_->Load(name, useNativeAudio);
    seChannels_[size_t(index)].RequestPlay(
        {clip, volume, seVolume + masterVolume, loop, pitch, delay, 0, false}, silenceDb, clock_);
    return index;
}

SoundManager::Channel* SoundManager::SeChannel(int index) {
    return index >= 0 && index < int(seChannels_.size()) ? &seChannels_[size_t(index)] : nullptr;
}

void SoundManager::SetSePitch(int channelIndex, float pitch) {
    if (Channel* c = SeChannel(channelIndex))
        if (wm::AudioSource* s = c->source()) s->SetPitch(pitch);
}

void SoundManager::SetSeVolume(int channelIndex, float volume) {
    // The source gets the new level at the channel's next update while it plays. `baseVolume` is
    // unchanged, so the speed of a later fade-out still follows the level first requested.
    if (Channel* c = SeChannel(channelIndex)) c->fadedVolume = volume;
}

void SoundManager::StopSe(int channelIndex, float fadeDuration) {
    if (Channel* c = SeChannel(channelIndex)) c->FadeOut(fadeDuration, silenceDb);
}

void SoundManager::StopSe(std::string_view name, float fadeDuration) {
    // The check for a clip keeps an empty name from matching channels that hold none.
    for (Channel& c : seChannels_)
        if (c.clip && c.ClipName() == name) c.FadeOut(fadeDuration, silenceDb);
}

void SoundManager::StopAllLoopSe() {
    for (Channel& c : seChannels_)
        if (c.Looping()) c.StopImmediately();
}

void SoundManager::StopAllSe() {
    for (Channel& c : seChannels_) c.StopImmediately();
}

// Shared path for playing, reserving and stopping music. The current piece fades on its channel
// while the new one is requested on the other, and then the two swap roles. If the other channel
// is still fading out an earlier piece, the new request cuts that piece off.
void SoundManager::ChangeBgm(BgmChange change) {
    if (!clipManager_) return;
    // During a reservation BgmName gives the waiting piece, so the comparison is with that one and
    // not with the piece being heard.
    if (change.ignoreSame && change.name == BgmName()) return;
    if (bgmReserved_) {
        // A piece still waiting is withdrawn, so that the audible one is current again: without
        // this a stop would leave the old piece playing and a second reservation would cut it.
        CurrentBgm().StopImmediately();
        nextBgmChannelIndex_ = 1 - nextBgmChannelIndex_;
        bgmReserved_ = false;
    }
    if (change.overlap == OverlapDurationUntilEnd) {
        // The old piece is left to play out with no fade. Zeroing both times makes the delay below
        // 0, so the new piece waits on its pause alone.
        bgmReserved_ = true;
        change.overlap = 0;
        change.fadeOut = 0;
    } else {
        Channel& current = CurrentBgm();
        if (current.Busy()) {
            current.FadeOut(change.fadeOut, silenceDb);
        } else {
            // With nothing to fade out, a positive overlap has no meaning and is dropped, while a
            // negative one remains as a gap: an overlap of -1 still gives a delay of 1 s.
            change.fadeOut = 0;
            change.overlap = std::min(change.overlap, 0.0f);
        }
    }
    if (!change.name.empty()) {
        ClipManager::Clip* clip = clipManager_->Load(change.name, false);
        // The delay is the fade-out time minus the overlap: with a fade-out of 2 s and an overlap
        // of 0.5 s, the new piece starts 1.5 s into the fade.
        bgmChannels_[size_t(nextBgmChannelIndex_)].RequestPlay(
            {clip, change.volume, bgmVolume + masterVolume, change.loop, 1,
             change.fadeOut - change.overlap, change.fadeIn, bgmReserved_},
            silenceDb, clock_);
    }
    // A stop swaps the channels too, so the piece fading out is no longer the current one.
    nextBgmChannelIndex_ = 1 - nextBgmChannelIndex_;
}

void SoundManager::PlayBgm(std::string_view name, float volume, bool loop, float fadeOutDuration,
                           float fadeInDuration, float overlapDuration, bool ignoreSame) {
    // A request too quiet to hear is dropped as a whole, so the current piece plays on without a
    // fade.
    if (masterVolume + bgmVolume + volume <= silenceDb) return;
    ChangeBgm({name, volume, loop, fadeOutDuration, fadeInDuration, overlapDuration, ignoreSame});
}

void SoundManager::ReserveBgm(std::string_view name, float volume, bool loop, float fadeInDuration,
                              bool ignoreSame) {
    if (masterVolume + bgmVolume + volume <= silenceDb) return;
    ChangeBgm({name, volume, loop, 0, fadeInDuration, OverlapDurationUntilEnd, ignoreSame});
}

void SoundManager::StopBgm(float fadeDuration) {
    ChangeBgm({{}, 0, false, fadeDuration, 0, 0, false});
}

// Looks at both channels, so a piece that is fading out still counts, unlike in BgmLooping and
// BgmName, which look at the current channel alone.
bool SoundManager::BgmPlaying() const {
    return std::any_of(bgmChannels_.begin(), bgmChannels_.end(),
                       [](const Channel& c) { return c.Playing(); });
}

bool SoundManager::BgmLooping() const {
    if (bgmChannels_.empty()) return false;
    const Channel& c = CurrentBgm();
    return c.Playing() && c.Looping();
}

std::string_view SoundManager::BgmName() const {
    return bgmChannels_.empty() ? std::string_view() : CurrentBgm().ClipName();
}

void SoundManager::StopAll(bool immediately) {
    StopBgm(immediately ? 0.0f : 0.5f);
    StopAllSe();
}

void SoundManager::Preload(const std::vector<std::string>& names, bool useNativeAudio) {
    for (const std::string& name : names) Preload(name, useNativeAudio);
}

// Ranks the clip as most recent but does not hold it. Preloading 40 unused clips into a cache of
// 32 therefore loses the 8 requested first once they have loaded.
void SoundManager::Preload(std::string_view name, bool useNativeAudio) {
    if (clipManager_) clipManager_->Load(name, useNativeAudio);
}

void SoundManager::UnloadUnused() {
    if (clipManager_) clipManager_->UnloadUnused();
}

bool SoundManager::IsClipLoading(std::string_view name) const {
    // Find, unlike Load, neither starts a load nor changes the ranking; a name not in the cache
    // counts as not loading.
    const ClipManager::Clip* clip = clipManager_ ? clipManager_->Find(name) : nullptr;
    return clip && clip->Loading();
}

bool SoundManager::IsAnyClipLoading(const std::vector<std::string>& names) const {
    return std::any_of(names.begin(), names.end(),
                       [this](const std::string& n) { return IsClipLoading(n); });
}

// A factor of 0.5 gives about -6 dB. Zero and below have no finite logarithm, so they map to the
// lowest float, which is under any usual silence threshold.
float SoundManager::ToDecibel(float value) {
    return value > 0 ? 20.0f * std::log10(value) : std::numeric_limits<float>::lowest();
}

float SoundManager::FromDecibel(float decibel) {
    return std::pow(10.0f, decibel / 20.0f);
}

// Channels stop first, because they hold raw pointers to clips and the cache expects all
// references to be given up. Both OnDestroy and the destructor come here, and the second run finds
// nothing left. `instance` is cleared only if it still names this manager, as another may have
// started since.
void SoundManager::Dispose() {
    for (std::vector<Channel>* list : {&bgmChannels_, &seChannels_}) {
        for (Channel& c : *list) {
            c.StopImmediately();
            if (wm::AudioSource* s = c.source()) wm::Destroy(&s->gameObject());
        }
        list->clear();
    }
    clipManager_.reset();
    if (instance == this) instance = nullptr;
}

void SoundManager::OnDestroy() {
    Dispose();
}

// The channel count, root path and cache size are read only in ManualStart, so changing them later
// has no effect on a running manager. The volumes and the silence threshold are read at each use.
void SoundManager::VisitFields(wm::FieldVisitor& v) {
    v("seChannelCount", seChannelCount);
    v("masterVolume", masterVolume);
    v("bgmVolume", bgmVolume);
    v("seVolume", seVolume);
    v("assetRootPath", assetRootPath);
    v("silenceDb", silenceDb);
    v("clipCacheSize", clipCacheSize);
}

void RegisterSoundTypes() {
    wm::TypeRegistry::Instance().RegisterComponent<SoundManager>("SoundManager");
}

}  // namespace Drumo
