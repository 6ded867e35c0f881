/*
 * Pairs every tuning number with a string name for a visitor. PlayerTuning passes its six groups,
 * and each group lists its own numbers. The strings are independent of the member names: renaming
 * a member leaves its key as it was, and a new member stays out of the visitor's reach until it
 * gets a line here.
 */
#include "game/player/player_tuning.h"

using wm::FieldVisitor;

void PullTuning::VisitFields(FieldVisitor& v) {
    v("dragMin", dragMin);
    v("dragMax", dragMax);
    v("lift", lift);
    v("airSteerMin", airSteerMin);
    v("armGrowth", armGrowth);
    v("soundMinVolume", soundMinVolume);
    v("soundMaxVolume", soundMaxVolume);
    v("soundAttack", soundAttack);
    v("soundRelease", soundRelease);
    v("soundPitchMin", soundPitchMin);
    v("soundPitchMax", soundPitchMax);
    v("automaticMaxHipSpeed", automaticMaxHipSpeed);
    v("automaticCoolTime", automaticCoolTime);
}

void LaunchTuning::VisitFields(FieldVisitor& v) {
    v("plainRow", plainRow);
    v("rocketRow", rocketRow);
    v("gliderRow", gliderRow);
    v("leaveHandsDelay", leaveHandsDelay);
    v("restrictBreakDelay", restrictBreakDelay);
    v("flightDrag", flightDrag);
    v("flightAngularDrag", flightAngularDrag);
    v("secondStage", secondStage);
    // Multiplies on top of secondStage: with the defaults x and z end at 1.15 · 1.12 = 1.288 of
    // the launch, y at 0.28 · 1.12 = 0.3136.
    v("secondStageScale", secondStageScale);
    v("climbBoostBelow", climbBoostBelow);
    v("climbBoost", climbBoost);
    v("rocketPush", rocketPush);
    v("rocketPushShare", rocketPushShare);
    v("rocketBrake", rocketBrake);
    // These times are doubles among floats, so the visitor has to accept both types.
    v("gliderWait", gliderWait);
    v("gliderTakeOff", gliderTakeOff);
    v("gliderEnd", gliderEnd);
    v("gliderTurn", gliderTurn);
    v("gliderForce", gliderForce);
    // Tied to gliderEnd: with the defaults the factor 5 - 2 · t reaches 0 at t = 2.5, and a longer
    // glide would turn it negative.
    v("gliderForceFade", gliderForceFade);
}

void ProbeTuning::VisitFields(FieldVisitor& v) {
    v("uphillHits", uphillHits);
    v("airMisses", airMisses);
    v("downhillHits", downhillHits);
    v("downhillMinAngle", downhillMinAngle);
    v("downhillLength", downhillLength);
    v("backLength", backLength);
    v("backMisses", backMisses);
    v("wallHits", wallHits);
}

void CameraTuning::VisitFields(FieldVisitor& v) {
    v("lookUpSteepAngle", lookUpSteepAngle);
    v("lookDownSteepAngle", lookDownSteepAngle);
    v("lookUpMaxHipSpeed", lookUpMaxHipSpeed);
    v("lookDownBlendShare", lookDownBlendShare);
    v("holdDepthDamping", holdDepthDamping);
    v("chaseSeconds", chaseSeconds);
}

void CourseTuning::VisitFields(FieldVisitor& v) {
    v("hardLandingSpeed", hardLandingSpeed);
    v("landingSoundInterval", landingSoundInterval);
    v("landingSoundVolume", landingSoundVolume);
    v("landingPitchMin", landingPitchMin);
    v("landingPitchMax", landingPitchMax);
    v("landingSoundCount", landingSoundCount);
    v("goalFarAlpha", goalFarAlpha);
    // Added to goalFarAlpha, so the defaults top out at 0.2 + 0.5 = 0.7.
    v("goalFadeAlpha", goalFadeAlpha);
    v("fallDeathDelay", fallDeathDelay);
    v("deathDelay", deathDelay);
}

void TutorialTuning::VisitFields(FieldVisitor& v) {
    v("idleSpeed", idleSpeed);
    v("idleSeconds", idleSeconds);
    v("fastSpeed", fastSpeed);
    v("dragSeconds", dragSeconds);
    v("minDepthSpeed", minDepthSpeed);
    v("hideSpeed", hideSpeed);
}

void PlayerTuning::VisitFields(FieldVisitor& v) {
    v("pull", pull);
    v("launch", launch);
    v("probes", probes);
    v("cameras", cameras);
    v("course", course);
    v("tutorial", tutorial);
}

// Built on the first call from the member initialisers in the header and kept until the program
// ends, so callers may hold the reference.
const PlayerTuning& PlayerTuning::Defaults() {
    static const PlayerTuning defaults;
    return defaults;
}
