#pragma once
// Private glue between the device, the voices and the clips.

#include <cstdint>

namespace wm {
class AudioClip;
class AudioSource;
}  // namespace wm

namespace wm::detail {

/// The clip's buffer on the open output, made on first use; 0 without an output or when the
/// output refused it. Main thread.
std::uint32_t BufferFor(const AudioClip& clip);
/// Called by a clip's destructor, on whatever thread drops the last reference.
void ReleaseClipBuffer(const AudioClip* clip);
/// A device is open and voices make sound.
bool OutputActive();
void RegisterSource(AudioSource* source);
void UnregisterSource(AudioSource* source);
/// Seconds on the clock voices keep time with when they make no sound: the unscaled game clock,
/// so that a run with a fixed frame length is reproducible.
double AudioClock();

/// What the device asks of every voice when its output goes away or comes (back).
struct SourceAccess {
    static void DetachOutput(AudioSource& source);
    static void AttachOutput(AudioSource& source);
};

/// An OpenAL source name, deleted with the wrapper.
class AlSource {
public:
    AlSource();
    ~AlSource();
    AlSource(const AlSource&) = delete;
    AlSource& operator=(const AlSource&) = delete;
    /// 0 when the output had no source left.
    std::uint32_t id() const { return name; }

private:
    std::uint32_t name = 0;
};

}  // namespace wm::detail
