#pragma once
// The game's files, relative to the working directory: the player's saves
// folder, which sits beside the shared rooms folder and text database.

constexpr const char* ROOMS_DIR = "../rooms";
constexpr const char* TEXT_DB_FILE_NAME = "../text.txt";
constexpr const char* PIECE_DICT_FILE_NAME = "../rooms/piecelist.dict";
constexpr const char* HIGHSCORE_FILE_NAME = "../rooms/highscore.txt";
constexpr const char* SAVE_FILE_NAME = "brookvigil.sav";
