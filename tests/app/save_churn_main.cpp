// Saves without pause through the services' own saving (the service record at every level start,
// the kit's record when the app pauses), for a test that kills it mid-save. Each round's record
// carries its number and a block of text made from it, so that a file holding parts of two
// rounds is told apart from either round. After each round it prints the round's number.
//
//   save_churn DATA_DIR

#include <cstdio>
#include <string>

#include "engine/assets/json_fields.h"
#include "engine/assets/player_prefs.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "framework/services/cpi_test_kit.h"
#include "framework/services/system_service.h"
#include "save_churn.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: save_churn DATA_DIR\n");
        return 2;
    }
    wm::Log::SetEcho(false);
    wm::Application::persistentDataPath = argv[1];
    wm::PlayerPrefs::Open(argv[1]);
    wm::Scene scene;
    auto* service =
        scene.CreateGameObject("SystemService")->AddComponent<Drumo::HyperCasual::SystemService>();
    service->LoadSaveData();
    auto* kit =
        scene.CreateGameObject("CpiTestKit")->AddComponent<Drumo::HyperCasual::CpiTestKit>();
    kit->ManualStart();
    auto round = service->LoadUserData<test::ChurnRound>();
    std::printf("ready %lld\n", static_cast<long long>(round.number));
    std::fflush(stdout);
    for (;;) {
        round = test::ChurnRound::Make(round.number + 1);
        service->SaveUserData(round);
        service->OnLevelStart(false);
        scene.Frame(0.02f);  // the kit counts play time
        kit->OnApplicationPause(true);
        kit->OnApplicationPause(false);
        std::printf("%lld\n", static_cast<long long>(round.number));
        std::fflush(stdout);
    }
}
