/*
 * Answers every on-screen raycast with one hit on a fixed receiver and records the pointer's
 * position and frame under its id. ManualLateUpdate must run after the frame's raycasts: run
 * earlier, it would drop pointers that are still down but not yet seen this frame.
 */
#include "framework/input/full_screen_input_handler.h"

#include <algorithm>

#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/screen.h"

namespace Drumo {

using namespace wm;

Vector2 FullScreenInputHandler::NormalizePointer(Vector2 p) {
    // On a 1920 x 1080 screen (960, 540) becomes about (0.89, 0.5); a shorter side of 0 gives zero
    // instead of a division.
    float m = float(std::min(Screen::width(), Screen::height()));
    return m > 0 ? p / m : Vector2(0);
}

void FullScreenInputHandler::Raycast(PointerEventData& e, std::vector<RaycastResult>& out) {
    Vector2 p = e.position;
    // An off-screen pointer adds no hit and keeps its old frame number, so the next
    // ManualLateUpdate drops it.
    if (p.x < 0 || p.y < 0 || p.x >= float(Screen::width()) || p.y >= float(Screen::height()))
        return;
    Camera* cam = attachedCamera.Get();
    Vector3 c = cam ? cam->transform().position() : Vector3(0);
    // Without a camera the hit is placed along +z from the world origin.
    Vector3 f = cam ? cam->transform().forward() : Vector3(0, 0, 1);
    RaycastResult r;
    r.gameObject = receiver;
    r.module = this;
    r.distance = distanceFromCamera;
    r.index = float(out.size());
    r.worldPosition = c + f * distanceFromCamera;
    r.worldNormal = -f;
    r.screenPosition = p;
    out.push_back(r);
    screenPosition = p;
    mapMade = true;
    for (Pointer& ptr : pointers)
        if (ptr.Id == e.pointerId) {
            ptr.Update(p, Time::frameCount);
            return;
        }
    Pointer fresh(e.pointerId);
    fresh.Update(p, Time::frameCount);
    pointers.push_back(fresh);
}

const std::vector<FullScreenInputHandler::Pointer>& FullScreenInputHandler::GetPointers() {
    mapMade = true;
    return pointers;
}

// The result points into the vector, so do not keep it past the next Raycast or ManualLateUpdate,
// which may move or erase the entries.
const FullScreenInputHandler::Pointer* FullScreenInputHandler::GetPointer(int id) {
    mapMade = true;
    for (const Pointer& p : pointers)
        if (p.Id == id) return &p;
    return nullptr;
}

void FullScreenInputHandler::ManualLateUpdate() {
    mapMade = true;
    const int64_t n = Time::frameCount;
    std::vector<int> stale;
    for (const Pointer& p : pointers)
        if (p.FrameCount < n) stale.push_back(p.Id);
    for (int id : stale) std::erase_if(pointers, [id](const Pointer& p) { return p.Id == id; });
}

void FullScreenInputHandler::VisitFields(FieldVisitor& v) {
    v("attachedCamera", attachedCamera);
    v("receiver", receiver);
    v("distanceFromCamera", distanceFromCamera);
}

}  // namespace Drumo
