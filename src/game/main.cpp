#include "game/game_loop.h"

int main() {
    run_game();
    return 0;
}
