/*
 * Writes the character's hip position, velocity and state as one text line per fixed step, for
 * comparing runs. Open must succeed before steps are recorded; until then, and after Close, a step
 * writes nothing. Failed writes come to light only in Close, since the lines themselves are not
 * checked.
 */
#include "app/trace.h"

#include <cerrno>
#include <cstring>

#include "engine/core/time.h"
#include "engine/physics/rigidbody.h"
#include "game/character/wobbel_man.h"
#include "game/flow/level.h"
#include "game/flow/main.h"
#include "game/player/player.h"

namespace wm::app {

TraceRecorder::~TraceRecorder() {
    if (file && file != stdout) std::fclose(file);
}

bool TraceRecorder::Open(const std::string& path, std::string& error) {
    if (file && file != stdout) std::fclose(file);
    this->path = path;
    // A page has no files to hand back: its trace goes to the console.
    file = path == "-" ? stdout : std::fopen(path.c_str(), "w");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::fprintf(file, "%s\n", kHeader);
    return true;
}

bool TraceRecorder::Close(std::string& error) {
    if (!file) return true;
    bool ok = std::fflush(file) == 0 && !std::ferror(file);
    int e = errno;
    // The fclose call stands first in the condition so that the file is closed even when the flush
    // failed; errno is saved beforehand because fclose can change it. Standard output is flushed
    // but stays open for the rest of the program.
    if (file != stdout) ok = std::fclose(file) == 0 && ok;
    if (ok) e = 0;
    file = nullptr;
    if (!ok) error = path + ": could not be written in full (" + std::strerror(e ? e : errno) + ")";
    return ok;
}

void TraceRecorder::OnFixedStep(float) {
    if (!file) return;
    Main* main = Main::Instance();
    Level* level = main ? main->CurrentLevel() : nullptr;
    const Player* player = level ? level->player.Get() : nullptr;
    const WobbelMan* man = player ? player->wobbelMan.Get() : nullptr;
    const Rigidbody* hips = man ? man->hips.Get() : nullptr;
    if (!hips) return;
    Vector3 p = hips->position(), v = hips->velocity();
    std::fprintf(file, "%lld %.4f %.6f %.6f %.6f %.6f %.6f %.6f %s %d\n",
                 static_cast<long long>(Time::frameCount), Time::fixedTimeAsDouble, p.x, p.y, p.z,
                 v.x, v.y, v.z, player->LifeStateName(), man->isHandsOnGround() ? 1 : 0);
}

}  // namespace wm::app
