/*
 * Keeps the process's single OpenAL output together with the clip buffers and voices that depend
 * on it. Opening creates the device and context, then attaches the registered sources; releasing
 * undoes this in reverse, so voices let go before buffers, context and device disappear. Settings
 * and the opened flag outlive a lost output, which lets a later reset or device arrival open it
 * again. Clip buffers are made on demand and dropped with their clip or with the output, and their
 * map is the one part of the state guarded by a mutex.
 */
#include "engine/audio/audio_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
#else
// Emscripten's OpenAL (on Web Audio) has no extensions; the device is never reset.
typedef ALCboolean (*LPALCRESETDEVICESOFT)(ALCdevice*, const ALCint*);
#endif

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_internal.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace wm {

namespace {

// Between calls device and context are either both set or both null, so testing device alone tells
// whether there is output.
struct DeviceState {
    AudioDeviceSettings settings;
    bool opened = false;  // Open was called and Close was not
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRESETDEVICESOFT resetDevice = nullptr;
    // Borrowed pointers: a source has to unregister before it dies, since opening and releasing
    // the output call into each entry.
    std::vector<AudioSource*> sources;
    std::mutex bufferMutex;  // clips may die on any thread
    // Keyed by address, so an entry must go when its clip dies; otherwise a new clip at the same
    // address would be given the old sound.
    std::unordered_map<const AudioClip*, ALuint> buffers;
};

// Never destroyed: clips held by static caches are released after every other static.
DeviceState& State() {
    static auto* state = new DeviceState;
    return *state;
}

// OpenAL expects key and value pairs ended by a zero. A frequency of 48000 gives {ALC_FREQUENCY,
// 48000, 0}; 0 gives an empty list, which leaves the rate to the device.
std::array<ALCint, 3> Attributes(const AudioDeviceSettings& s) {
    if (s.frequency > 0) return {ALC_FREQUENCY, s.frequency, 0};
    return {0, 0, 0};
}

void ReleaseOutput(DeviceState& s) {
    // Voices come first because OpenAL refuses to delete a buffer that is still attached to a
    // source.
    for (AudioSource* source : s.sources) detail::SourceAccess::DetachOutput(*source);
    {
        std::lock_guard lock(s.bufferMutex);
        for (auto& [clip, buffer] : s.buffers) alDeleteBuffers(1, &buffer);
        // With the map empty, a clip dying later on another thread finds no entry and makes no
        // OpenAL call.
        s.buffers.clear();
    }
    alcMakeContextCurrent(nullptr);
    if (s.context) alcDestroyContext(s.context);
    if (s.device) alcCloseDevice(s.device);
    s.context = nullptr;
    s.device = nullptr;
    s.resetDevice = nullptr;
}

// On failure both handles are null again, so the caller may simply carry on silently or try later.
bool OpenOutput(DeviceState& s) {
    const char* name = s.settings.deviceName.empty() ? nullptr : s.settings.deviceName.c_str();
    s.device = alcOpenDevice(name);
    if (!s.device) return false;
    const std::array<ALCint, 3> attributes = Attributes(s.settings);
    s.context = alcCreateContext(s.device, attributes.data());
    if (!s.context || !alcMakeContextCurrent(s.context)) {
        if (s.context) alcDestroyContext(s.context);
        alcCloseDevice(s.device);
        s.context = nullptr;
        s.device = nullptr;
        return false;
    }
    if (alcIsExtensionPresent(s.device, "ALC_SOFT_HRTF"))
        s.resetDevice = reinterpret_cast<LPALCRESETDEVICESOFT>(
            alcGetProcAddress(s.device, "alcResetDeviceSOFT"));
    // Voices are not placed in space: no distance attenuation.
    alDistanceModel(AL_NONE);
    // Comes last because attaching a voice needs the context to be current.
    for (AudioSource* source : s.sources) detail::SourceAccess::AttachOutput(*source);
    return true;
}

}  // namespace

bool AudioDevice::Open(const AudioDeviceSettings& settings) {
    DeviceState& s = State();
    if (s.device) ReleaseOutput(s);
    // Stored before the attempt, so that DeviceAdded can use the same settings if opening fails
    // now.
    s.settings = settings;
    s.opened = true;
    if (settings.headless) {
        Log::Info("Audio: headless run, no audio device; sounds keep their time without output");
        return false;
    }
    if (!OpenOutput(s)) {
        Log::Info("Audio: no audio device could be opened; the game runs on silently");
        return false;
    }
    ALCint frequency = 0;
    alcGetIntegerv(s.device, ALC_FREQUENCY, 1, &frequency);
    Log::Infof("Audio: OpenAL Soft output \"{}\" at {} Hz", deviceName(), frequency);
    return true;
}

void AudioDevice::Close() {
    DeviceState& s = State();
    if (s.device) ReleaseOutput(s);
    // From here Reset and DeviceAdded do nothing until the next Open.
    s.opened = false;
}

bool AudioDevice::Reset() {
    DeviceState& s = State();
    if (!s.opened || s.settings.headless || !s.device) return false;
    // A reset in place keeps the context with its buffers and sources, so voices need no
    // detaching. Without the extension the pointer is null and the output is reopened instead.
    if (s.resetDevice) {
        const std::array<ALCint, 3> attributes = Attributes(s.settings);
        if (s.resetDevice(s.device, attributes.data())) return true;
        Log::Warning("Audio: the output could not be reset in place; reopening it");
    }
    ReleaseOutput(s);
    if (!OpenOutput(s)) {
        Log::Info("Audio: the audio device could not be reopened; the game runs on silently");
        return false;
    }
    return true;
}

bool AudioDevice::DeviceAdded() {
    DeviceState& s = State();
    if (!s.opened || s.settings.headless) return false;
    if (s.device) return true;
    if (!OpenOutput(s)) return false;
    Log::Infof("Audio: a device was added; OpenAL Soft output \"{}\"", deviceName());
    return true;
}

bool AudioDevice::isOpen() {
    return State().device != nullptr;
}

const AudioDeviceSettings& AudioDevice::settings() {
    return State().settings;
}

std::string AudioDevice::deviceName() {
    DeviceState& s = State();
    if (!s.device) return {};
    const ALCchar* name = nullptr;
    if (alcIsExtensionPresent(s.device, "ALC_ENUMERATE_ALL_EXT"))
        name = alcGetString(s.device, ALC_ALL_DEVICES_SPECIFIER);
    // Fallback for when the enumeration extension is absent or gave no name.
    if (!name) name = alcGetString(s.device, ALC_DEVICE_SPECIFIER);
    return name ? name : "";
}

namespace detail {

bool OutputActive() {
    return State().device != nullptr;
}

double AudioClock() {
    return Time::unscaledTime;
}

void RegisterSource(AudioSource* source) {
    State().sources.push_back(source);
}

void UnregisterSource(AudioSource* source) {
    auto& list = State().sources;
    auto it = std::find(list.begin(), list.end(), source);
    // Fills the gap with the last entry, so order is not kept: removing A from [A, B, C] leaves
    // [C, B]. An unknown source is ignored.
    if (it != list.end()) {
        *it = list.back();
        list.pop_back();
    }
}

std::uint32_t BufferFor(const AudioClip& clip) {
    DeviceState& s = State();
    if (!s.device) return 0;
    // Held from lookup to insertion, so the map cannot change under a clip being released on
    // another thread.
    std::lock_guard lock(s.bufferMutex);
    if (auto it = s.buffers.find(&clip); it != s.buffers.end()) return it->second;
    // Clears any older error; the check below would otherwise blame this call for it.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // Failures are not remembered in the map, so the next request for this clip tries again.
    if (alGetError() != AL_NO_ERROR) {
        Log::Error("Audio: no buffer left on the output; the clip plays silently");
        return 0;
    }
    const ALenum format = clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    // The size is in bytes, not frames: 1000 stereo frames are 2000 samples and 4000 bytes.
    alBufferData(buffer, format, clip.data().data(), ALsizei(clip.data().size_bytes()),
                 clip.frequency());
    if (alGetError() != AL_NO_ERROR) {
        Log::Errorf("Audio: the output refused the clip \"{}\"; it plays silently", clip.name);
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    s.buffers.emplace(&clip, buffer);
    return buffer;
}

void ReleaseClipBuffer(const AudioClip* clip) {
    DeviceState& s = State();
    std::lock_guard lock(s.bufferMutex);
    auto it = s.buffers.find(clip);
    // Normal for a clip that was never played or whose output has since been released.
    if (it == s.buffers.end()) return;
    alDeleteBuffers(1, &it->second);
    s.buffers.erase(it);
}

AlSource::AlSource() {
    alGetError();
    alGenSources(1, &name);
    if (alGetError() != AL_NO_ERROR) name = 0;
}

// A name of 0 means creation failed and there is nothing to delete.
AlSource::~AlSource() {
    if (name) alDeleteSources(1, &name);
}

}  // namespace detail

}  // namespace wm
